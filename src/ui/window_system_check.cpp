// SPDX-License-Identifier: MIT
#include "window_system_check.h"

#include <QtGlobal>

#include <cstring>

namespace tavrel {

// Tells whether a window can open: one function takes a snapshot of three environment variables,
// the next weighs it against the command line, and the last supplies the text for a refusal. Unset
// and empty variables both arrive as empty arrays and count alike.
WindowSystemEnvironment currentWindowSystemEnvironment()
{
    return {qgetenv("QT_QPA_PLATFORM"), qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY")};
}

namespace {

// Qt takes "-platform NAME", and any of its options with two dashes as well.
bool namesPlatform(int argc, const char* const* argv)
{
    // Stops one short of the end, so a trailing -platform with no name after it does not count.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return true;
    }
    return false;
}

}  // namespace

bool lacksWindowSystem(int argc, const char* const* argv, const WindowSystemEnvironment& environment)
{
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    Q_UNUSED(argc)
    Q_UNUSED(argv)
    Q_UNUSED(environment)
    return false;
#else
    // A named platform, offscreen for example, may need no display, so the display variables are
    // not asked.
    if (!environment.qpaPlatform.isEmpty() || namesPlatform(argc, argv))
        return false;
    return environment.display.isEmpty() && environment.waylandDisplay.isEmpty();
#endif
}

QString noWindowSystemMessage()
{
    return QStringLiteral("Vesk Tavrel: нет дисплея для окна (DISPLAY и WAYLAND_DISPLAY не заданы) — "
                          "запустите программу в сеансе рабочего стола или под xvfb-run: xvfb-run -a vesk-tavrel");
}

}  // namespace tavrel
