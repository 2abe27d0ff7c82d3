// SPDX-License-Identifier: MIT
#include "history/close_feed.h"

#include "history/history_writer.h"

namespace tavrel::history {

CloseFeed::CloseFeed(HistoryWriter& writer, native::CloseNoticeFunctions functions)
    : m_writer(writer)
    , m_notices([this](native::ClosedSockets closed) { receive(std::move(closed)); },
                native::CloseNotices::DefaultQueueBound, functions)
{
}

// Stops while all members still exist, since the delivery callback uses this object.
CloseFeed::~CloseFeed() { stop(); }

native::CloseNotices::Start CloseFeed::start()
{
    const native::CloseNotices::Start started = m_notices.start();
    // Stored only after start() has returned; the release pairs with the acquire load in
    // receive().
    m_started.store(started == native::CloseNotices::Start::listening, std::memory_order_release);
    return started;
}

void CloseFeed::stop()
{
    // The listener's stop waits for the last batch handed to receive().
    m_notices.stop();
    m_started.store(false, std::memory_order_relaxed);
}

// On the listener's delivery thread, one batch at a time.
void CloseFeed::receive(native::ClosedSockets closed)
{
    // Submitted before the check, so an early batch is still recorded; its losses wait for a later
    // batch.
    m_writer.submitClosed(std::move(closed));
    if (!m_started.load(std::memory_order_acquire))
        return;
    const native::CloseNoticeLosses losses = m_notices.losses();
    if (losses.queueFull == m_reported.queueFull && losses.systemDropped == m_reported.systemDropped
        && losses.undecodable == m_reported.undecodable && losses.droppedUncounted == m_reported.droppedUncounted)
        return;
    // Touched only in receive(), on the one delivery thread, so it needs no lock.
    m_reported = losses;
    // Passes the counts as they stand, not the change since the last report: 3, 2 and 1 give 6.
    m_writer.reportLostCloseNotices(losses.queueFull + losses.systemDropped + losses.undecodable,
                                    losses.droppedUncounted > 0);
}

}  // namespace tavrel::history
