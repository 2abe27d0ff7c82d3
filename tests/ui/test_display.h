// SPDX-License-Identifier: MIT
#pragma once

// Which display a test of the views draws on. Windows on one display share
// its pointer, focus and clipboard, so two such tests never share one:
//  - run by the test command, CTest hands each test one of several displays
//    (its resource "display", see scripts/test-displays.sh) and names it in
//    CTEST_RESOURCE_GROUP_0_DISPLAY ("id:99,slots:1" is DISPLAY=:99);
//  - run any other way, the tests on one display take turns: each holds a
//    lock named after the display for as long as it runs.

#include <QByteArray>

#include <optional>

namespace tavrel::test {

// The display ":<id>" that CTest's allocation names, if it names one.
std::optional<QByteArray> allocatedDisplay(const QByteArray& allocation);

// Sets DISPLAY from CTest's allocation, or waits for this display's turn.
// Call before the application object exists.
void takeTestDisplay();

}  // namespace tavrel::test
