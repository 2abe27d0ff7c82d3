// SPDX-License-Identifier: MIT
// The identity of a socket across scans: every field of the key tells two
// sockets apart; the state and the process data do not.
#include <gtest/gtest.h>

#include <QSet>

#include "fake_scanner.h"
#include "query/socket_key.h"

using namespace tavrel;
using namespace tavrel::test;

namespace {

// Checks which fields make two entries the same socket. Each case alters one aspect of a common
// established connection and asks whether the entry comparison, the key comparison and, where the
// sockets are the same, the hashes agree on the answer. A second test puts a listener and two of
// its connections into a set, where they must stay three separate keys.
EntryBuilder base()
{
    return tcpEntry(5000, 42).tcp(TcpState::established).local(QStringLiteral("127.0.0.1"), 5000)
        .remote(QStringLiteral("127.0.0.1"), 40000);
}

}  // namespace

TEST(SocketKey, EveryKeyFieldTellsSocketsApartAndNothingElseDoes)
{
    const PortEntryPtr original = base();
    // The remote end is set again after udp(), so the protocol is the only key field that can
    // differ in that case, whatever udp() does to the address.
    const struct {
        const char* change;
        PortEntryPtr entry;
        bool same;
    } cases[] = {
        {"nothing, a new object", base(), true},
        {"state", base().tcp(TcpState::closeWait), true},
        {"process name and path", base().process(QStringLiteral("other"), QStringLiteral("/x")), true},
        {"services", base().services({QStringLiteral("a")}), true},
        {"protocol", base().udp().remote(QStringLiteral("127.0.0.1"), 40000), false},
        {"family", base().v6(), false},
        {"local address", base().local(QStringLiteral("127.0.0.2"), 5000), false},
        {"local port", base().local(QStringLiteral("127.0.0.1"), 5001), false},
        {"remote address", base().remote(QStringLiteral("127.0.0.3"), 40000), false},
        {"remote port", base().remote(QStringLiteral("127.0.0.1"), 40001), false},
        {"pid", base().pid(43), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sameSocket(*original, *c.entry), c.same) << c.change;
        EXPECT_EQ(socketKey(*original) == socketKey(*c.entry), c.same) << c.change;
        // A key must also recognise the entry it was made from, whether or not that entry matches
        // the original.
        EXPECT_TRUE(sameSocket(socketKey(*c.entry), *c.entry)) << c.change;
        // Hashes are compared only for equal sockets: different keys may share a hash, but equal
        // keys with different hashes would be lost in a QSet.
        if (c.same) {
            EXPECT_EQ(qHash(socketKey(*c.entry)), qHash(socketKey(*original))) << c.change;
            // The hash taken straight from an entry must equal that of its key, or a lookup by one
            // would miss what was stored by the other.
            EXPECT_EQ(socketKeyHash(*c.entry), qHash(socketKey(*original))) << c.change;
        }
    }
}

TEST(SocketKey, AListenerAndItsAcceptedConnectionsAreDistinct)
{
    // Same pid, protocol, local address and port: only the remote end differs.
    const PortEntryPtr listener = tcpEntry(8080, 7).local(QStringLiteral("0.0.0.0"), 8080)
        .remote(QStringLiteral("0.0.0.0"), 0);
    const PortEntryPtr first = tcpEntry(8080, 7).tcp(TcpState::established)
        .local(QStringLiteral("0.0.0.0"), 8080).remote(QStringLiteral("10.0.0.5"), 51000);
    // Same peer address as the first connection, so port 51001 against 51000 is all that separates
    // the two.
    const PortEntryPtr second = tcpEntry(8080, 7).tcp(TcpState::established)
        .local(QStringLiteral("0.0.0.0"), 8080).remote(QStringLiteral("10.0.0.5"), 51001);
    const QSet<SocketKey> keys{socketKey(*listener), socketKey(*first), socketKey(*second)};
    EXPECT_EQ(keys.size(), 3);
    // The key is looked up through a newly built entry, so it must be found by its values and not
    // by the object it came from.
    EXPECT_TRUE(keys.contains(socketKey(*tcpEntry(8080, 7).tcp(TcpState::established)
                                             .local(QStringLiteral("0.0.0.0"), 8080)
                                             .remote(QStringLiteral("10.0.0.5"), 51001).build())));
}
