// SPDX-License-Identifier: MIT
#pragma once

// The kernel's close notices, handed to the history's writer as they come:
// the sockets that open and close between two scans are recorded, and a
// socket the history holds open closes when the system said it closed.
// Where the system has no such notices (Windows) the feed starts as
// notAvailable and does nothing.

#include <atomic>

#include "native/close_notices.h"

namespace tavrel::history {

class HistoryWriter;

class CloseFeed {
public:
    // `writer` must outlive the feed, or the feed be stopped first.
    explicit CloseFeed(HistoryWriter& writer,
                       native::CloseNoticeFunctions functions = native::systemCloseNoticeFunctions());
    ~CloseFeed();
    CloseFeed(const CloseFeed&) = delete;
    CloseFeed& operator=(const CloseFeed&) = delete;

    // Start after the writer is made; stop before it is ended. Stopping
    // hands the last notices read to the writer.
    native::CloseNotices::Start start();
    void stop();
    bool listening() const { return m_notices.listening(); }

private:
    void receive(native::ClosedSockets closed);

    HistoryWriter& m_writer;
    native::CloseNotices m_notices;
    // Set once start() has the listener: the first batch may come before
    // start() returns, and only then may the receiver ask it for losses.
    std::atomic<bool> m_started{false};
    native::CloseNoticeLosses m_reported;
};

}  // namespace tavrel::history
