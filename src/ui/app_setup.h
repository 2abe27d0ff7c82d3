// SPDX-License-Identifier: MIT
#pragma once

// The program's start-up, shared by the program itself, the screenshot tool
// and the UI tests so that all of them open the very same window.

#include <QVariantMap>

class QGuiApplication;
class QQmlApplicationEngine;
class QQuickItem;
class QQuickWindow;
class QString;

namespace tavrel {

class PortsController;

// Style, fonts, the Russian locale, the toolkit's own Russian texts and the
// frame pacing (frame_pacing.h). Call once, after the application object
// exists and before any QML is loaded.
void setUpApplication(QGuiApplication& app);

// Loads the root window for `controller` into `engine`, its frames paced; null
// if it failed. The controller must outlive the window. `windowProperties` set
// the root window's own properties (its place, its visibility) before it is shown.
// A first scan already done when the views are built is stored before the
// window's first frame.
QQuickWindow* loadWindow(QQmlApplicationEngine& engine, PortsController* controller,
                         const QVariantMap& windowProperties = {});

// The first item of the window, in tree order, with that object name; null if
// none. For the tools and tests that drive the window from outside.
QQuickItem* findWindowItem(QQuickWindow* window, const QString& objectName);

// Runs the event loop and leaves the process with its exit code at once: the
// program keeps nothing, so a scan still running on a worker is abandoned
// rather than waited for by the thread pool's destructor.
[[noreturn]] void runAndLeave(QGuiApplication& app);

}  // namespace tavrel
