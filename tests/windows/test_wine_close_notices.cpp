// SPDX-License-Identifier: MIT
// Windows reports no socket closes: the listener is not available there, and
// says so without failing.
#include <gtest/gtest.h>

#include "native/close_notices.h"

using namespace tavrel::native;

TEST(WineCloseNotices, TheSystemHasNoneSoTheListenerIsNotAvailable)
{
    const CloseNoticeFunctions functions = systemCloseNoticeFunctions();
    EXPECT_EQ(functions.start, nullptr);
    CloseNotices notices([](ClosedSockets) {});
    EXPECT_EQ(notices.start(), CloseNotices::Start::notAvailable);
    EXPECT_FALSE(notices.listening());
}
