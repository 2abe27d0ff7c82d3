// SPDX-License-Identifier: MIT
// The kernel's close notices at a steady rate of closes: how many sockets were
// closed, how many notices arrived, what the listener counted lost, and how
// long the last notice trailed the last close. Runs in a network namespace of
// its own (root, or unprivileged user namespaces), so only its own loopback
// sockets are reported.
//
//   bench_close_notices [--rate N] [--seconds S] [--buffer BYTES] [--history FILE]
//
// N closes a second (default 10000) for S seconds (default 5): each round a
// UDP socket and both ends of a TCP connection on 127.0.0.1. BYTES is the
// receive buffer asked of the kernel (default the listener's own); 212992 is
// what an unprivileged user gets where net.core.rmem_max is left as it ships.
// With --history, the notices go through the history's feed into a writer of
// FILE (made anew), and the writer's time per hand-over is measured too; the
// listener then asks the kernel for its own buffer.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <QString>

#include "close_burst.h"
#include "close_feed_bench.h"
#include "native/close_notices.h"
#include "native/linux/close_notices.h"
#include "private_network.h"

using namespace tavrel::native;

namespace {

void logBatch(void* context, const SocketCloseNotice* notices, std::uint32_t count)
{
    ClosedSockets batch;
    batch.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
        batch.push_back(closedSocketOf(notices[i]));
    static_cast<tavrel::test::NoticeLog*>(context)->add(std::move(batch));
}

}  // namespace

int main(int argc, char** argv)
{
    double rate = 10'000;
    double seconds = 5;
    int buffer = linuxapi::CloseNoticeListener::ReceiveBufferBytes;
    const char* history = nullptr;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view flag = argv[i];
        if (flag == "--rate")
            rate = std::atof(argv[i + 1]);
        else if (flag == "--seconds")
            seconds = std::atof(argv[i + 1]);
        else if (flag == "--buffer")
            buffer = std::atoi(argv[i + 1]);
        else if (flag == "--history")
            history = argv[i + 1];
    }
    if (rate <= 0 || seconds <= 0 || buffer <= 0) {
        std::fprintf(stderr, "usage: bench_close_notices [--rate N] [--seconds S] [--buffer BYTES] [--history FILE]\n");
        return 2;
    }
    // Before any thread: a namespace belongs to the thread that enters it.
    if (!tavrel::test::enterPrivateNetwork()) {
        std::fprintf(stderr, "no network namespace of our own could be made\n");
        return 1;
    }
    if (history)
        return tavrel::bench::runCloseFeedBench(rate, seconds, QString::fromLocal8Bit(history));

    tavrel::test::NoticeLog log;
    linuxapi::CloseNoticeListener notices(&logBatch, &log, CloseNotices::DefaultQueueBound, buffer);
    if (const std::uint32_t error = notices.start(); error != NoError) {
        std::fprintf(stderr, "no close notices here (error %u)\n", error);
        return 1;
    }
    const auto burst = tavrel::test::closeBurst(std::size_t(rate * seconds), rate);
    const auto closed = std::chrono::steady_clock::now();
    const auto missing = log.missing(burst.cookies, std::chrono::seconds(60));
    const double trail =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - closed).count();
    const CloseNoticeLosses losses = notices.losses();
    notices.stop();

    std::printf("receive buffer    %d bytes granted\n", notices.receiveBufferBytes());
    std::printf("closes            %zu in %.2f s (%.0f a second)%s\n", burst.cookies.size(),
                burst.seconds, double(burst.cookies.size()) / burst.seconds,
                burst.complete ? "" : ", stopped early: a socket could not be made");
    std::printf("notices           %zu in %zu batches\n", log.count(), log.batches());
    std::printf("never reported    %zu\n", missing.size());
    std::printf("lost, queue full  %llu\n", (unsigned long long)losses.queueFull);
    std::printf("lost, kernel      %llu (and %llu drops of unknown size)\n",
                (unsigned long long)losses.systemDropped,
                (unsigned long long)losses.droppedUncounted);
    std::printf("undecodable       %llu\n", (unsigned long long)losses.undecodable);
    std::printf("last notice after %.1f ms past the last close\n", trail);
    const bool none = missing.empty() && losses.queueFull == 0 && losses.systemDropped == 0
                      && losses.droppedUncounted == 0 && losses.undecodable == 0;
    return none ? 0 : 3;
}
