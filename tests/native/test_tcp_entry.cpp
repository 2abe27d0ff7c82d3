// SPDX-License-Identifier: MIT
// Closing a connection over a fake SetTcpEntry: which rows reach the system,
// the exact MIB_TCPROW it is handed, and what each of its answers means.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "native/tcp_entry_p.h"

using namespace tavrel::native;

namespace {

// Checks that closing a connection sends the system one exact delete row or nothing at all, and
// that each answer turns into the right outcome. Tests start from the same established connection,
// change what they need and pass it to closeTcpConnection with fakes that record what they are
// handed. The recorded calls then show whether the system was reached and with what. The address
// parsers are tested apart, on texts they must take or refuse, because a refused address has to
// stop a close before any call is made.
RawSocketRow connection(std::uint32_t stateCode = 5)
{
    RawSocketRow row;
    row.isTcp = true;
    row.localAddress = "127.0.0.1";
    row.localPort = 8080;
    row.remoteAddress = "10.1.2.3";
    row.remotePort = 443;
    row.stateCode = stateCode;
    row.pid = 4242;
    return row;
}

// A SetTcpEntry that keeps a copy of every row it is handed and answers with
// a fixed result.
struct FakeSetTcpEntry {
    // A row that gets through is answered with success by default, so notSupported together with
    // no rows means the refusal came before the call.
    std::uint32_t result = NoError;
    std::vector<TcpRowBytes> rows;

    // The returned function points back at this object, so the fake must stay where it is for as
    // long as the function can be called. The result is read at call time.
    std::function<SetTcpEntryFn> function()
    {
        return [this](void* row) {
            TcpRowBytes bytes;
            // Copied during the call, as the caller's row need not outlive it. The caller must
            // hand over at least bytes.size() readable bytes, because the untyped pointer carries
            // no length.
            std::memcpy(bytes.data(), row, bytes.size());
            rows.push_back(bytes);
            return result;
        };
    }
};

}  // namespace

TEST(CloseTcpConnection, HandsTheSystemTheDeleteRowOfTheConnection)
{
    FakeSetTcpEntry fake;
    EXPECT_EQ(closeTcpConnection(fake.function(), connection()), CloseOutcome::closed);
    // Stops the test on a wrong count, since rows[0] below would read past the end of an empty
    // vector.
    ASSERT_EQ(fake.rows.size(), 1u);
    // Compared as bytes so that a port left in host order shows up: 8080 is 0x1F90 and must lie in
    // memory as 1F 90, where a little-endian machine would store the plain number as 90 1F.
    const TcpRowBytes expected{
        0x0C, 0x00, 0x00, 0x00,  // MIB_TCP_STATE_DELETE_TCB, whatever the row's state
        0x7F, 0x00, 0x00, 0x01,  // 127.0.0.1
        0x1F, 0x90, 0x00, 0x00,  // 8080 in network order, upper bytes zero
        0x0A, 0x01, 0x02, 0x03,  // 10.1.2.3
        0x01, 0xBB, 0x00, 0x00,  // 443
    };
    EXPECT_EQ(fake.rows[0], expected);
}

TEST(CloseTcpConnection, EachSystemAnswerHasItsOutcome)
{
    const struct {
        std::uint32_t result;
        CloseOutcome outcome;
    } cases[] = {
        {0, CloseOutcome::closed},
        {5, CloseOutcome::accessDenied},    // ERROR_ACCESS_DENIED
        {317, CloseOutcome::accessDenied},  // the answer to a caller without elevation
        {1168, CloseOutcome::notFound},     // ERROR_NOT_FOUND
        {50, CloseOutcome::notSupported},   // ERROR_NOT_SUPPORTED
        {87, CloseOutcome::notSupported},   // ERROR_INVALID_PARAMETER: the system will not take it
        {8, CloseOutcome::notSupported},    // anything else is a failure we cannot name better
        {31, CloseOutcome::notSupported},
        {0xFFFFFFFF, CloseOutcome::notSupported},
    };
    for (const auto& c : cases) {
        // A new fake for each case keeps the count below at one call per case.
        FakeSetTcpEntry fake;
        fake.result = c.result;
        EXPECT_EQ(closeTcpConnection(fake.function(), connection()), c.outcome) << c.result;
        // An error answer ends the attempt too: the row is sent once and not tried again.
        EXPECT_EQ(fake.rows.size(), 1u) << c.result;
    }
}

