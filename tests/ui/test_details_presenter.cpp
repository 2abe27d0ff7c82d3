// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <functional>

#include "controller_fixture.h"
#include "details_panel/details_presenter.h"

using namespace tavrel;
using namespace tavrel::test;
using namespace Qt::StringLiterals;

namespace {

// Checks the texts and signals of the details presenter without a window. Scans go into the
// controller, a selection picks one entry, and the presenter turns that entry, together with what
// the latest scan says about its process, into strings, flags and port chips. The tests read those
// directly or count the presenter's signals. A scan has to come before a selection, because
// entries are selected from what the controller holds.
class DetailsPresenterTest : public ::testing::Test {
protected:
    // Connected before the first scan, so the presenter follows the controller's selection and
    // refreshes from the start.
    void SetUp() override
    {
        presenter.setController(fixture.controller.get());
    }

    // The first visible match is selected. FAIL() leaves only this helper, so a test that asked
    // for a missing port records the failure and continues.
    void selectFirstWithPort(quint16 port)
    {
        for (const PortEntryPtr& entry : fixture.controller->visibleEntries()) {
            if (entry->localPort == port) {
                fixture.controller->select(entry);
                return;
            }
        }
        FAIL() << "no entry with port " << port;
    }

    // Declared before the presenter on purpose: members are destroyed in reverse order, so the
    // presenter goes first and never outlives the controller it points to.
    ControllerFixture fixture;
    DetailsPresenter presenter;
};

}  // namespace

TEST_F(DetailsPresenterTest, ShowsTheSelectedSocketAndItsProcess)
{
    // Pid 900 owns five sockets, two listeners and three connections, all on local port 135. Pid
    // 42 owns one, to compare with.
    fixture.scan({
        tcpEntry(135, 900).process("svchost.exe", "C:\\Windows\\System32\\svchost.exe").services({"RpcSs"}),
        tcpEntry(135, 900).v6().local("::", 135).process("svchost.exe").services({"RpcSs"}),
        tcpEntry(135, 900).tcp(TcpState::established).remote("127.0.0.1", 50001),
        tcpEntry(135, 900).tcp(TcpState::established).remote("127.0.0.1", 50002),
        tcpEntry(135, 900).tcp(TcpState::established).remote("127.0.0.1", 50003),
        udpEntry(53, 42),
    });
    // A scan alone gives the presenter nothing to show; an entry has to be selected.
    EXPECT_FALSE(presenter.hasEntry());

    fixture.controller->select(fixture.controller->portsOfPid(900).first());
    EXPECT_TRUE(presenter.hasEntry());
    // The key joins pid, port and protocol. Addresses are not part of it, so connections on one
    // port share a key.
    EXPECT_EQ(presenter.panelKey(), "900-135-TCP");
    EXPECT_EQ(presenter.processName(), "svchost.exe");
    EXPECT_EQ(presenter.pidText(), "PID 900");
    EXPECT_EQ(presenter.localEndpoint(), "127.0.0.1:135");
    // A TCP listener shows its unspecified remote address as it stands, whereas the UDP socket
    // further down shows a dash.
    EXPECT_EQ(presenter.remoteEndpoint(), "0.0.0.0:0");
    EXPECT_EQ(presenter.stateLabel(), "LISTENING");
    EXPECT_EQ(presenter.familyText(), "IPv4");
    EXPECT_EQ(presenter.pathText(), "C:\\Windows\\System32\\svchost.exe");
    EXPECT_EQ(presenter.servicesLabel(), "Служба");
    EXPECT_EQ(presenter.servicesText(), "RpcSs");
    EXPECT_EQ(presenter.portsCount(), 5);
    // Five sockets give two chips: the three connections and the IPv4 listener are all "TCP 135",
    // and duplicates are merged.
    EXPECT_EQ(presenter.chips(), (QStringList{"TCP 135", "TCPv6 135"}));
    EXPECT_TRUE(presenter.showOtherPorts());

    selectFirstWithPort(53);
    EXPECT_EQ(presenter.panelKey(), "42-53-UDP");
    EXPECT_EQ(presenter.remoteEndpoint(), "\u2014");
    // An unknown path is replaced by the reason for its absence, not by an empty string.
    EXPECT_EQ(presenter.pathText(), "Недоступен (нужны права администратора)");
    EXPECT_FALSE(presenter.hasServices());
    EXPECT_EQ(presenter.portsCount(), 1);
    // With a single socket there are no other ports to offer.
    EXPECT_FALSE(presenter.showOtherPorts());
}

