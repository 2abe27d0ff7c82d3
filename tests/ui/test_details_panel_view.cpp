// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QSignalSpy>

#include "models/host_system.h"
#include "window_fixture.h"

using namespace tavrel;
using namespace tavrel::test;

namespace {

// Drives the details panel in a real window. A test feeds a scan to the fixture, selects a socket
// through the controller, waits until the panel has settled, and then reads QML properties by
// object name or sends clicks and keys. Most helpers search inside panel(), so openPanelFor() has
// to run before them. Actions are observed through the page's Selection object, whose confirmation
// request is the last step checked; the dialog is then dismissed so that no action runs. Expected
// texts are the Russian strings as the user sees them.
class PanelView : public WindowTest {
protected:
    // Selects the first visible entry with `port` (and the family, when given)
    // and waits for its panel.
    QQuickItem* openPanelFor(quint16 port, std::optional<bool> v6 = std::nullopt)
    {
        // The first match in visible order wins. An unset `v6` accepts either family, while false
        // insists on IPv4. Without a match nothing is selected and the controller's selection
        // stays as it was.
        for (const PortEntryPtr& entry : fixture.controller->visibleEntries()) {
            if (entry->localPort == port && (!v6 || entry->isIpV6 == *v6)) {
                fixture.controller->select(entry);
                break;
            }
        }
        // Open means the page's slot has widened fully, the row beside it has
        // been laid out again (a layout catches up on the next frame), and the
        // content faded in.
        EXPECT_TRUE(waitFor([&] {
            // panel() and entrance() are tested before anything is read through them, since both
            // can be null while the panel is still being created. The last comparison puts the
            // slot's right edge exactly on the window's right edge.
            QQuickItem* slot = item("detailsSlot");
            return panel() && entrance() && entrance()->property("driver").toReal() == 1.0
                && slot->property("progress").toReal() == 1.0 && slot->width() == panel()->width()
                && slot->mapToScene(QPointF(slot->width(), 0)).x() == window->contentItem()->width();
        }));
        // A timeout is recorded with EXPECT, because ASSERT cannot be used in a function that
        // returns a value. The test therefore goes on, and the result can be null.
        return panel();
    }

    // Looked up again on every call, so comparing two results tells whether the content was kept
    // or rebuilt.
    QQuickItem* entrance() const { return item("panelEntrance"); }

    // The page's Selection, which the panel's actions call.
    QObject* selection() const { return item("homePage")->findChild<QObject*>("selection"); }

    // Closes the confirmation a pressed action opened, running nothing.
    void dismissConfirmation()
    {
        // Searched for among the page's QObject children, which also finds objects that are not
        // items in the visual tree.
        QObject* dialog = item("homePage")->findChild<QObject*>("confirmDialog");
        ASSERT_NE(dialog, nullptr);
        // Escape is sent only after the dialog reports itself opened, and the helper returns only
        // once it is no longer visible, so later input goes to the page again. A failed ASSERT
        // leaves this helper but not the calling test.
        ASSERT_TRUE(waitFor([&] { return dialog->property("opened").toBool(); }));
        QTest::keyClick(window, Qt::Key_Escape);
        ASSERT_TRUE(waitFor([&] { return !dialog->property("visible").toBool(); }));
    }

    // A missing item gives a text that names it, so a comparison fails with a readable message
    // instead of dereferencing null.
    QString text(const QString& name) const
    {
        QQuickItem* found = item(name, panel());
        return found ? found->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
    }

    // The value text of the field labelled `label`.
    QQuickItem* fieldValue(const QString& label) const
    {
        // The value does not know its own caption, so the search goes from each value up to its
        // field and compares the captions there. The match is exact: "Служба" does not find a
        // field labelled "Службы".
        for (QQuickItem* value : items("fieldValue", panel())) {
            // Field > (value and its focus ring) > value
            const QQuickItem* field = value->parentItem()->parentItem();
            // An item without a `text` property yields an invalid QVariant, whose string is empty,
            // so the wrapper around the value is never taken for a caption.
            for (QQuickItem* sibling : field->childItems()) {
                if (sibling != value && sibling->property("text").toString() == label)
                    return value;
            }
        }
        // Callers see null when no field carries the caption; those that go on to click the value
        // assert on it first.
        return nullptr;
    }

