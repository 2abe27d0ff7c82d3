// SPDX-License-Identifier: MIT
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QScreen>
#include <QSettings>

#include <memory>

#include "services/port_scanner.h"
#include "state/ports_controller.h"
#include "ui/app_setup.h"
#include "ui/settings_keeper.h"

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    // Where the settings live: ~/.config/Vesk Tavrel/ on Linux, the
    // registry under HKEY_CURRENT_USER\Software\Vesk Tavrel on Windows.
    QCoreApplication::setOrganizationName(QStringLiteral("Vesk Tavrel"));
    QCoreApplication::setApplicationName(QStringLiteral("Vesk Tavrel"));
    // The installed desktop entry, which gives the window its icon on Wayland.
    QGuiApplication::setDesktopFileName(QStringLiteral("vesk-tavrel"));
    tavrel::setUpApplication(app);

    tavrel::PortsController controller(std::make_unique<tavrel::PortScanner>());
    QSettings settings;
    tavrel::SettingsKeeper keeper(settings, controller);
    keeper.restoreController();

    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.append(screen->availableGeometry());
    QQmlApplicationEngine engine;
    QQuickWindow* window = tavrel::loadWindow(engine, &controller, keeper.windowProperties(screens));
    if (!window)
        return 1;
    keeper.watch(window);
    tavrel::runAndLeave(app);
}