TEST(CloseTcpConnection, OnlyIpV4ConnectionsReachTheSystem)
{
    // Each variant is made from a fresh connection, so a change for one case cannot leak into the
    // next.
    const auto with = [](auto change) {
        RawSocketRow row = connection();
        change(row);
        return row;
    };
    const struct {
        const char* what;
        RawSocketRow row;
        CloseSupport support;
    } cases[] = {
        {"established", connection(5), CloseSupport::supported},
        {"time wait", connection(11), CloseSupport::supported},
        {"syn sent", connection(3), CloseSupport::supported},
        {"listening", connection(2), CloseSupport::notAConnection},
        {"no remote port", with([](RawSocketRow& r) { r.remotePort = 0; }),
         CloseSupport::notAConnection},
        {"udp", with([](RawSocketRow& r) { r.isTcp = false; r.stateCode = 0; }),
         CloseSupport::notAConnection},
        {"ipv6", with([](RawSocketRow& r) {
             // State 5 and remote port 443 stay as they were, so the refusal can only come from
             // the family and its addresses. The row has no cookie set; with one, an IPv6 row is
             // supported, as a later test shows.
             r.isIpV6 = true;
             r.localAddress = "::1";
             r.remoteAddress = "::1";
         }),
         CloseSupport::ipV6},
    };
    for (const auto& c : cases) {
        // The answer given in advance and the attempt itself must agree: supported means one row
        // sent, and either refusal means notSupported with nothing sent.
        EXPECT_EQ(closeSupport(c.row), c.support) << c.what;
        FakeSetTcpEntry fake;
        const CloseOutcome outcome = closeTcpConnection(fake.function(), c.row);
        if (c.support == CloseSupport::supported) {
            EXPECT_EQ(outcome, CloseOutcome::closed) << c.what;
            EXPECT_EQ(fake.rows.size(), 1u) << c.what;
        } else {
            EXPECT_EQ(outcome, CloseOutcome::notSupported) << c.what;
            EXPECT_TRUE(fake.rows.empty()) << c.what;
        }
    }
}

TEST(CloseTcpConnection, AnAddressThatIsNotIpV4TextNeverReachesTheSystem)
{
    for (const char* address : {"", "localhost", "::ffff:7f00:1", "127.0.0.256"}) {
        FakeSetTcpEntry fake;
        RawSocketRow row = connection();
        // The row still passes for an IPv4 connection and its local address stays valid, so
        // checking the flags or the local text alone would let it through.
        row.remoteAddress = address;
        EXPECT_EQ(closeTcpConnection(fake.function(), row), CloseOutcome::notSupported) << address;
        EXPECT_TRUE(fake.rows.empty()) << address;
    }
}

