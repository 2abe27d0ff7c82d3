// SPDX-License-Identifier: MIT
// The search text of an entry: its twelve parts in order, joined by spaces
// with empty parts kept, and the whole lower-cased.
#include <gtest/gtest.h>

#include "fake_scanner.h"
#include "reference_texts.h"

using namespace tavrel;
using namespace tavrel::test;

namespace {

// Checks the search text of an entry in two ways: against strings written out by hand, which pin
// the separators and the lower-casing, and against a plain reference that joins the twelve parts
// and lower-cases the result at once. The entries come from the fake builders, and this helper
// sets the port names, command line and user directly on the builder's entry before it is built.
// The reference test then runs a list of awkward entries through both ways and expects equal
// texts.
PortEntryPtr withProcessTexts(EntryBuilder builder, const QString& localPortName,
                              const QString& remotePortName, std::optional<QString> commandLine,
                              std::optional<QString> user)
{
    builder.entry.localPortName = localPortName;
    builder.entry.remotePortName = remotePortName;
    builder.entry.commandLine = std::move(commandLine);
    builder.entry.user = std::move(user);
    return builder.build();
}

}  // namespace

TEST(SearchIndex, AListenerWithPathAndService)
{
    const PortEntryPtr entry = tcpEntry(135, 1234).local(QStringLiteral("0.0.0.0"), 135)
        .process(QStringLiteral("svchost.exe"), QStringLiteral("C:\\Windows\\System32\\svchost.exe"))
        .services({QStringLiteral("RpcSs")});
    // Services are the eighth of twelve parts. The four empty parts after them still bring one
    // separator each, hence the four spaces at the end.
    EXPECT_EQ(searchIndexOf(*entry),
              "tcp 0.0.0.0:135 0.0.0.0:0 listening 1234 svchost.exe "
              "c:\\windows\\system32\\svchost.exe rpcss    ");

    const PortEntryPtr twoServices = tcpEntry(1).services({QStringLiteral("A"), QStringLiteral("B")});
    // Several services are joined by spaces inside their single part, so the trailing spaces stay
    // at four.
    EXPECT_TRUE(searchIndexOf(*twoServices).endsWith(" a b    "));
}

TEST(SearchIndex, KeepsEmptyPartsAndLowersCyrillic)
{
    // With no remote address the remote part is a dash, not an empty part, so it adds no extra
    // space. The IPv6 address is put in brackets to keep its colons apart from the one before the
    // port.
    const PortEntryPtr entry = tcpEntry(8080, 99).v6().local(QStringLiteral("::1"), 8080)
        .remote(QString(), 0).process(QStringLiteral("Неизвестно (PID 99)"));
    const QString index = searchIndexOf(*entry);
    EXPECT_EQ(index, QStringLiteral("tcpv6 [::1]:8080 \u2014 listening 99 неизвестно (pid 99)      "));
    EXPECT_TRUE(index.endsWith("      "))
        << "absent path, no services, unnamed ports, no command line and no user leave six spaces";
}

// Lower-casing part by part, with a cache for text outside ASCII, must give
// what lower-casing the whole joined text gives.
TEST(SearchIndex, EqualsTheWholeJoinedTextLowerCased)
{
    // The texts are chosen where lower-casing by parts could go astray. By Unicode's rules İ
    // becomes i plus a combining dot, two characters from one, so a part may grow, while ß stays
    // as it is. Repeated texts, in another entry or another part of the same one, must come out
    // the same when they are met again.
    const PortEntryList entries{
        tcpEntry(445, 4).v6().local(QStringLiteral("FE80::ABCD%12"), 445)
            .remote(QStringLiteral("::FFFF:10.0.0.1"), 65535).tcp(TcpState::established)
            .process(QStringLiteral("System")),
        udpEntry(53, 0).remote(QStringLiteral("9.9.9.9"), 53).process(QStringLiteral("System Idle Process")),
        tcpEntry(80, 4294967295u).remote(QString(), 0).tcp(TcpState::none)
            .process(QStringLiteral("Неизвестно (PID 4294967295)")),
        tcpEntry(8080, 77).local(QString(), 8080)
            .process(QStringLiteral("İSTANBUL Ω Ǆ"), QStringLiteral("/opt/ÄÖÜ/Straße"))
            .services({QStringLiteral("Служба"), QString(), QStringLiteral("X")}),
        // The same non-ASCII name again, from another text object.
        tcpEntry(8081, 78).process(QStringLiteral("İSTANBUL Ω Ǆ")),
        udpEntry(5353, 9).v6().local(QStringLiteral("Ω::"), 5353).process(QStringLiteral("ctl\u0001\tName")),
        withProcessTexts(tcpEntry(443, 300).tcp(TcpState::established), QStringLiteral("HTTPS"),
                         QStringLiteral("Ldap"), QStringLiteral("\"C:\\Prog\\Ünï.exe\" --Порт=443"),
                         QStringLiteral("DOMAIN\\Пользователь")),
        // One text in two parts, and an empty command line that is present.
        withProcessTexts(tcpEntry(444, 301), QString(), QStringLiteral("ÄÖ"), QString(),
                         QStringLiteral("ÄÖ")),
    };
    for (const PortEntryPtr& e : entries) {
        // The order of this list is the order the index must keep. An absent path, command line or
        // user counts as an empty part, just like one that is present but empty, so there are
        // eleven separators between parts either way. An empty service name keeps its place too:
        // Служба, an empty name and X give two spaces in a row.
        const QString joined = QStringList{e->protocolLabel(),
                                           e->localEndpoint(),
                                           e->remoteEndpoint(),
                                           label(e->state),
                                           QString::number(e->pid),
                                           e->processName,
                                           e->processPath.value_or(QString()),
                                           e->services.join(u' '),
                                           e->localPortName,
                                           e->remotePortName,
                                           e->commandLine.value_or(QString()),
                                           e->user.value_or(QString())}
                                   .join(u' ');
        EXPECT_EQ(searchIndexOf(*e), joined.toLower()) << joined.toStdString();
    }
}
