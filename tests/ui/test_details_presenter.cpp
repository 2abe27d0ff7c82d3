// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>

#include "controller_fixture.h"
#include "details_panel/details_presenter.h"
#include "recording_launcher.h"

using namespace tavrel;
using namespace tavrel::test;

namespace {

class DetailsPresenterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        presenter.setController(fixture.controller.get());
    }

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

    ControllerFixture fixture;
    DetailsPresenter presenter;
};

}  // namespace

TEST_F(DetailsPresenterTest, ShowsTheSelectedSocketAndItsProcess)
{
    fixture.scan({
        tcpEntry(135, 900).process("svchost.exe", "C:\\Windows\\System32\\svchost.exe").services({"RpcSs"}),
        tcpEntry(135, 900).v6().local("::", 135).process("svchost.exe").services({"RpcSs"}),
        tcpEntry(135, 900).tcp(TcpState::established).remote("127.0.0.1", 50001),
        tcpEntry(135, 900).tcp(TcpState::established).remote("127.0.0.1", 50002),
        tcpEntry(135, 900).tcp(TcpState::established).remote("127.0.0.1", 50003),
        udpEntry(53, 42),
    });
    EXPECT_FALSE(presenter.hasEntry());

    fixture.controller->select(fixture.controller->portsOfPid(900).first());
    EXPECT_TRUE(presenter.hasEntry());
    EXPECT_EQ(presenter.panelKey(), "900-135-TCP");
    EXPECT_EQ(presenter.processName(), "svchost.exe");
    EXPECT_EQ(presenter.pidText(), "PID 900");
    EXPECT_EQ(presenter.localEndpoint(), "127.0.0.1:135");
    EXPECT_EQ(presenter.remoteEndpoint(), "0.0.0.0:0");
    EXPECT_EQ(presenter.stateLabel(), "LISTENING");
    EXPECT_EQ(presenter.familyText(), "IPv4");
    EXPECT_EQ(presenter.pathText(), "C:\\Windows\\System32\\svchost.exe");
    EXPECT_EQ(presenter.servicesLabel(), "Служба");
    EXPECT_EQ(presenter.servicesText(), "RpcSs");
    EXPECT_EQ(presenter.portsCount(), 5);
    EXPECT_EQ(presenter.chips(), (QStringList{"TCP 135", "TCPv6 135"}));
    EXPECT_TRUE(presenter.showOtherPorts());
    EXPECT_TRUE(presenter.canReveal());
    EXPECT_TRUE(presenter.canTerminate());

    selectFirstWithPort(53);
    EXPECT_EQ(presenter.panelKey(), "42-53-UDP");
    EXPECT_EQ(presenter.remoteEndpoint(), "\u2014");
    EXPECT_EQ(presenter.pathText(), "Недоступен (нужны права администратора)");
    EXPECT_FALSE(presenter.hasServices());
    EXPECT_EQ(presenter.portsCount(), 1);
    EXPECT_FALSE(presenter.showOtherPorts());
    EXPECT_FALSE(presenter.canReveal());
}

TEST_F(DetailsPresenterTest, ThreeServicesOnePerLine)
{
    fixture.scan({tcpEntry(135, 900).services({"RpcSs", "RpcEptMapper", "DcomLaunch"})});
    selectFirstWithPort(135);
    EXPECT_EQ(presenter.servicesLabel(), "Службы");
    EXPECT_EQ(presenter.servicesText(), "RpcSs\nRpcEptMapper\nDcomLaunch");
}

TEST_F(DetailsPresenterTest, TerminateOnlyAboveSystemPids)
{
    fixture.scan({tcpEntry(1, 0), tcpEntry(2, 4), tcpEntry(3, 5), tcpEntry(4, 8)});
    const struct {
        quint16 port;
        bool canTerminate;
    } cases[] = {{1, false}, {2, false}, {3, true}, {4, true}};
    for (const auto& c : cases) {
        selectFirstWithPort(c.port);
        EXPECT_EQ(presenter.canTerminate(), c.canTerminate) << c.port;
    }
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
    QSignalSpy keys(&presenter, &DetailsPresenter::panelKeyChanged);
    QSignalSpy changes(&presenter, &DetailsPresenter::changed);

    // The same socket in a new scan: nothing to redraw.
    fixture.scan(rescanned(first));
    EXPECT_EQ(keys.count(), 0);
    EXPECT_EQ(changes.count(), 0);

    // Another connection on the same port: new fields, same key.
    for (const PortEntryPtr& entry : fixture.controller->visibleEntries()) {
        if (entry->remotePort == 50002)
            fixture.controller->select(entry);
    }
    EXPECT_EQ(keys.count(), 0);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(presenter.remoteEndpoint(), "127.0.0.1:50002");

    selectFirstWithPort(80);
    EXPECT_EQ(keys.count(), 1);
    EXPECT_EQ(presenter.panelKey(), "7-80-TCP");
}

TEST_F(DetailsPresenterTest, ClearedSelectionKeepsTheLastEntryForTheClosingPanel)
{
    fixture.scan({tcpEntry(80, 7).process("web")});
    selectFirstWithPort(80);
    fixture.controller->clearSelection();
    EXPECT_TRUE(presenter.hasEntry());
    EXPECT_EQ(presenter.processName(), "web");
}

TEST_F(DetailsPresenterTest, CopyPutsTheSummaryOnTheClipboard)
{
    QSignalSpy copied(&presenter, &DetailsPresenter::summaryCopied);
    EXPECT_FALSE(presenter.copySummary());  // nothing selected
    EXPECT_EQ(copied.count(), 0);

    fixture.scan({udpEntry(5353, 812).process("mdns.exe")});
    selectFirstWithPort(5353);
    ASSERT_TRUE(presenter.copySummary());
    EXPECT_EQ(copied.count(), 1);
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              "Протокол: UDP\nЛокальный адрес: 0.0.0.0:5353\nУдалённый адрес: \u2014\nСостояние: \u2014\n"
              "PID: 812\nПроцесс: mdns.exe\nПуть: \u2014\n");
}

TEST_F(DetailsPresenterTest, RevealHandsTheExactPathToTheLauncher)
{
    const QString paths[] = {
        QStringLiteral("C:\\Program Files\\My \"Quoted\" App\\app.exe"),
        QStringLiteral("C:\\Программы\\Сервер портов\\сервер.exe"),
    };
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        auto launcher = std::make_shared<RecordingLauncher>();
        presenter.setRevealer(std::make_unique<FileRevealer>(launcher, FileRevealer::Style::explorer));
        fixture.scan({tcpEntry(80, 7).process("app.exe", path)});
        selectFirstWithPort(80);
        presenter.revealInFileManager();
        ASSERT_EQ(launcher->starts.size(), 1);
        EXPECT_EQ(launcher->starts[0].program, "explorer.exe");
        EXPECT_EQ(launcher->starts[0].arguments, (QStringList{"/select,", path}));
    }
}

TEST_F(DetailsPresenterTest, RevealWithoutPathStartsNothing)
{
    auto launcher = std::make_shared<RecordingLauncher>();
    presenter.setRevealer(std::make_unique<FileRevealer>(launcher, FileRevealer::Style::freedesktop));
    fixture.scan({tcpEntry(80, 7).process("app.exe")});
    selectFirstWithPort(80);
    presenter.revealInFileManager();
    EXPECT_TRUE(launcher->starts.isEmpty());
    EXPECT_TRUE(launcher->shownUris.isEmpty());
}