TEST(ParseIpV4, DottedQuadOnly)
{
    const struct {
        const char* text;
        std::optional<std::uint32_t> value;
    } cases[] = {
        {"127.0.0.1", 0x0100007Fu},
        {"0.0.0.0", 0u},
        {"255.255.255.255", 0xFFFFFFFFu},
        {"10.1.2.3", 0x0302010Au},
        {"010.001.002.003", 0x0302010Au},  // leading zeros are decimal, never octal
        {"", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1.2.3.4.", std::nullopt},
        {"1.2.3.4.5", std::nullopt},
        {"1..2.3", std::nullopt},
        {".1.2.3", std::nullopt},
        {"1.2.3.256", std::nullopt},
        {"1.2.3.0255", std::nullopt},
        {" 1.2.3.4", std::nullopt},
        {"1.2.3.4 ", std::nullopt},
        {"1.2.3.4%1", std::nullopt},
        {"-1.2.3.4", std::nullopt},
        {"a.b.c.d", std::nullopt},
        {"::1", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseIpV4(c.text), c.value) << '"' << c.text << '"';
}

// A row with the socket's cookie goes to DestroyTcpSocket, of either family,
// and never to SetTcpEntry, which would take whatever socket has the addresses.
TEST(CloseTcpConnection, ARowWithACookieIsClosedByItAlone)
{
    FakeSetTcpEntry setTcpEntry;
    std::vector<TcpSocketId> destroyed;
    // Answers not found, while the other fake would answer success, so the outcome also tells
    // which function was asked.
    CloseFunctions functions{setTcpEntry.function(), [&](const TcpSocketId* socket) {
                                 destroyed.push_back(*socket);
                                 return ErrorNotFound;
                             }};
    RawSocketRow v4 = connection();
    // Wider than 32 bits on purpose: cut to 32 bits it would arrive as 2 and fail the comparison
    // below.
    v4.socketCookie = 0x1'0000'0002;
    RawSocketRow v6 = connection();
    v6.isIpV6 = true;
    v6.localAddress = "fe80::1%3";
    v6.remoteAddress = "fe80::2%3";
    v6.socketCookie = 7;
    EXPECT_EQ(closeSupport(v6), CloseSupport::supported);

    EXPECT_EQ(closeTcpConnection(functions, v4), CloseOutcome::notFound);
    EXPECT_EQ(closeTcpConnection(functions, v6), CloseOutcome::notFound);
    EXPECT_TRUE(setTcpEntry.rows.empty());
    ASSERT_EQ(destroyed.size(), 2u);
    EXPECT_EQ(destroyed[0].addressFamily, AfInet);
    EXPECT_EQ(destroyed[0].cookie, 0x1'0000'0002u);
    // An IPv4 address takes the first four bytes of the address field, first octet first. In the
    // IPv6 case below the 2 of fe80::2 is the last of sixteen bytes, index 15, and the 3 after the
    // percent sign goes to scopeId instead.
    const std::uint8_t loopback[4] = {127, 0, 0, 1};
    EXPECT_EQ(std::memcmp(destroyed[0].localAddress, loopback, 4), 0);
    // Ports compare as plain numbers here, unlike the swapped bytes of the SetTcpEntry row.
    EXPECT_EQ(destroyed[0].localPort, 8080);
    EXPECT_EQ(destroyed[0].remotePort, 443);
    EXPECT_EQ(destroyed[1].addressFamily, AfInet6);
    EXPECT_EQ(destroyed[1].scopeId, 3u);
    EXPECT_EQ(destroyed[1].remoteAddress[15], 2);

    // Where the system has no such export, a named socket is not closed by
    // its addresses instead.
    EXPECT_EQ(closeTcpConnection(setTcpEntry.function(), v4), CloseOutcome::notSupported);
    EXPECT_TRUE(setTcpEntry.rows.empty());
}

TEST(ParseIpV6, TheTextsTheTablesPrint)
{
    // Lays the prefix at the front and the suffix against the end, and leaves zeros between them,
    // which is what "::" stands for. For fe80::a:b the bytes fe 80 come first and 00 0a 00 0b fill
    // bytes 12 to 15. Both together must not exceed 16 bytes.
    const auto bytesOf = [](std::initializer_list<std::uint8_t> prefix, std::initializer_list<std::uint8_t> suffix) {
        std::array<std::uint8_t, 16> bytes{};
        std::copy(prefix.begin(), prefix.end(), bytes.begin());
        std::copy(suffix.begin(), suffix.end(), bytes.end() - suffix.size());
        return bytes;
    };
    // The scope must be a number that fits 32 bits: 4294967296 is 2^32, one too many. An empty or
    // non-numeric scope makes the whole text fail rather than count as 0.
    const struct {
        const char* text;
        std::optional<std::array<std::uint8_t, 16>> bytes;
        std::uint32_t scope;
    } cases[] = {
        {"::1", bytesOf({}, {1}), 0},
        {"::", bytesOf({}, {}), 0},
        {"fe80::a:b%12", bytesOf({0xfe, 0x80}, {0, 0xa, 0, 0xb}), 12},
        {"2001:db8:0:1:2:3:4:5", bytesOf({0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5}, {}), 0},
        {"1::", bytesOf({0, 1}, {}), 0},
        {"1:2:3:4:5:6:7", std::nullopt, 0},       // seven groups without "::"
        {"1::2::3", std::nullopt, 0},             // "::" twice
        {"1:2:3:4::5:6:7:8", std::nullopt, 0},    // "::" standing for nothing
        {"12345::", std::nullopt, 0},
        {"::ffff:1.2.3.4", std::nullopt, 0},      // never printed by the tables
        {"fe80::1%", std::nullopt, 0},
        {"fe80::1%x", std::nullopt, 0},
        {"fe80::1%4294967296", std::nullopt, 0},
        {"", std::nullopt, 0},
    };
    for (const auto& c : cases) {
        const auto parsed = parseIpV6(c.text);
        // Both sides must agree on success before *c.bytes is read, as a refused case has no bytes
        // to compare with. A mismatch ends the loop, so later cases do not run.
        ASSERT_EQ(parsed.has_value(), c.bytes.has_value()) << c.text;
        if (parsed) {
            EXPECT_EQ(parsed->bytes, *c.bytes) << c.text;
            EXPECT_EQ(parsed->scopeId, c.scope) << c.text;
        }
    }
}
