// SPDX-License-Identifier: MIT
#include "file_revealer.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <QUrl>

#include <utility>

#ifndef Q_OS_WIN
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#endif

namespace tavrel {

namespace {

// A file manager that does not answer within this time counts as absent; the
// call is asynchronous, so the window never waits for it.
constexpr int showItemsTimeoutMs = 5000;

// An opener still running after this time has found a program and waits for
// it (xdg-open does so for a file manager it starts itself).
constexpr int openerGraceMs = 3000;

}  // namespace

bool SystemLauncher::startDetached(const QString& program, const QStringList& arguments)
{
    return QProcess::startDetached(program, arguments);
}

void SystemLauncher::startWatched(const QString& program, const QStringList& arguments,
                                  std::function<void(bool succeeded)> done)
{
    // Parented to the application: the opener may outlive the panel. Its output
    // goes nowhere, so a program it leaves behind never writes into a pipe
    // that nobody reads.
    auto* process = new QProcess(QCoreApplication::instance());
    process->setProgram(program);
    process->setArguments(arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // Told once, by whichever comes first: the end, a failure or the grace time.
    auto report = std::make_shared<std::function<void(bool)>>(std::move(done));
    auto tell = [report](bool succeeded) {
        if (auto told = std::exchange(*report, nullptr))
            told(succeeded);
    };
    QObject::connect(process, &QProcess::errorOccurred, process, [process, tell](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            tell(false);
            process->deleteLater();
        }
    });
    QObject::connect(process, &QProcess::finished, process,
                     [process, tell](int exitCode, QProcess::ExitStatus status) {
                         tell(status == QProcess::NormalExit && exitCode == 0);
                         process->deleteLater();
                     });
    QTimer::singleShot(openerGraceMs, process, [tell] { tell(true); });
    process->start();
}

void SystemLauncher::showItems(const QString& fileUri, std::function<void(bool shown)> done)
{
#ifdef Q_OS_WIN
    // Windows has no session bus; its revealer asks Explorer instead.
    Q_UNUSED(fileUri);
    done(false);
#else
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
#endif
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

void FileRevealer::reveal(const QString& path, std::function<void(bool shown)> done) const
{
    if (!done)
        done = [](bool) {};
    if (path.isEmpty() || !m_launcher) {
        done(false);
        return;
    }
    if (m_style == Style::explorer) {
        // Two arguments; QProcess quotes the path by the Windows rules.
        done(m_launcher->startDetached(QStringLiteral("explorer.exe"), {QStringLiteral("/select,"), path}));
        return;
    }
    const QString uri = QString::fromUtf8(QUrl::fromLocalFile(path).toEncoded());
    const QString folder = QFileInfo(path).absolutePath();
    // The launcher outlives this revealer inside the callback: the panel may be
    // gone by the time the bus answers.
    std::shared_ptr<ProgramLauncher> launcher = m_launcher;
    launcher->showItems(uri, [launcher, folder, done = std::move(done)](bool shown) mutable {
        if (shown)
            done(true);
        else
            launcher->startWatched(QStringLiteral("xdg-open"), {folder}, std::move(done));
    });
}

}  // namespace tavrel
