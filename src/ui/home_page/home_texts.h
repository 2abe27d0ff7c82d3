// SPDX-License-Identifier: MIT
#pragma once

// The texts that the home page and the filter bar compose from the
// controller's values.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include "models/host_system.h"
#include "models/port_entry.h"
#include "native/outcomes.h"
#include "state/recent_changes.h"

namespace tavrel {

// "Занятые порты Windows · режим администратора" or "… · обычный режим"; on
// Linux "Занятые порты Linux · …".
QString modeLineText(bool elevated, HostSystem system = buildHostSystem());
// The line under the header that says what the missing rights hide: on Linux
// without root, other users' sockets have no owner; empty otherwise.
QString rightsNoticeText(bool elevated, HostSystem system = buildHostSystem());
// "Показано: N из M".
QString shownText(int visible, int total);
// "TCP: a   ·   UDP: b".
QString protocolCountsText(int tcp, int udp);
// "не прочитано: UDP IPv6, TCP IPv6" for a partial scan; empty when every
// table was read.
QString unreadTablesText(const QStringList& tables);
// What the refreshes changed, summed as RecentChanges sums them: "за минуту:
// новых N · закрыто M", or "с прошлого обновления: …" when the refresh before
// the last one is more than a minute old; empty before any scan was compared
// with one before it.
QString recentChangesText(RecentChanges::Cover cover, int added, int closed);
// When the last successful scan landed: "Обновлено в HH:MM:SS · за N мс",
// local time on the 24-hour clock, the duration in whole milliseconds,
// truncated. While the scans after it fail: "Последнее удачное обновление в
// HH:MM:SS · за N мс". Empty while no scan has succeeded.
QString updatedText(const QDateTime& lastUpdated, qint64 scanMicros, bool lastFailed);

// Every text below that names a process shows its name through visibleText()
// (query/visible_text.h): a name is another user's text.

// The title and the text of the terminate confirmation.
QString terminateTitle();
QString terminateQuestionText(const QString& processName, qint64 pid);
QString terminatedText(const QString& processName);
QString terminateFailedText(const QString& processName);
// The notification after a termination: terminatedText when it ended, the
// reason when it did not; a refusal of the system, or any failure without a
// reason of its own, is terminateFailedText.
QString terminateOutcomeText(native::TerminateOutcome outcome, const QString& processName);

// The filter bar's chip of the one process shown: "name (PID n)".
QString processChipText(const QString& processName, qint64 pid);

// The close-connection confirmation: its title, and the text naming the
// connection (local → remote) and its process.
QString closeConnectionTitle();
QString closeConnectionQuestionText(const PortEntry& entry);
// The notification after closing a connection: done, or why not.
QString closeOutcomeText(native::CloseOutcome outcome, HostSystem system = buildHostSystem());

// The export: the save dialog's title, and the notification after saving,
// which names the full path.
QString exportDialogTitle();
QString exportSavedText(const QString& path, int rows);
QString exportFailedText(const QString& path, const QString& reason);
// Why the save dialog cannot save yet, and a failure without a reason.
QString exportNoNameText();
QString exportNoFolderText(const QString& folder);
QString exportNameIsFolderText(const QString& name);
QString exportUnknownFailureText();

struct IntervalChoice {
    int seconds;
    QString caption;
};
// The auto-refresh periods in the order they are offered; 0 is off.
const QList<IntervalChoice>& intervalChoices();

}  // namespace tavrel
