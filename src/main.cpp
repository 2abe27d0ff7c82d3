// SPDX-License-Identifier: MIT
#include <QGuiApplication>
#include <QQmlApplicationEngine>

#include <memory>

#include "services/port_scanner.h"
#include "state/ports_controller.h"
#include "ui/app_setup.h"

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    tavrel::setUpApplication(app);

    tavrel::PortsController controller(std::make_unique<tavrel::PortScanner>());
    QQmlApplicationEngine engine;
    if (!tavrel::loadWindow(engine, &controller))
        return 1;
    tavrel::runAndLeave(app);
}
