// SPDX-License-Identifier: MIT
// "Выход" ends the process at once with code 0, even while a scan is still
// running on its worker: the tool opens the program's window over a scan that
// takes ten minutes and presses the button as a user would.

#include <gtest/gtest.h>

#include <QProcess>

TEST(ProgramExit, ExitDuringAScanEndsTheProcessWithCodeZero)
{
    QProcess tool;
    tool.start(QStringLiteral(TAVREL_SCREENSHOT_TOOL),
               {QStringLiteral("--fixed"), QStringLiteral("--scan-delay"), QStringLiteral("600000"),
                QStringLiteral("--press-exit")});
    ASSERT_TRUE(tool.waitForStarted());
    // Far below the scan's ten minutes; a process that waited for its worker
    // would still be running.
    const bool finished = tool.waitForFinished(120000);
    if (!finished) {
        tool.kill();
        tool.waitForFinished();
    }
    ASSERT_TRUE(finished) << tool.readAllStandardError().toStdString();
    EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
}
