// SPDX-License-Identifier: MIT
// The test main for code that needs an event loop: futures hand their results
// over through it, and timers tick on it.
#include <QCoreApplication>

#include <gtest/gtest.h>

#include "test_process_end.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return tavrel::test::endTestProcess(RUN_ALL_TESTS());
}
