// SPDX-License-Identifier: MIT
// The test main for code that needs a GUI application (clipboard, windows):
// the display when there is one, else the offscreen platform. Built with
// TAVREL_TEST_OFFSCREEN it is always offscreen, so that tests of the clipboard
// share it with no other process on the display.
#include <QGuiApplication>

#include <gtest/gtest.h>

#include "../support/test_process_end.h"
#include "test_display.h"

int main(int argc, char** argv)
{
#ifndef TAVREL_TEST_OFFSCREEN
    tavrel::test::takeTestDisplay();
#endif
#ifdef TAVREL_TEST_OFFSCREEN
    const bool offscreen = qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
#else
    const bool offscreen = qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
                           && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
#endif
    if (offscreen)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return tavrel::test::endTestProcess(RUN_ALL_TESTS());
}
