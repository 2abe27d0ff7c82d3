// SPDX-License-Identifier: MIT
#include "file_revealer.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace tavrel {

namespace {

// A file manager that does not answer within this time counts as absent; the
// call is asynchronous, so the window never waits for it.
constexpr int showItemsTimeoutMs = 5000;

}  // namespace

bool SystemLauncher::startDetached(const QString& program, const QStringList& arguments)
{
    return QProcess::startDetached(program, arguments);
}

void SystemLauncher::showItems(const QString& fileUri, std::function<void(bool shown)> done)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        done(false);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("/org/freedesktop/FileManager1"),
                                                       QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("ShowItems"));
    call << QStringList{fileUri} << QString();
    // Parented to the application so that a reply arriving at exit is not leaked.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, showItemsTimeoutMs), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [done = std::move(done)](QDBusPendingCallWatcher* finished) {
                         done(!finished->isError());
                         finished->deleteLater();
                     });
}

FileRevealer::Style FileRevealer::nativeStyle()
{
#ifdef Q_OS_WIN
    return Style::explorer;
#else
    return Style::freedesktop;
#endif
}

FileRevealer::FileRevealer(std::shared_ptr<ProgramLauncher> launcher, Style style)
    : m_launcher(std::move(launcher))
    , m_style(style)
{
}

void FileRevealer::reveal(const QString& path) const
{
    if (path.isEmpty() || !m_launcher)
        return;
    if (m_style == Style::explorer) {
        // Two arguments; QProcess quotes the path by the Windows rules.
        m_launcher->startDetached(QStringLiteral("explorer.exe"), {QStringLiteral("/select,"), path});
        return;
    }
    const QString uri = QString::fromUtf8(QUrl::fromLocalFile(path).toEncoded());
    const QString folder = QFileInfo(path).absolutePath();
    // The launcher outlives this revealer inside the callback: the panel may be
    // gone by the time the bus answers.
    std::shared_ptr<ProgramLauncher> launcher = m_launcher;
    launcher->showItems(uri, [launcher, folder](bool shown) {
        if (!shown)
            launcher->startDetached(QStringLiteral("xdg-open"), {folder});
    });
}

}  // namespace tavrel