TEST_F(DetailsPresenterTest, ThreeServicesOnePerLine)
{
    fixture.scan({tcpEntry(135, 900).services({"RpcSs", "RpcEptMapper", "DcomLaunch"})});
    selectFirstWithPort(135);
    // The caption depends on the number of services: one gives "Служба", three give the plural.
    EXPECT_EQ(presenter.servicesLabel(), "Службы");
    EXPECT_EQ(presenter.servicesText(), "RpcSs\nRpcEptMapper\nDcomLaunch");
}

TEST_F(DetailsPresenterTest, KeyChangesOnlyForAnotherSocket)
{
    const PortEntryList first{
        tcpEntry(443, 7).tcp(TcpState::established).remote("127.0.0.1", 50001),
        // Another local address, so that a refresh finds each one again unambiguously.
        tcpEntry(443, 7).tcp(TcpState::established).local("127.0.0.2", 443).remote("127.0.0.1", 50002),
        tcpEntry(80, 7),
    };
    fixture.scan(first);
    fixture.controller->select(first.at(0));
    ASSERT_EQ(presenter.remoteEndpoint(), "127.0.0.1:50001");
    // panelKeyChanged reports a move to another socket key, changed any update of the fields. Both
    // spies start after the first selection, so that one is not counted.
    QSignalSpy keys(&presenter, &DetailsPresenter::panelKeyChanged);
    QSignalSpy changes(&presenter, &DetailsPresenter::changed);

    // The same socket in a new scan: nothing to redraw.
    fixture.scan(rescanned(first));
    EXPECT_EQ(keys.count(), 0);
    EXPECT_EQ(changes.count(), 0);

    // Another connection on the same port: new fields, same key.
    for (const PortEntryPtr& entry : fixture.controller->visibleEntries()) {
        // One entry has this remote port, so the loop makes a single selection and a single change
        // is expected.
        if (entry->remotePort == 50002)
            fixture.controller->select(entry);
    }
    EXPECT_EQ(keys.count(), 0);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(presenter.remoteEndpoint(), "127.0.0.1:50002");

    selectFirstWithPort(80);
    // The count is cumulative: this is the first key change since the spies were attached.
    EXPECT_EQ(keys.count(), 1);
    EXPECT_EQ(presenter.panelKey(), "7-80-TCP");
}

TEST_F(DetailsPresenterTest, ClearedSelectionKeepsTheLastEntryForTheClosingPanel)
{
    fixture.scan({tcpEntry(80, 7).process("web")});
    selectFirstWithPort(80);
    // The controller now has no selection, yet hasEntry() stays true. It means there is something
    // to draw, not that something is selected.
    fixture.controller->clearSelection();
    EXPECT_TRUE(presenter.hasEntry());
    EXPECT_EQ(presenter.processName(), "web");
}

namespace {

// Sets fields directly on a copy of the builder's entry and then shares it as const. The builder
// is not modified.
PortEntryPtr with(const EntryBuilder& builder, const std::function<void(PortEntry&)>& change)
{
    PortEntry entry = builder.entry;
    change(entry);
    return std::make_shared<const PortEntry>(std::move(entry));
}

// Pairs the sockets with a map from pid to start time. A pid missing from the map, or present with
// another start time, means that the shown process has ended.
ScanResult scanOf(PortEntryList entries, QHash<quint32, std::optional<quint64>> processes)
{
    ScanResult result;
    result.entries = std::move(entries);
    result.processes = std::move(processes);
    return result;
}

}  // namespace

TEST_F(DetailsPresenterTest, MarksASocketThatClosedAndAProcessThatEnded)
{
    // 7000 is also the start time in the first map, so the process counts as running.
    const PortEntryPtr server = tcpEntry(8080, 4321).process("server", u"/opt/server"_s).startTime(7000);
    const PortEntryPtr other = tcpEntry(22, 1).process("sshd", u"/usr/sbin/sshd"_s).startTime(10);
    fixture.scanResult(scanOf({server, other}, {{4321, 7000}, {1, 10}}));
    fixture.controller->select(fixture.controller->portsOfPid(4321).first());
    EXPECT_EQ(presenter.presenceMark(), QString());
    QSignalSpy changes(&presenter, &DetailsPresenter::changed);

    // The socket is gone, its process is still there.
    fixture.scanResult(scanOf({rescanned(other)}, {{4321, 7000}, {1, 10}}));
    EXPECT_EQ(presenter.presenceMark(), u"Сокет закрыт"_s);
    EXPECT_FALSE(presenter.processGone());
    EXPECT_FALSE(presenter.presenceHint().isEmpty());
    // Ports are counted in the latest scan, not taken from the entry still on display, so the
    // closed socket brings the number to zero.
    EXPECT_EQ(presenter.portsCount(), 0);
    // The refresh alters the mark, the hint and the count together but is announced once.
    EXPECT_EQ(changes.count(), 1);

    // The pid now names a process started later: not the one shown.
    fixture.scanResult(scanOf({rescanned(other)}, {{4321, 9000}, {1, 10}}));
    // Pid 4321 is still listed, but with start time 9000 instead of 7000, so the pid has been
    // reused and the shown process is gone.
    EXPECT_EQ(presenter.presenceMark(), u"Процесс завершён"_s);
    EXPECT_TRUE(presenter.processGone());

    // The pid missing altogether reads the same; the socket back clears the mark.
    fixture.scanResult(scanOf({rescanned(other)}, {{1, 10}}));
    EXPECT_EQ(presenter.presenceMark(), u"Процесс завершён"_s);
    // The socket returns with the original start time, and both conditions for an empty mark hold
    // again.
    fixture.scanResult(scanOf({rescanned(server), rescanned(other)}, {{4321, 7000}, {1, 10}}));
    EXPECT_EQ(presenter.presenceMark(), QString());
}