    // Finds a context menu entry by its exact caption, or null when no visible one has it. Null
    // thus also serves as the sign that the menu has closed.
    QQuickItem* menuEntry(const QString& label) const
    {
        // The search starts one level above the content item when there is such a parent, so that
        // the content item's siblings are covered as well.
        for (QQuickItem* candidate : items(QString(), window->contentItem()->parentItem() ? window->contentItem()->parentItem()
                                                                                        : window->contentItem())) {
            // The class is compared by name, which avoids including Qt's private headers.
            // Visibility has to be checked because entries of a closed menu may still exist.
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
    // Both sockets have port 135 and pid 900 and differ in family, so the port alone does not say
    // which one the panel shows.
    fixture.scan({
        tcpEntry(135, 900).v6().local("::", 135).process("svchost.exe", "C:\\Windows\\System32\\svchost.exe")
            .services({"RpcSs", "DcomLaunch", "PlugPlay"}),
        tcpEntry(135, 900).process("svchost.exe"),
    });
    // Asking for IPv6 makes the choice independent of the order in which the two rows are listed.
    openPanelFor(135, true);
    EXPECT_EQ(text("panelPid"), "PID 900");
    EXPECT_EQ(fieldValue("Семейство")->property("text").toString(), "IPv6");
    EXPECT_EQ(fieldValue("Локальный адрес")->property("text").toString(), "[::]:135");
    ASSERT_NE(fieldValue("Службы"), nullptr);
    // Three services take three lines, and more than one also turns the caption into the plural.
    EXPECT_EQ(fieldValue("Службы")->property("lineCount").toInt(), 3);
    // The count covers the sockets of the pid across both families, the shown one included.
    EXPECT_EQ(fieldValue("Портов у процесса")->property("text").toString(), "2");
    EXPECT_TRUE(item("otherPortsSection", panel())->isVisible());
    // The two sockets share a port number but still get a chip each, because the family is part of
    // what a chip names.
    EXPECT_EQ(items("portChip", panel()).size(), 2);
    // A tooltip is a popup, outside the item tree.
    QObject* tip = item("closeButton", panel())->findChild<QObject*>("closeToolTip");
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->property("text").toString(), "Закрыть панель");
}

TEST_F(PanelView, SingleSocketSystemProcessWithoutPath)
{
    // No path is given, so the path field has to explain its absence and the reveal action has
    // nothing to open.
    fixture.scan({tcpEntry(445, 4).process("System")});
    openPanelFor(445);
    EXPECT_EQ(fieldValue("Путь")->property("text").toString(), "Недоступен (нужны права администратора)");
    EXPECT_EQ(fieldValue("Портов у процесса")->property("text").toString(), "1");
    // The shown socket is the process's only one, so a list of its other ports would add nothing.
    EXPECT_FALSE(item("otherPortsSection", panel())->isVisible());
    EXPECT_FALSE(item("servicesField", panel())->isVisible());

    QQuickItem* terminate = item("terminateButton", panel());
    EXPECT_FALSE(terminate->property("actionEnabled").toBool());
    EXPECT_FALSE(item("revealButton", panel())->property("actionEnabled").toBool());
    // rgba() includes alpha in the top byte, so this also checks that the label is fully opaque.
    EXPECT_EQ(item("actionLabel", terminate)->property("color").value<QColor>().rgba(), 0xFF6F6790);

    // The string form of the signal is needed because Selection is known here only as a QObject,
    // with no C++ member to point at. The spy must exist before the click, or a request would go
    // uncounted.
    QSignalSpy terminateAsked(selection(), SIGNAL(confirmationRequested()));
    click(terminate);
    // The button still receives the click; what must not happen is a request for confirmation.
    EXPECT_EQ(terminateAsked.count(), 0);
}

TEST_F(PanelView, TerminateAsksForConfirmationForAnOrdinaryProcess)
{
    // The counterpart of the system process above: with an ordinary pid and a known path both
    // actions are enabled.
    fixture.scan({tcpEntry(8080, 4321).process("server", "/opt/server")});
    openPanelFor(8080);
    QQuickItem* terminate = item("terminateButton", panel());
    EXPECT_TRUE(terminate->property("actionEnabled").toBool());
    EXPECT_TRUE(item("revealButton", panel())->property("actionEnabled").toBool());
    QSignalSpy terminateAsked(selection(), SIGNAL(confirmationRequested()));
    click(terminate);
    EXPECT_EQ(terminateAsked.count(), 1);
    // The title tells which action asked, since terminating a process and closing a connection
    // share the same signal.
    EXPECT_EQ(selection()->property("confirmTitle").toString(), "Завершить процесс?");
    dismissConfirmation();
}

TEST_F(PanelView, SixtyPortsGiveFortyChips)
{
    PortEntryList ports;
    // Ports 2000 to 2059, all of pid 77: sixty distinct sockets, twenty more than the panel has
    // chips for.
    for (int i = 0; i < 60; ++i)
        ports.append(tcpEntry(quint16(2000 + i), 77));
    fixture.scan(ports);
    openPanelFor(2000);
    const QList<QQuickItem*> chips = items("portChip", panel());
    // An ASSERT, because chips.first() below needs a list that is not empty.
    ASSERT_EQ(chips.size(), 40);
    EXPECT_EQ(item("", chips.first())->property("text").toString(), "TCP 2000");
    // The limit applies to the chips alone; the field still gives the full number.
    EXPECT_EQ(fieldValue("Портов у процесса")->property("text").toString(), "60");
}

TEST_F(PanelView, CopyPutsTheSummaryOnTheClipboardAndNotifies)
{
    fixture.scan({udpEntry(5353, 812).process("mdns.exe")});
    openPanelFor(5353);
    click(item("copyButton", panel()));
    // A UDP socket has no peer and no state, so those lines carry a dash instead of being left
    // out. The missing path is a dash here too, not the explanation about administrator rights
    // that the panel shows.
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              "Протокол: UDP\nЛокальный адрес: 0.0.0.0:5353\nУдалённый адрес: \u2014\nСостояние: \u2014\n"
              "PID: 812\nПроцесс: mdns.exe\nПуть: \u2014\n");
    QQuickItem* toasts = item("toasts");
    // The notification may appear a little after the click, so its text is read only once it is
    // showing.
    EXPECT_TRUE(waitFor([&] { return toasts->property("showing").toBool(); }));
    EXPECT_EQ(toasts->property("text").toString(), "Сведения скопированы в буфер обмена");
}

TEST_F(PanelView, ContentFadesInAgainOnlyForAnotherSocket)
{
    // The two sockets on 443 agree in pid, port and protocol and differ in their addresses; the
    // third differs in port. Moving between the first two must keep the content, moving to the
    // third must replace it.
    const PortEntryList entries{
        tcpEntry(443, 7).tcp(TcpState::established).remote("127.0.0.1", 50001),
        tcpEntry(443, 7).tcp(TcpState::established).local("127.0.0.2", 443).remote("127.0.0.1", 50002),
        tcpEntry(80, 7),
    };
    fixture.scan(entries);
    openPanelFor(443);
    // QPointer becomes null when its object is destroyed, which lets the last check prove that the
    // old content is gone and not merely hidden.
    QPointer<QQuickItem> first = entrance();

    // Another connection of the same process on the same port: updated in place.
    for (const PortEntryPtr& entry : fixture.controller->visibleEntries()) {
        if (entry != fixture.controller->selected() && entry->localPort == 443)
            fixture.controller->select(entry);
    }
    // There is no signal for "nothing happened", so a short pause gives an unwanted rebuild or
    // fade the time to show up.
    QTest::qWait(50);
    EXPECT_EQ(entrance(), first.data());
    // The same item could still have replayed its fade; a driver that remains at its end value
    // rules that out.
    EXPECT_EQ(entrance()->property("driver").toReal(), 1.0);
    // A refresh brings new entry objects for the same sockets, and that must not count as another
    // socket either.
    fixture.scan(rescanned(entries));
    QTest::qWait(50);
    EXPECT_EQ(entrance(), first.data());

    // Waiting for the new content to settle also gives the old one time to be deleted.
    openPanelFor(80);
    EXPECT_TRUE(first.isNull());
}

TEST_F(PanelView, SystemTextsArePlainText)
{
    // Both strings are valid markup. Qt's automatic text format would render them as bold and
    // italic and hide the tags, though they are just names reported by the system.
    fixture.scan({tcpEntry(80, 9).process("<b>x</b>").services({"<i>svc</i>"})});
    openPanelFor(80);
    QQuickItem* name = item("panelProcessName", panel());
    EXPECT_EQ(name->property("text").toString(), "<b>x</b>");
    EXPECT_EQ(name->property("textFormat").toInt(), 0);  // Text.PlainText
    // The table row shows the same names as the panel, so its texts need the same format.
    QQuickItem* row = settledRowAt(0);
    EXPECT_EQ(item("processName", row)->property("textFormat").toInt(), 0);
    EXPECT_EQ(item("servicesText", row)->property("textFormat").toInt(), 0);
    // A single service puts the field under the singular caption.
    EXPECT_EQ(fieldValue("Служба")->property("textFormat").toInt(), 0);
}

TEST_F(PanelView, ValuesCanBeSelectedAndCopiedFromTheContextMenu)
{
    fixture.scan({tcpEntry(3000, 14220).process("node", "/usr/local/bin/node")});
    openPanelFor(3000);
    // The pointer is used to the end of the test, which works because the selection never moves to
    // another socket.
    QQuickItem* path = fieldValue("Путь");
    ASSERT_NE(path, nullptr);
    EXPECT_TRUE(path->property("selectByMouse").toBool());
    // The process section may start below the fold (under a header with the
    // rights notice the panel is lower): the value is brought into view first.
    QQuickItem* scroller = item("detailsScroller", panel());
    ASSERT_NE(scroller, nullptr);
    // A QML function with untyped parameters is exposed with QVariant arguments, so the item has
    // to be wrapped in one for the call to match.
    QMetaObject::invokeMethod(scroller, "reveal", Q_ARG(QVariant, QVariant::fromValue<QObject*>(path)));
    // Scrolling may take several frames. The centre has to lie strictly inside the viewport before
    // the value is clicked.
    ASSERT_TRUE(waitFor([&] {
        const QPointF centre = path->mapToItem(scroller, QPointF(path->width() / 2, path->height() / 2));
        return centre.y() > 0 && centre.y() < scroller->height();
    }));
    // A click focuses the value for the copy command, without the keyboard's ring.
    click(path);
    EXPECT_TRUE(path->hasActiveFocus());
    EXPECT_FALSE(item("focusRing", path->parentItem())->isVisible());

    // The menu opens asynchronously, so its entry is waited for before it is clicked.
    click(path, Qt::RightButton);
    ASSERT_TRUE(waitFor([&] { return menuEntry("Выделить всё") != nullptr; }));
    click(menuEntry("Выделить всё"));
    EXPECT_EQ(path->property("selectedText").toString(), "/usr/local/bin/node");

    // Emptied so that the path found at the end can only have come from the menu's copy command.
    QGuiApplication::clipboard()->clear();
    // The first menu must be gone before the second right click; otherwise the wait for
    // "Копировать" could be satisfied by an entry of the menu that is closing.
    ASSERT_TRUE(waitFor([&] { return menuEntry("Выделить всё") == nullptr; }));
    // This click must leave the selected text alone, since the copy command takes what is
    // selected.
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
    // The selection is cleared at once, while the panel itself disappears later, hence the wait
    // that follows.
    EXPECT_EQ(fixture.controller->selected(), nullptr);
    EXPECT_TRUE(waitFor([&] { return panel() == nullptr; }));
}

namespace {

// The process map gives a start time for each running pid and is separate from the entries, so a
// test can remove a socket and still keep its process running.
ScanResult scanOf(PortEntryList entries, QHash<quint32, std::optional<quint64>> processes)
{
    ScanResult result;
    result.entries = std::move(entries);
    result.processes = std::move(processes);
    return result;
}

// The item's rectangle in the panel's coordinates.
QRectF inPanel(QQuickItem* item, QQuickItem* panel)
{
    return item->mapRectToItem(panel, QRectF(0, 0, item->width(), item->height()));
}

}  // namespace

TEST_F(PanelView, HeaderMarksASocketThatClosedThenItsProcess)
{
    // The start time matches the one in the process map below. Pid and start time together
    // identify the process.
    const PortEntryPtr server = tcpEntry(8080, 4321).process("server", "/opt/server").startTime(7000);
    const PortEntryPtr other = tcpEntry(22, 1).process("sshd").startTime(10);
    fixture.scanResult(scanOf({server, other}, {{4321, 7000}, {1, 10}}));
    openPanelFor(8080);
    QQuickItem* mark = item("presenceMark", panel());
    ASSERT_NE(mark, nullptr);
    EXPECT_FALSE(mark->isVisible());

    // The socket has left the entries, but pid 4321 is still listed with start time 7000: the
    // socket closed and the process lives. Its actions therefore remain enabled.
    fixture.scanResult(scanOf({rescanned(other)}, {{4321, 7000}, {1, 10}}));
    EXPECT_TRUE(waitFor([&] { return mark->isVisible(); }));
    EXPECT_EQ(mark->property("text").toString(), "Сокет закрыт");
    EXPECT_TRUE(item("terminateButton", panel())->property("actionEnabled").toBool());
    EXPECT_TRUE(item("revealButton", panel())->property("actionEnabled").toBool());

    // Now the pid is missing from the map as well, so the mark moves on from the socket to the
    // process, and both process actions lose their target.
    fixture.scanResult(scanOf({rescanned(other)}, {{1, 10}}));
    EXPECT_TRUE(waitFor([&] { return mark->property("text").toString() == "Процесс завершён"; }));
    EXPECT_EQ(mark->property("tone").value<QColor>().rgba(), 0xFFFC8181);
    EXPECT_FALSE(item("terminateButton", panel())->property("actionEnabled").toBool());
    EXPECT_FALSE(item("revealButton", panel())->property("actionEnabled").toBool());
    // Shown beside the pid, inside the header.
    EXPECT_TRUE(inPanel(item("panelHeader", panel()), panel()).contains(inPanel(mark, panel())));
}

TEST_F(PanelView, ActionsAndCloseStayInViewInALowWindow)
{
    // Built in a lambda so that the fields set directly on the builder's entry are in place before
    // build() turns it into the shared entry.
    const PortEntryPtr busy = [] {
        EntryBuilder b = tcpEntry(9000, 5150).tcp(TcpState::established).remote("127.0.0.1", 443)
                             .process("node", "/usr/local/bin/node").services({"a.service", "b.service"})
                             .cookie(90);
        // More than 600 characters on the command line, which together with the user, two services
        // and the chips makes the sections taller than the low window.
        b.entry.commandLine = QStringLiteral("node ") + QString(600, u'x');
        b.entry.user = QStringLiteral("anna");
        return b.build();
    }();
    PortEntryList entries{busy};
    // Ports 9001 to 9039 add 39 sockets to the one on 9000. That makes 40, as many chips as the
    // panel shows.
    for (quint16 port = 9001; port < 9040; ++port)
        entries.append(tcpEntry(port, 5150).process("node", "/usr/local/bin/node"));
    ScanResult result;
    result.entries = entries;
    result.elevated = true;
    fixture.scanResult(result);
    // A resize is only a request to the window system, so the height is confirmed below before
    // anything is measured.
    window->resize(window->width(), 600);
    openPanelFor(9000);
    ASSERT_TRUE(waitFor([&] { return window->height() == 600; }));

    QQuickItem* scroller = item("detailsScroller", panel());
    ASSERT_NE(scroller, nullptr);
    // Too much for the height: the sections scroll between header and actions.
    ASSERT_TRUE(waitFor([&] { return scroller->property("contentHeight").toReal() > scroller->height(); }));

    const QRectF panelArea(0, 0, panel()->width(), panel()->height());
    // Controls are looked up anew on each call. One that is missing or only partly inside the
    // panel counts as out of view.
    const auto allInView = [&] {
        for (const char* name : {"closeButton", "copyButton", "revealButton", "portHistoryButton",
                                 "processHistoryButton", "closeConnectionButton", "terminateButton"}) {
            QQuickItem* control = item(name, panel());
            if (!control || !panelArea.contains(inPanel(control, panel())))
                return false;
        }
        return true;
    };
    EXPECT_TRUE(allInView());
    // Paired up with short captions; the whole caption is the tooltip.
    QQuickItem* terminate = item("terminateButton", panel());
    EXPECT_EQ(item("actionLabel", terminate)->property("text").toString(), "Завершить");
    EXPECT_EQ(terminate->property("shownToolTip").toString(), "Завершить процесс");
    // Equal tops show that the two buttons share one row, which is what the short captions make
    // room for.
    EXPECT_EQ(inPanel(terminate, panel()).top(), inPanel(item("closeConnectionButton", panel()), panel()).top());
    QQuickItem* processHistory = item("processHistoryButton", panel());
    EXPECT_EQ(item("actionLabel", processHistory)->property("text").toString(), "Процесс");
    EXPECT_EQ(processHistory->property("shownToolTip").toString(), "История процесса");
    // Remembered before scrolling; the later comparison of the whole rectangle catches both a
    // shift and a change of size.
    const QRectF terminateBefore = inPanel(item("terminateButton", panel()), panel());

    // Scrolled to the end: the pinned parts do not move, and the last section
    // ends above the actions.
    scroller->setProperty("contentY", scroller->property("contentHeight").toReal() - scroller->height());
    // Gives the layout time to react to the new position, so a pinned button that wrongly moved
    // would be noticed.
    QTest::qWait(50);
    EXPECT_TRUE(allInView());
    EXPECT_EQ(inPanel(item("terminateButton", panel()), panel()), terminateBefore);
    EXPECT_LE(inPanel(scroller, panel()).bottom(), inPanel(item("actionBar", panel()), panel()).top());

    // The button works where it is pinned.
    QSignalSpy terminateAsked(selection(), SIGNAL(confirmationRequested()));
    click(item("terminateButton", panel()));
    EXPECT_EQ(terminateAsked.count(), 1);
    dismissConfirmation();
}

TEST_F(PanelView, TabReachesTheControlsAndEnterOrSpacePressesThem)
{
    // The path enables the reveal button, and UDP leaves the close-connection button disabled; the
    // tab order below depends on both.
    fixture.scan({udpEntry(5353, 812).process("mdns", "/usr/sbin/mdns")});
    openPanelFor(5353);
    QQuickItem* close = item("closeButton", panel());
    // The reason matters: focus rings are for the keyboard, and the focus has to look as if Tab
    // had brought it here.
    close->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(close->hasActiveFocus());

    // Forward through the values to the first action, each in view as it gets focus.
    QQuickItem* scroller = item("detailsScroller", panel());
    QList<QQuickItem*> reached;
    // The limit of 40 presses ends the loop if focus never arrives at the copy button; the
    // assertion after it then reports where focus is.
    for (int i = 0; i < 40 && window->activeFocusItem() != item("copyButton", panel()); ++i) {
        QTest::keyClick(window, Qt::Key_Tab);
        QQuickItem* focused = window->activeFocusItem();
        ASSERT_NE(focused, nullptr);
        reached.append(focused);
        if (focused->objectName() == "fieldValue") {
            // A value reached by Tab is selected whole, ready to be copied.
            EXPECT_EQ(focused->property("selectedText").toString(), focused->property("text").toString());
            EXPECT_TRUE(item("focusRing", focused->parentItem())->isVisible());
            // In the scroller's own coordinates the visible part runs from 0 to its height, so the
            // value must fit there completely, not just overlap it.
            const QRectF shown = focused->mapRectToItem(scroller, QRectF(0, 0, focused->width(), focused->height()));
            EXPECT_GE(shown.top(), 0);
            EXPECT_LE(shown.bottom(), scroller->height());
        }
    }
    QQuickItem* copy = item("copyButton", panel());
    ASSERT_EQ(window->activeFocusItem(), copy);
    EXPECT_TRUE(item("focusRing", copy)->isVisible());
    // Every shown value of both sections was a stop on the way.
    const auto values = std::count_if(reached.begin(), reached.end(),
                                      [](QQuickItem* i) { return i->objectName() == "fieldValue"; });
    // The number belongs to the fields shown for this UDP entry; adding or hiding a field changes
    // it. A focus chain that went round twice would give a larger count.
    EXPECT_EQ(values, 11);

    // Cleared first, so the text found afterwards must come from the Space press.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith("Протокол: UDP\n"));

    // The next stop is the enabled reveal button, then the two histories; the
    // disabled close-connection button (UDP) is passed over on the way to
    // terminate.
    QTest::keyClick(window, Qt::Key_Tab);
    EXPECT_EQ(window->activeFocusItem(), item("revealButton", panel()));
    QTest::keyClick(window, Qt::Key_Tab);
    EXPECT_EQ(window->activeFocusItem(), item("portHistoryButton", panel()));
    QTest::keyClick(window, Qt::Key_Tab);
    EXPECT_EQ(window->activeFocusItem(), item("processHistoryButton", panel()));
    QTest::keyClick(window, Qt::Key_Tab);
    EXPECT_EQ(window->activeFocusItem(), item("terminateButton", panel()));
    QSignalSpy terminateAsked(selection(), SIGNAL(confirmationRequested()));
    // Return here and Enter on the close button below are different key codes in Qt, the main key
    // and the keypad's, and both have to press a button.
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(terminateAsked.count(), 1);
    // The dialog must be closed before focus is moved by hand, or the next key would go to it.
    dismissConfirmation();

    // Back to the close button, and Enter closes the panel.
    close->forceActiveFocus(Qt::TabFocusReason);
    // Once focus has left the copy button its ring has to disappear too.
    EXPECT_TRUE(item("focusRing", copy) && !item("focusRing", copy)->isVisible());
    QTest::keyClick(window, Qt::Key_Enter);
    EXPECT_EQ(fixture.controller->selected(), nullptr);
}

TEST_F(PanelView, CloseConnectionIsAskedOnlyForAConnection)
{
    // As root; 5002 was read without its cookie (the /proc/net fallback).
    ScanResult result;
    result.elevated = true;
    // 5001 is IPv4 with a cookie, so it can be closed on either system. 5002 is IPv6 without a
    // cookie: Windows refuses it for the family, Linux for the missing cookie, so the button is
    // disabled on both.
    result.entries = {
        tcpEntry(5001, 7).tcp(TcpState::established).remote("10.0.0.2", 443).cookie(51),
        tcpEntry(5002, 7).tcp(TcpState::established).v6().local("::1", 5002).remote("::1", 443),
    };
    fixture.scanResult(result);
    // One spy serves both halves: its count is still 0 after the disabled button and reaches 1
    // with the enabled one.
    QSignalSpy closeAsked(selection(), SIGNAL(confirmationRequested()));
    openPanelFor(5002);
    QQuickItem* button = item("closeConnectionButton", panel());
    EXPECT_FALSE(button->property("actionEnabled").toBool());
    EXPECT_EQ(button->property("toolTip").toString(),
              buildHostSystem() == HostSystem::windows
                  ? QStringLiteral("Windows умеет разрывать только соединения IPv4")
                  : QStringLiteral("Сокеты прочитаны из /proc/net, где соединение не указать точно: "
                                   "разрыв мог бы задеть другой сокет с теми же адресами"));
    click(button);
    EXPECT_EQ(closeAsked.count(), 0);

    openPanelFor(5001);
    // Fetched again because another port means other panel content, and the earlier pointer
    // belonged to the content that was replaced.
    button = item("closeConnectionButton", panel());
    EXPECT_TRUE(button->property("actionEnabled").toBool());
    EXPECT_EQ(item("actionLabel", button)->property("text").toString(), "Разорвать соединение");
    click(button);
    EXPECT_EQ(closeAsked.count(), 1);
    EXPECT_EQ(selection()->property("confirmTitle").toString(), "Разорвать соединение?");
    dismissConfirmation();
}
