// SPDX-License-Identifier: MIT
#pragma once

// Whether the program can open a window at all. On Linux Qt picks its window
// system from the environment; with no display and no platform named it aborts
// with a message about plugins that tells a person nothing. The program asks
// first and says what to do.

#include <QByteArray>
#include <QString>

namespace tavrel {

// What Qt reads to choose and reach a window system.
struct WindowSystemEnvironment {
    QByteArray qpaPlatform;     // QT_QPA_PLATFORM
    QByteArray display;         // DISPLAY (X11)
    QByteArray waylandDisplay;  // WAYLAND_DISPLAY
};

WindowSystemEnvironment currentWindowSystemEnvironment();

// True when no platform is named (-platform NAME on the command line, or
// QT_QPA_PLATFORM) and there is no display to connect to. Always false where
// the system has one window system of its own (Windows, macOS).
bool lacksWindowSystem(int argc, const char* const* argv, const WindowSystemEnvironment& environment);

// The one line the program prints before it leaves in that case.
QString noWindowSystemMessage();

}  // namespace tavrel
