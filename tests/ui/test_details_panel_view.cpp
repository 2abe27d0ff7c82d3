// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QSignalSpy>

#include "window_fixture.h"

using namespace tavrel;
using namespace tavrel::test;

namespace {

class PanelView : public WindowTest {
protected:
    // Selects the first visible entry with `port` (and the family, when given)
    // and waits for its panel.
    QQuickItem* openPanelFor(quint16 port, std::optional<bool> v6 = std::nullopt)
    {
        for (const PortEntryPtr& entry : fixture.controller->visibleEntries()) {
            if (entry->localPort == port && (!v6 || entry->isIpV6 == *v6)) {
                fixture.controller->select(entry);
                break;
            }
        }
        // Open means the page's slot has widened fully, the page's layout has
        // given it that width (a layout applies it at the next frame) and the
        // content faded in.
        EXPECT_TRUE(waitFor([&] {
            QQuickItem* slot = item("detailsSlot");
            return panel() && entrance() && entrance()->property("driver").toReal() == 1.0
                && slot->property("progress").toReal() == 1.0 && slot->width() == slot->implicitWidth();
        }));
        return panel();
    }

    QQuickItem* entrance() const { return item("panelEntrance"); }

    QString text(const QString& name) const
    {
        QQuickItem* found = item(name, panel());
        return found ? found->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
    }

    // The value text of the field labelled `label`.
    QQuickItem* fieldValue(const QString& label) const
    {
        for (QQuickItem* value : items("fieldValue", panel())) {
            const QQuickItem* field = value->parentItem();
            for (QQuickItem* sibling : field->childItems()) {
                if (sibling != value && sibling->property("text").toString() == label)
                    return value;
            }
        }
        return nullptr;
    }

    QQuickItem* menuEntry(const QString& label) const
    {
        for (QQuickItem* candidate : items(QString(), window->contentItem()->parentItem() ? window->contentItem()->parentItem()
                                                                                        : window->contentItem())) {
            if (candidate->inherits("QQuickMenuItem") && candidate->property("text").toString() == label
                && candidate->isVisible())
                return candidate;
        }
        return nullptr;
    }
};

}  // namespace

TEST_F(PanelView, ShowsTheSocketAndProcess)
{
    fixture.scan({
        tcpEntry(135, 900).v6().local("::", 135).process("svchost.exe", "C:\\Windows\\System32\\svchost.exe")
            .services({"RpcSs", "DcomLaunch", "PlugPlay"}),
        tcpEntry(135, 900).process("svchost.exe"),
    });
    openPanelFor(135, true);
    EXPECT_EQ(text("panelPid"), "PID 900");
    EXPECT_EQ(fieldValue("Семейство")->property("text").toString(), "IPv6");
    EXPECT_EQ(fieldValue("Локальный адрес")->property("text").toString(), "[::]:135");
    ASSERT_NE(fieldValue("Службы"), nullptr);
    EXPECT_EQ(fieldValue("Службы")->property("lineCount").toInt(), 3);
    EXPECT_EQ(fieldValue("Портов у процесса")->property("text").toString(), "2");
    EXPECT_TRUE(item("otherPortsSection", panel())->isVisible());
    EXPECT_EQ(items("portChip", panel()).size(), 2);
    // A tooltip is a popup, outside the item tree.
    QObject* tip = item("closeButton", panel())->findChild<QObject*>("closeToolTip");
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->property("text").toString(), "Закрыть панель");
}

TEST_F(PanelView, SingleSocketSystemProcessWithoutPath)
{
    fixture.scan({tcpEntry(445, 4).process("System")});
    openPanelFor(445);
    EXPECT_EQ(fieldValue("Путь")->property("text").toString(), "Недоступен (нужны права администратора)");
    EXPECT_EQ(fieldValue("Портов у процесса")->property("text").toString(), "1");
    EXPECT_FALSE(item("otherPortsSection", panel())->isVisible());
    EXPECT_FALSE(item("servicesField", panel())->isVisible());

    QQuickItem* terminate = item("terminateButton", panel());
    EXPECT_FALSE(terminate->property("actionEnabled").toBool());
    EXPECT_FALSE(item("revealButton", panel())->property("actionEnabled").toBool());
    EXPECT_EQ(item("actionLabel", terminate)->property("color").value<QColor>().rgba(), 0xFF6F6790);

    QSignalSpy terminateAsked(panel(), SIGNAL(terminateRequested()));
    click(terminate);
    EXPECT_EQ(terminateAsked.count(), 0);
}

TEST_F(PanelView, TerminateAsksThePageForAnOrdinaryProcess)
{
    fixture.scan({tcpEntry(8080, 4321).process("server", "/opt/server")});
    openPanelFor(8080);
    QQuickItem* terminate = item("terminateButton", panel());
    EXPECT_TRUE(terminate->property("actionEnabled").toBool());
    EXPECT_TRUE(item("revealButton", panel())->property("actionEnabled").toBool());
    QSignalSpy terminateAsked(panel(), SIGNAL(terminateRequested()));
    click(terminate);
    EXPECT_EQ(terminateAsked.count(), 1);
}