TEST_F(DetailsPresenterTest, AFailedScanKeepsTheMarksOfTheLastGoodOne)
{
    const PortEntryPtr server = tcpEntry(8080, 4321).startTime(7000);
    fixture.scanResult(scanOf({server}, {{4321, 7000}}));
    fixture.controller->select(server);
    // Starts a scan that stays pending until the next line makes it fail.
    fixture.controller->refresh();
    fixture.scans->failScan(u"нет доступа"_s);
    // Without this wait the check below could run before the failure was handled and pass for the
    // wrong reason.
    ASSERT_TRUE(waitFor([&] { return !fixture.controller->loading(); }));
    // Had the failure been taken for a scan without sockets, the entry would be marked as closed.
    EXPECT_EQ(presenter.presenceMark(), QString());
}

TEST_F(DetailsPresenterTest, ProcessFactsAndPortNames)
{
    const PortEntryPtr django = with(tcpEntry(8000, 4242)
                                         .tcp(TcpState::established)
                                         .remote("127.0.0.1", 443)
                                         .process(u"python3.11"_s, u"/usr/bin/python3.11"_s),
                                     [](PortEntry& e) {
                                         e.commandLine = u"python3 manage.py runserver"_s;
                                         e.user = u"anna"_s;
                                         e.processStartTime = 133540960890000000ull;
                                         e.parentPid = 4100;
                                         e.parentName = u"bash"_s;
                                         e.localPortName = u"irdmi"_s;
                                         e.remotePortName = u"https"_s;
                                     });
    fixture.scan({django});
    fixture.controller->select(django);
    EXPECT_EQ(presenter.commandLine(), u"python3 manage.py runserver"_s);
    EXPECT_EQ(presenter.user(), u"anna"_s);
    // The expected text comes from the same formatting function, so it need not be spelled out
    // here. The next line makes sure the two do not agree merely on "unavailable".
    EXPECT_EQ(presenter.startedText(), startedText(133540960890000000ull));
    EXPECT_NE(presenter.startedText(), u"Недоступно"_s);
    EXPECT_EQ(presenter.parentText(), u"bash (PID 4100)"_s);
    EXPECT_EQ(presenter.localPortName(), u"irdmi"_s);
    EXPECT_EQ(presenter.remotePortName(), u"https"_s);

    // Has none of the optional facts. Process facts then read "Недоступно", while the port names
    // stay empty, as a port without a known name is nothing unusual.
    const PortEntryPtr bare = tcpEntry(9000, 4243);
    fixture.scan({django, bare});
    selectFirstWithPort(9000);
    EXPECT_EQ(presenter.commandLine(), u"Недоступно"_s);
    EXPECT_EQ(presenter.user(), u"Недоступно"_s);
    EXPECT_EQ(presenter.startedText(), u"Недоступно"_s);
    EXPECT_EQ(presenter.parentText(), u"Недоступно"_s);
    EXPECT_TRUE(presenter.localPortName().isEmpty());
    EXPECT_TRUE(presenter.remotePortName().isEmpty());
}

TEST_F(DetailsPresenterTest, TextsFromOtherUsersAreSpelledOut)
{
    // U+202E reverses the direction of the text after it when drawn, so the name would look
    // different from what it is. Such characters are shown as their code points instead.
    fixture.scan({tcpEntry(80, 9).process(u"\u202Etxt.exe"_s, u"/home/u/\u202Etxt.exe"_s).services({u"a\nb"_s})});
    selectFirstWithPort(80);
    EXPECT_EQ(presenter.processName(), u"⟨U+202E⟩txt.exe"_s);
    EXPECT_EQ(presenter.pathText(), u"/home/u/⟨U+202E⟩txt.exe"_s);
    // One line per service: a line feed inside a name does not make two.
    EXPECT_EQ(presenter.servicesText(), u"a⟨U+000A⟩b"_s);
}

