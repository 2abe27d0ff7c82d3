// SPDX-License-Identifier: MIT
// The kernel's close notices in the history, against the scans they race
// with: a notice closes its socket's life at its own time with the final
// counts, or is a life of its own; whichever of a scan and a notice reaches
// the writer second completes what the first wrote, never repeats it.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "fake_scanner.h"
#include "history/history_database.h"
#include "history/life_recorder.h"
#include "history_fixture.h"

using namespace tavrel;
using namespace tavrel::history;
using namespace tavrel::test;

namespace {

// Used by the scan entries and the notices alike, so both describe the same pair of endpoints
// unless a case changes one on purpose.
constexpr quint16 peerPort = 5000;
constexpr std::uint32_t closedStateCode = 1;

// The entry carries neither counts nor a user name, so in the expected rows "- -/-" means nothing
// but the scan has spoken, while "300/20" or "user1234" can only come from a notice.
PortEntryPtr connection(quint16 port, quint64 cookie, quint32 pid = 100)
{
    return tcpEntry(port, pid).tcp(TcpState::established).remote(QStringLiteral("127.0.0.1"), peerPort).cookie(cookie);
}

// `at` ends up as the closing time of the life, unless a scan had already closed it at an earlier
// one. The uid is turned into "user1234" by the lookup the test gives the recorder.
native::ClosedSocket tcpNotice(quint16 port, quint64 cookie, qint64 at, quint64 received = 300, quint64 sent = 20)
{
    native::ClosedSocket closed;
    closed.isTcp = true;
    closed.localAddress = "127.0.0.1";
    closed.localPort = port;
    closed.remoteAddress = "127.0.0.1";
    closed.remotePort = peerPort;
    closed.stateCode = closedStateCode;
    closed.uid = 1234;
    closed.socketCookie = cookie;
    closed.traffic = native::TrafficStatus::counted;
    closed.bytesReceived = received;
    closed.bytesSent = sent;
    closed.readUtcMs = at;
    return closed;
}

// What Linux reports of a socket its own side reset: its local port and
// remote address are left, no local address, no remote port, no counts.
native::ClosedSocket abortedNotice(quint16 port, quint64 cookie, qint64 at)
{
    // The zeros still go in as counted traffic. The cases expect "-/-" or the scan's own 50/5
    // afterwards, so these zeros must not be stored as final counts.
    native::ClosedSocket closed = tcpNotice(port, cookie, at, 0, 0);
    closed.localAddress = "0.0.0.0";
    closed.remotePort = 0;
    return closed;
}

// The cookie is set, but the UDP entries of the scans here have none, so such a notice can be
// matched to its life only by the local endpoint.
native::ClosedSocket udpNotice(quint16 port, quint64 cookie, qint64 at)
{
    native::ClosedSocket closed;
    closed.localAddress = "0.0.0.0";
    closed.localPort = port;
    closed.remoteAddress = "0.0.0.0";
    closed.uid = 1234;
    closed.socketCookie = cookie;
    closed.traffic = native::TrafficStatus::notApplicable;
    closed.readUtcMs = at;
    return closed;
}

// One hand-over to the recorder: a scan's batch or a burst of notices.
struct Step {
    // Decides the kind of step: when it is set, the test hands over the batch and ignores
    // `notices`; when it is empty, `resync` is not looked at.
    std::optional<HistoryBatch> batch;
    bool resync = false;
    native::ClosedSockets notices;
};

Step scan(qint64 at, PortEntryList opened, PortEntryList closed = {}, PortEntryList current = {})
{
    return Step{batchAt(at, std::move(opened), std::move(closed), std::move(current)), false, {}};
}

// Opened and closed stay empty and `resync` is true, so the recorder has to work out from
// `current` alone which lives are new.
Step wholeScan(qint64 at, PortEntryList current)
{
    return Step{batchAt(at, {}, {}, std::move(current)), true, {}};
}

Step notices(native::ClosedSockets closed)
{
    return Step{std::nullopt, false, std::move(closed)};
}

struct CloseCase {
    // Also becomes the suffix of the test's name, so it must be unique within the suite and hold
    // only characters GoogleTest accepts there.
    const char* name;
    std::vector<Step> steps;
    // Every life in the order written: "port opened-closed how pid process user rx/tx".
    std::vector<std::string> lives;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CloseCase; a failure then shows the case's name.
void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

// In SQL, joining NULL to text gives NULL, which would turn the whole row into "NULL"; hence the
// coalesce around each column a case expects to be empty. A life still open has no close_seen and
// falls to the ELSE, as in "8080 2000-open - 100 app.exe - -/-".
const char* const livesSql = R"sql(
SELECT local_port || ' ' || opened_at || '-' || coalesce(closed_at, 'open') || ' '
       || CASE close_seen WHEN 0 THEN 'scan' WHEN 1 THEN 'kernel' WHEN 2 THEN 'ended' ELSE '-' END
       || ' ' || pid || ' ' || process_name || ' ' || coalesce(user_name, '-')
       || ' ' || coalesce(bytes_received, '-') || '/' || coalesce(bytes_sent, '-')
FROM lives ORDER BY id)sql";

class RecorderCloses : public ::testing::TestWithParam<CloseCase> {};

TEST_P(RecorderCloses, EachLifeOnceWithItsCloseAndOwner)
{
    HistoryFile file;
    HistoryDatabase db(file.path());
    // A fixed lookup in place of the system's user database, so the expected rows don't depend on
    // the accounts of the machine.
    LifeRecorder recorder(db, [](quint32 uid) { return QStringLiteral("user%1").arg(uid); });
    // Steps are handed over in the order listed, not by their times: a scan at 1400 may follow a
    // notice at 1500, which is the race these cases are about.
    for (const Step& step : GetParam().steps) {
        if (step.batch)
            recorder.write(*step.batch, step.resync);
        else
            recorder.writeClosed(step.notices);
    }
    // Read through a second connection while the recorder's is still open, so only what has been
    // committed is seen.
    EXPECT_EQ(column(file.path(), livesSql), GetParam().lives);
}

// conn7 and conn9 have the same ports and addresses and differ only in the cookie, like a port
// used again: closing one must leave the other's life open.
const PortEntryPtr conn7 = connection(8080, 7);
const PortEntryPtr conn9 = connection(8080, 9);
// The two UDP entries share a port and differ in pid, so a notice for 5353 can't tell which of
// them ended.
const PortEntryPtr udpDns = udpEntry(5353, 100);
const PortEntryPtr udpDnsOther = udpEntry(5353, 200);
const PortEntryPtr listener22 = tcpEntry(22, 1).cookie(3);
// Shares conn7's cookie and endpoints but has no owning process (pid 0), so a match by cookie
// alone would mistake it for the closed connection.
const PortEntryPtr timeWait7 = tcpEntry(8080, 0).tcp(TcpState::timeWait).remote(QStringLiteral("127.0.0.1"), peerPort).cookie(7).process(QStringLiteral("System"));

// Where both sides report a close, the earlier time stays: a scan at 2000 and a notice at 1800
// give 1800, a notice at 2100 leaves 2000. Counts come from the first notice, so a second one with
// 999/999 changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Matching, RecorderCloses,
    ::testing::Values(
        CloseCase{"cookieMatchClosesAtTheNoticeWithItsCounts",
                  {scan(1000, {conn7}), notices({tcpNotice(8080, 7, 1500)})},
                  {"8080 1000-1500 kernel 100 app.exe - 300/20"}},
        CloseCase{"noMatchIsALifeOfItsOwnFromTheLastScanBefore",
                  {scan(1000, {listener22}), scan(2000, {}), notices({tcpNotice(8080, 9, 2500)})},
                  {"22 1000-open - 1 app.exe - -/-", "8080 2000-2500 kernel 0 процесс не застан user1234 300/20"}},
        CloseCase{"noticeBeforeTheScanThatOpenedItTakesItsOwner",
                  {scan(1000, {}), notices({tcpNotice(8080, 9, 1500)}), scan(1400, {conn9})},
                  {"8080 1000-1500 kernel 100 app.exe user1234 300/20"}},
        CloseCase{"scanCloseAfterTheNoticeClosesNothingTwice",
                  {scan(1000, {conn7}), notices({tcpNotice(8080, 7, 1500)}), scan(2000, {conn9}),
                   scan(3000, {}, {conn7})},
                  {"8080 1000-1500 kernel 100 app.exe - 300/20", "8080 2000-open - 100 app.exe - -/-"}},
        CloseCase{"noticeAfterTheScanCloseGivesTheEarlierTimeAndFinalCounts",
                  {scan(1000, {conn7}), scan(2000, {}, {conn7}), notices({tcpNotice(8080, 7, 1800)})},
                  {"8080 1000-1800 kernel 100 app.exe - 300/20"}},
        CloseCase{"lateNoticeKeepsTheScansTime",
                  {scan(1000, {conn7}), scan(2000, {}, {conn7}), notices({tcpNotice(8080, 7, 2100)}),
                   notices({tcpNotice(8080, 7, 2200, 999, 999)})},
                  {"8080 1000-2000 kernel 100 app.exe - 300/20"}},
        CloseCase{"resyncAfterTheNoticeDoesNotReopen",
                  {scan(1000, {conn7}), notices({tcpNotice(8080, 7, 1500)}), wholeScan(1400, {conn7})},
                  {"8080 1000-1500 kernel 100 app.exe - 300/20"}},
        CloseCase{"udpWithoutCookieIsFoundByItsEndpoints",
                  {scan(1000, {udpDns}), notices({udpNotice(5353, 44, 1500)})},
                  {"5353 1000-1500 kernel 100 app.exe - -/-"}},
        CloseCase{"udpReboundAfterTheNoticeIsANewLife",
                  {scan(1000, {udpDns}), notices({udpNotice(5353, 44, 1500)}), scan(2000, {udpDns})},
                  {"5353 1000-1500 kernel 100 app.exe - -/-", "5353 2000-open - 100 app.exe - -/-"}},
        CloseCase{"udpEndpointsSharedByTwoAreLeftToTheScan",
                  {scan(1000, {udpDns, udpDnsOther}), notices({udpNotice(5353, 44, 1500)}),
                   scan(2000, {}, {udpDnsOther})},
                  {"5353 1000-open - 100 app.exe - -/-", "5353 1000-2000 scan 200 app.exe - -/-"}},
        CloseCase{"abortedNoticeClosesByCookieWithoutItsWipedCounts",
                  {scan(1000, {conn7}), notices({abortedNotice(8080, 7, 1500)})},
                  {"8080 1000-1500 kernel 100 app.exe - -/-"}},
        CloseCase{"abortedNoticeBeforeItsScanTakesTheScansEntry",
                  {scan(1000, {}), notices({abortedNotice(8080, 9, 1500)}),
                   scan(1400, {tcpEntry(8080).tcp(TcpState::established).cookie(9).traffic(50, 5)})},
                  {"8080 1400-1500 kernel 100 app.exe - 50/5"}},
        CloseCase{"listenerOnEveryAddressIsNamed",
                  {scan(1000, {}), notices({[] {
                       // Unlike an aborted socket, the remote address is empty too, so this is a
                       // life of its own, and its zero counts are kept as 0/0.
                       native::ClosedSocket closed = tcpNotice(8443, 11, 1500, 0, 0);
                       closed.localAddress = closed.remoteAddress = "0.0.0.0";
                       closed.remotePort = 0;
                       return closed;
                   }()})},
                  {"8443 1000-1500 kernel 0 процесс не застан user1234 0/0"}},
        CloseCase{"timeWaitRemainderIsALifeOfItsOwn",
                  {scan(1000, {conn7}), notices({tcpNotice(8080, 7, 1500)}), scan(2000, {timeWait7}, {conn7})},
                  {"8080 1000-1500 kernel 100 app.exe - 300/20", "8080 2000-open - 0 System - -/-"}}),
    [](const ::testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The endpoint fields are left alone; the UDP close below sets them itself.
RecentClose closeOf(quint64 cookie, qint64 at, qint64 lifeId)
{
    RecentClose close;
    close.lifeId = lifeId;
    close.at = at;
    close.cookie = cookie;
    return close;
}

}  // namespace

TEST(RecentCloses, ForgetsByTimeAndByCountAndKeepsTheLatestOfASocket)
{
    // Either limit alone is enough to drop a record, and the steps below reach the count first,
    // then the age.
    RecentCloses recent(/*keepMs*/ 1000, /*keepCount*/ 3);
    recent.add(closeOf(1, 0, 10));
    recent.add(closeOf(2, 100, 20));
    recent.add(closeOf(1, 200, 11));  // the same cookie again: the later one is found
    ASSERT_NE(recent.withCookie(1), nullptr);
    EXPECT_EQ(recent.withCookie(1)->lifeId, 11);

    recent.add(closeOf(3, 300, 30));  // a fourth: the oldest goes, but not the index of its cookie's later close
    EXPECT_EQ(recent.size(), 3);
    ASSERT_NE(recent.withCookie(1), nullptr);
    EXPECT_EQ(recent.withCookie(1)->lifeId, 11);

    // The limit is now 1250 - 1000 = 250, so the records at 100 and 200 go, while those at 300 and
    // 1250 stay.
    recent.add(closeOf(4, 1250, 40));  // more than a second after the first two
    EXPECT_EQ(recent.withCookie(2), nullptr);
    EXPECT_EQ(recent.withCookie(1), nullptr);
    ASSERT_NE(recent.withCookie(3), nullptr);
    EXPECT_EQ(recent.withCookie(3)->lifeId, 30);
    EXPECT_EQ(recent.size(), 2);

    // Without a cookie, this close can be found only by its endpoints.
    RecentClose udp = closeOf(0, 1300, 50);
    udp.byEndpoints = true;
    udp.endpoints = endpointKey(PortProtocol::udp, false, QStringLiteral("0.0.0.0"), 53, QStringLiteral("1.2.3.4"), 9);
    recent.add(udp);
    // A UDP socket is named by its local end alone.
    const RecentClose* found = recent.withEndpoints(endpointKey(PortProtocol::udp, false, QStringLiteral("0.0.0.0"), 53, {}, 0));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->lifeId, 50);
    // Cookie 4, closed at 1250, was still within both limits, so only the clearing can have
    // removed it.
    recent.clear();
    EXPECT_EQ(recent.withCookie(4), nullptr);
    EXPECT_EQ(recent.size(), 0);
}
