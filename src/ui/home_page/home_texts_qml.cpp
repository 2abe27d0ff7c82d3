// SPDX-License-Identifier: MIT
#include "home_page/home_texts_qml.h"

#include <QVariantMap>

#include "home_page/home_texts.h"

namespace tavrel {

// Makes the text functions callable from QML. Most methods pass their arguments straight on, and
// the host system is left to its default argument. Two do more: recentChanges() turns an integer
// back into an enumerator, and intervalChoices() repacks the C++ list as maps that QML can read.
QString HomeTexts::modeLine(bool elevated) const
{
    return modeLineText(elevated);
}

QString HomeTexts::rightsNotice(bool elevated) const
{
    return rightsNoticeText(elevated);
}

QString HomeTexts::unreadTables(const QStringList& tables) const
{
    return unreadTablesText(tables);
}

QString HomeTexts::recentChanges(int cover, int added, int closed) const
{
    // The cast alone does not check the number, so the switch lets through only the named covers.
    // Any other value ends in the empty string below.
    const auto known = RecentChanges::Cover(cover);
    switch (known) {
    case RecentChanges::Cover::none:
    case RecentChanges::Cover::lastMinute:
    case RecentChanges::Cover::sincePrevious:
        return recentChangesText(known, added, closed);
    }
    return QString();
}

QString HomeTexts::processChip(const QString& processName, qint64 pid) const
{
    return processChipText(processName, pid);
}

QString HomeTexts::shown(int visible, int total) const
{
    return shownText(visible, total);
}

QString HomeTexts::protocolCounts(int tcp, int udp) const
{
    return protocolCountsText(tcp, udp);
}

QString HomeTexts::updated(const QDateTime& lastUpdated, qint64 scanMicros, bool lastFailed) const
{
    return updatedText(lastUpdated, scanMicros, lastFailed);
}

QVariantList HomeTexts::intervalChoices() const
{
    QVariantList list;
    // The qualifier is needed: inside this method the bare name would find the member itself, not
    // the free function.
    for (const IntervalChoice& choice : tavrel::intervalChoices())
        list.append(QVariantMap{{QStringLiteral("seconds"), choice.seconds},
                                {QStringLiteral("caption"), choice.caption}});
    return list;
}

}  // namespace tavrel
