// SPDX-License-Identifier: MIT
// The test main for code that needs an event loop: futures hand their results
// over through it, and timers tick on it.
#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
