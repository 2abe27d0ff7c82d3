// SPDX-License-Identifier: MIT
#include <QDateTime>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QSettings>

#include <cstdio>
#include <memory>

#include "history/close_feed.h"
#include "history/history_batch.h"
#include "history/history_database.h"
#include "history/history_writer.h"
#include "services/port_scanner.h"
#include "state/ports_controller.h"
#include "ui/app_setup.h"
#include "ui/history_settings/history_settings.h"
#include "ui/settings_keeper.h"
#include "ui/window_place.h"
#include "ui/window_system_check.h"

int main(int argc, char* argv[])
{
    // Without a display Qt would abort (status 134) with a note about its
    // plugins; a person started us where no window can open and is told so.
    if (tavrel::lacksWindowSystem(argc, argv, tavrel::currentWindowSystemEnvironment())) {
        std::fprintf(stderr, "%s\n", tavrel::noWindowSystemMessage().toUtf8().constData());
        return 1;
    }
    QGuiApplication app(argc, argv);
    // Where the settings live: ~/.config/Vesk Tavrel/ on Linux, the
    // registry under HKEY_CURRENT_USER\Software\Vesk Tavrel on Windows.
    QCoreApplication::setOrganizationName(QStringLiteral("Vesk Tavrel"));
    QCoreApplication::setApplicationName(QStringLiteral("Vesk Tavrel"));
    // The installed desktop entry, which gives the window its icon on Wayland.
    QGuiApplication::setDesktopFileName(QStringLiteral("vesk-tavrel"));
    tavrel::setUpApplication(app);

    // Every socket's life goes to the history, written by a thread of its
    // own: each scan's changes, from the first scan on, are handed over from
    // the scan's worker.
    auto history = std::make_shared<tavrel::history::HistoryWriter>(
        tavrel::history::WriterSettings{.path = tavrel::history::defaultHistoryPath()});
    tavrel::PortsController controller(
        std::make_unique<tavrel::PortScanner>(),
        [history](const tavrel::ScanChanges& changes, const tavrel::PortEntryList& entries) {
            history->submit(tavrel::history::batchOf(changes, entries, QDateTime::currentMSecsSinceEpoch()));
        });
    // The sockets that close between two scans reach the history from the
    // kernel's notices, where the system gives them.
    tavrel::history::CloseFeed closes(*history);
    closes.start();
    // The program leaves without running destructors: the history is ended
    // here, its queue written and its open lives closed. "Выход" leaves at
    // once, so a writer still busy after a moment is left to the next run,
    // which closes those lives at the last time this one wrote.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [&controller, &closes, &history] {
        controller.setScanListener({});
        closes.stop();
        if (history->flush(std::chrono::milliseconds(500)))
            history.reset();
    });
    QSettings settings;
    tavrel::SettingsKeeper keeper(settings, controller);
    keeper.restoreController();
    // The writer's state is asked again whenever the window's changes, which
    // every stored scan does.
    tavrel::HistorySettings historySettings(settings, history);
    QObject::connect(&controller, &tavrel::PortsController::changed, &historySettings,
                     &tavrel::HistorySettings::pollStatus);

    QQmlApplicationEngine engine;
    QVariantMap windowProperties = keeper.windowProperties(tavrel::availableScreenAreas());
    windowProperties.insert(QStringLiteral("historySettings"), QVariant::fromValue(&historySettings));
    QQuickWindow* window = tavrel::loadWindow(engine, &controller, windowProperties);
    if (!window)
        return 1;
    keeper.watch(window);
    tavrel::runAndLeave(app);
}