TEST_F(DetailsPresenterTest, PidZeroIsNoProcessOnLinux)
{
    // Five sockets in TIME_WAIT under pid 0, ports 40000 to 40004.
    PortEntryList sockets;
    for (quint16 port = 40000; port < 40005; ++port)
        sockets.append(tcpEntry(port, 0).tcp(TcpState::timeWait).remote("10.0.0.9", 443).process(u"Владелец неизвестен"_s));
    fixture.scan(sockets);
    selectFirstWithPort(40000);

    // The host system is set explicitly, so both readings of the same scan are checked whatever
    // system the tests run on. On Linux pid 0 stands for an unknown owner, and the sockets under
    // it need not have anything in common.
    presenter.setHostSystem(HostSystem::linuxOs);
    EXPECT_FALSE(presenter.ownerKnown());
    EXPECT_FALSE(presenter.showOtherPorts());

    // On Windows pid 0 is a real process id, so its five sockets are grouped like those of other
    // processes.
    presenter.setHostSystem(HostSystem::windows);
    EXPECT_TRUE(presenter.ownerKnown());
    EXPECT_TRUE(presenter.showOtherPorts());
    EXPECT_EQ(presenter.portsCount(), 5);
}

// A connection's figures and its process's totals follow each refresh; a
// socket the system cannot count shows no traffic fields at all, and one the
// system would not count for us says why.
TEST_F(DetailsPresenterTest, TrafficOfTheConnectionAndItsProcess)
{
    auto trail = std::make_shared<const RateTrail>(RateTrail{100.0f, 2048.0f});
    // The plain entry is taken out of the builder so that the trail can be attached: 4096 bytes
    // received, 100 sent, 2048 bytes per second.
    PortEntry busy = tcpEntry(443, 70).tcp(TcpState::established).remote("127.0.0.1", 50000)
                         .traffic(4096, 100, 2048.0).entry;
    busy.traffic.trail = trail;
    // Pid 70 has two counted connections and a listener that cannot be counted; pid 71 has one
    // connection whose counters need more rights.
    fixture.scan({
        std::make_shared<const PortEntry>(busy),
        tcpEntry(444, 70).tcp(TcpState::established).remote("127.0.0.1", 50001).traffic(1024, 0),
        tcpEntry(80, 70).trafficUnknown(TrafficKnown::notApplicable),
        tcpEntry(8080, 71).tcp(TcpState::established).remote("127.0.0.1", 50002)
            .trafficUnknown(TrafficKnown::needsElevation),
    });
    selectFirstWithPort(443);
    EXPECT_TRUE(presenter.trafficShown());
    // 4096 / 1024 gives 4,0 КБ, with the exact bytes in brackets. The decimal comma follows
    // Russian usage, and the spaces, the thousands separator included, are no-break ones.
    EXPECT_EQ(presenter.receivedText(), u"4,0\u00A0КБ (4\u00A0096\u00A0Б)");
    EXPECT_EQ(presenter.sentText(), u"100\u00A0Б");
    EXPECT_EQ(presenter.rateText(), u"2,0\u00A0КБ/с");
    EXPECT_EQ(presenter.rateTrail(), (QList<qreal>{100.0, 2048.0}));
    // 4096 + 1024 = 5120 bytes, or 5,0 КБ received, and 100 + 0 sent. The listener has no figures
    // and is left out, hence two connections and not three.
    EXPECT_EQ(presenter.processTrafficText(), u"получено 5,0\u00A0КБ, отправлено 100\u00A0Б — 2 соединения");

    selectFirstWithPort(80);
    // The fields are hidden although other sockets of the same process do have traffic: this
    // depends on the selected socket.
    EXPECT_FALSE(presenter.trafficShown());
    EXPECT_TRUE(presenter.rateTrail().isEmpty());

    selectFirstWithPort(8080);
    // The fields stay visible here, because figures exist and more rights would reveal them.
    EXPECT_TRUE(presenter.trafficShown());
    EXPECT_EQ(presenter.receivedText(), u"нужны права администратора");
    // No connection of pid 71 was counted, so there is no total; an empty text is given rather
    // than a misleading zero.
    EXPECT_TRUE(presenter.processTrafficText().isEmpty());
}