TEST_F(PanelView, SixtyPortsGiveFortyChips)
{
    PortEntryList ports;
    for (int i = 0; i < 60; ++i)
        ports.append(tcpEntry(quint16(2000 + i), 77));
    fixture.scan(ports);
    openPanelFor(2000);
    const QList<QQuickItem*> chips = items("portChip", panel());
    ASSERT_EQ(chips.size(), 40);
    EXPECT_EQ(item("", chips.first())->property("text").toString(), "TCP 2000");
    EXPECT_EQ(fieldValue("Портов у процесса")->property("text").toString(), "60");
}

TEST_F(PanelView, CopyPutsTheSummaryOnTheClipboardAndNotifies)
{
    fixture.scan({udpEntry(5353, 812).process("mdns.exe")});
    openPanelFor(5353);
    click(item("copyButton", panel()));
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              "Протокол: UDP\nЛокальный адрес: 0.0.0.0:5353\nУдалённый адрес: \u2014\nСостояние: \u2014\n"
              "PID: 812\nПроцесс: mdns.exe\nПуть: \u2014\n");
    QQuickItem* toasts = item("toasts");
    EXPECT_TRUE(waitFor([&] { return toasts->property("showing").toBool(); }));
    EXPECT_EQ(toasts->property("text").toString(), "Сведения скопированы в буфер обмена");
}

TEST_F(PanelView, ContentFadesInAgainOnlyForAnotherSocket)
{
    const PortEntryList entries{
        tcpEntry(443, 7).tcp(TcpState::established).remote("127.0.0.1", 50001),
        tcpEntry(443, 7).tcp(TcpState::established).local("127.0.0.2", 443).remote("127.0.0.1", 50002),
        tcpEntry(80, 7),
    };
    fixture.scan(entries);
    openPanelFor(443);
    QPointer<QQuickItem> first = entrance();

    // Another connection of the same process on the same port: updated in place.
    for (const PortEntryPtr& entry : fixture.controller->visibleEntries()) {
        if (entry != fixture.controller->selected() && entry->localPort == 443)
            fixture.controller->select(entry);
    }
    QTest::qWait(50);
    EXPECT_EQ(entrance(), first.data());
    EXPECT_EQ(entrance()->property("driver").toReal(), 1.0);
    fixture.scan(rescanned(entries));
    QTest::qWait(50);
    EXPECT_EQ(entrance(), first.data());

    openPanelFor(80);
    EXPECT_TRUE(first.isNull());
}

TEST_F(PanelView, SystemTextsArePlainText)
{
    fixture.scan({tcpEntry(80, 9).process("<b>x</b>").services({"<i>svc</i>"})});
    openPanelFor(80);
    QQuickItem* name = item("panelProcessName", panel());
    EXPECT_EQ(name->property("text").toString(), "<b>x</b>");
    EXPECT_EQ(name->property("textFormat").toInt(), 0);  // Text.PlainText
    QQuickItem* row = settledRowAt(0);
    EXPECT_EQ(item("processName", row)->property("textFormat").toInt(), 0);
    EXPECT_EQ(item("servicesText", row)->property("textFormat").toInt(), 0);
    EXPECT_EQ(fieldValue("Служба")->property("textFormat").toInt(), 0);
}

TEST_F(PanelView, ValuesCanBeSelectedAndCopiedFromTheContextMenu)
{
    fixture.scan({tcpEntry(3000, 14220).process("node", "/usr/local/bin/node")});
    openPanelFor(3000);
    QQuickItem* path = fieldValue("Путь");
    ASSERT_NE(path, nullptr);
    EXPECT_TRUE(path->property("selectByMouse").toBool());

    click(path, Qt::RightButton);
    ASSERT_TRUE(waitFor([&] { return menuEntry("Выделить всё") != nullptr; }));
    click(menuEntry("Выделить всё"));
    EXPECT_EQ(path->property("selectedText").toString(), "/usr/local/bin/node");

    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(waitFor([&] { return menuEntry("Выделить всё") == nullptr; }));
    click(path, Qt::RightButton);
    ASSERT_TRUE(waitFor([&] { return menuEntry("Копировать") != nullptr; }));
    click(menuEntry("Копировать"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "/usr/local/bin/node");
}

TEST_F(PanelView, CloseButtonClearsTheSelection)
{
    fixture.scan({tcpEntry(80, 9)});
    openPanelFor(80);
    click(item("closeButton", panel()));
    EXPECT_EQ(fixture.controller->selected(), nullptr);
    EXPECT_TRUE(waitFor([&] { return panel() == nullptr; }));
}
