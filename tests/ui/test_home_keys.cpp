// SPDX-License-Identifier: MIT
// The window's keys, pressed on the real window: the Tab order and its focus
// ring, the controls pressed from the keyboard, the global keys, and the
// confirmations driven by Enter and Escape.

#include <QClipboard>
#include <QGuiApplication>

#include "details_panel/details_text.h"
#include "home_page/home_texts.h"
#include "home_window.h"

using namespace Qt::StringLiterals;

namespace tavrel::test {
namespace {

// Both nginx sockets carry this value, and the terminate test expects it back unchanged. It is
// above 2^53, about 9 × 10^15, and a double would round its last digits, so a trip through a
// JavaScript number would make that test fail.
constexpr quint64 NginxStart = 133'000'000'000'000'123;

// nginx listening and with one connection, and a system socket.
PortEntryList sockets()
{
    // The tests select rows by index and rely on this order: 0 is the listener, 1 the connection,
    // 2 the UDP socket of pid 4.
    return {tcpEntry(80, 321).process(u"nginx"_s).startTime(NginxStart),
            tcpEntry(80, 321).process(u"nginx"_s).tcp(TcpState::established).remote(u"127.0.0.1"_s, 51000)
                .startTime(NginxStart).cookie(4001),
            udpEntry(137, 4).process(u"System"_s)};
}

// Starts each test with an active window, one finished scan and nothing selected. Keys go through
// the real window, while results are read from the controller and from the fake scanner's records.
class HomeKeysTest : public HomeWindowTest {
protected:
    void SetUp() override
    {
        HomeWindowTest::SetUp();
        // Shortcuts reach only the active window, so it is activated before any key is sent.
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        // This finishes the first scan. Counts of fake->scans in the tests therefore start at 1,
        // and the first refresh makes it 2.
        landScan(sockets());
        // The header and the filter bar take no keys during their entrance.
        ASSERT_TRUE(waitShown(item(u"intervalSelector"_s)));
    }

    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(window, Qt::Key(key), modifiers);
    }

    // Empty both when nothing has the focus and when the focused item has no object name.
    QString focused() const
    {
        QQuickItem* focus = window->activeFocusItem();
        return focus ? focus->objectName() : QString();
    }

    // The ring of the item that has the keyboard, shown.
    bool ringShown() const
    {
        QQuickItem* focus = window->activeFocusItem();
        if (!focus)
            return false;
        // Looks at direct children only, so a control must hold its ring as an immediate child to
        // be found.
        for (QQuickItem* child : focus->childItems()) {
            if (child->objectName() == u"focusRing" && child->isVisible())
                return true;
        }
        return false;
    }

    QObject* dialog() const { return item(u"homePage"_s)->findChild<QObject*>(u"confirmDialog"_s); }
    // What the row menu's and the panel's buttons call on the page's Selection.
    bool request(const char* action) const
    {
        // False covers three cases alike: no Selection, a call that could not be made, and an
        // action that was refused.
        QObject* selection = item(u"homePage"_s)->findChild<QObject*>(u"selection"_s);
        bool asked = false;
        return selection && QMetaObject::invokeMethod(selection, action, Q_RETURN_ARG(bool, asked)) && asked;
    }
    // Shown, where one was made at all: the page makes it on the first question.
    bool dialogShown() const
    {
        QObject* made = dialog();
        return made && made->property("visible").toBool();
    }
    bool dialogOpen() const
    {
        // The dialog is looked up again on each turn, because the page may make it only during the
        // wait.
        return QTest::qWaitFor([this] { return dialog() && dialog()->property("opened").toBool(); });
    }
    bool dialogClosed() const
    {
        // Also true at once when no dialog was ever made.
        return QTest::qWaitFor([this] { return !dialogShown(); });
    }

    void selectRow(int index)
    {
        // Selects through the controller, not by a click, so the selection itself sends no mouse
        // event. The index must be within the visible entries.
        controller->select(controller->visibleEntries().at(index));
        // A failed ASSERT here leaves only this helper; the calling test goes on.
        ASSERT_TRUE(waitFor([this] { return item(u"detailsPanel"_s) != nullptr; }));
    }

    bool toastSays(const QString& expected)
    {
        // The text alone is not enough, since it could remain from an earlier toast that is no
        // longer showing.
        return waitFor([&] {
            return item(u"toasts"_s)->property("showing").toBool() && text(u"toastText"_s) == expected;
        });
    }
};

TEST_F(HomeKeysTest, TabReachesEveryControlInOrderWithAFocusRing)
{
    // The order below includes the clear button and the process chip, which need a query and a
    // process filter to act on. "ng" keeps nginx in the list.
    controller->setProcessFilter(321, u"nginx"_s);
    controller->setQuery(u"ng"_s);
    const QStringList order{u"historyButton"_s, u"exportButton"_s, u"refreshButton"_s, u"exitButton"_s,
                            u"searchField"_s, u"clearSearchButton"_s, u"chipTcp"_s,
                            u"chipUdp"_s, u"chipIpV4"_s, u"chipIpV6"_s,
                            u"chipListening"_s, u"processFilterChip"_s, u"intervalSelector"_s};
    QStringList forward;
    for (qsizetype i = 0; i < order.size(); ++i) {
        key(Qt::Key_Tab);
        forward.append(focused());
        EXPECT_TRUE(ringShown()) << focused().toStdString();
    }
    EXPECT_EQ(forward, order);

    // Walks back from the last control, so the first step already lands on the one before it: 13
    // controls give 12 steps. Prepending restores the forward order, and the last control is left
    // out of the comparison.
    QStringList backward;
    for (qsizetype i = 1; i < order.size(); ++i) {
        key(Qt::Key_Backtab, Qt::ShiftModifier);
        backward.prepend(focused());
    }
    EXPECT_EQ(backward, order.mid(0, order.size() - 1));
}

TEST_F(HomeKeysTest, ControlsArePressedFromTheKeyboard)
{
    // Tab to the TCP chip: Space and Enter toggle it.
    while (focused() != u"chipTcp")
        key(Qt::Key_Tab);
    // The chip starts switched on, so Space turns it off and Enter turns it on again.
    key(Qt::Key_Space);
    EXPECT_FALSE(controller->showTcp());
    key(Qt::Key_Return);
    EXPECT_TRUE(controller->showTcp());

    // The interval selector: ← and → choose the neighbouring period.
    item(u"intervalSelector"_s)->forceActiveFocus(Qt::TabFocusReason);
    key(Qt::Key_Right);
    EXPECT_EQ(controller->autoRefreshSeconds(), 2);
    // From 2 the presses lead to 5 and 15, and the third has nowhere to go. The step back to 5
    // shows that the extra press was not counted.
    key(Qt::Key_Right);
    key(Qt::Key_Right);
    key(Qt::Key_Right);
    EXPECT_EQ(controller->autoRefreshSeconds(), 15) << "the last choice stays";
    key(Qt::Key_Left);
    EXPECT_EQ(controller->autoRefreshSeconds(), 5);

    // "Обновить" with Enter, not while a scan runs.
    item(u"refreshButton"_s)->forceActiveFocus(Qt::TabFocusReason);
    // This starts the second scan, which is never finished here, so the Space that follows finds a
    // scan running and must add none.
    key(Qt::Key_Enter);
    EXPECT_EQ(fake->scans.size(), 2);
    key(Qt::Key_Space);
    EXPECT_EQ(fake->scans.size(), 2);
}

TEST_F(HomeKeysTest, SearchKeys)
{
    QQuickItem* field = item(u"searchField"_s);
    for (const auto& [keyCode, modifiers] : {std::pair{int(Qt::Key_F), Qt::ControlModifier},
                                             std::pair{int(Qt::Key_Slash), Qt::NoModifier}}) {
        // The focus is moved away before each shortcut; otherwise the second one would pass merely
        // because the first had left the field focused.
        item(u"chipTcp"_s)->forceActiveFocus();
        key(keyCode, modifiers);
        EXPECT_TRUE(field->hasActiveFocus()) << keyCode;
        EXPECT_TRUE(ringShown());
    }

    // In the field "/" is text, like any other character.
    key(Qt::Key_N);
    key(Qt::Key_Slash);
    EXPECT_EQ(controller->query(), u"n/"_s);

    // Escape empties the field first, and then leaves it.
    key(Qt::Key_Escape);
    EXPECT_EQ(field->property("text").toString(), QString());
    EXPECT_EQ(controller->query(), QString());
    EXPECT_TRUE(field->hasActiveFocus());
    key(Qt::Key_Escape);
    EXPECT_FALSE(field->hasActiveFocus());
}

TEST_F(HomeKeysTest, RefreshKeysStartAScanOnlyWhileIdle)
{
    // The scan from SetUp has finished, so F5 may start the second. Ctrl+R during it is dropped,
    // not queued: after the scan lands it takes another press to reach three.
    key(Qt::Key_F5);
    EXPECT_EQ(fake->scans.size(), 2);
    key(Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(fake->scans.size(), 2) << "dropped while the first one runs";
    landScan(sockets());
    key(Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(fake->scans.size(), 3);
}

TEST_F(HomeKeysTest, CtrlCCopiesTheSelectedSocketsSummary)
{
    // A known text is put in first, so that a copy made without a selection would be noticed.
    QGuiApplication::clipboard()->setText(u"before"_s);
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"before"_s) << "nothing is selected";

    selectRow(1);
    key(Qt::Key_C, Qt::ControlModifier);
    // Compared with the program's own summary of the selected socket: the test fixes what is
    // copied, not how it is worded.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), summaryText(*controller->selected()));
    EXPECT_TRUE(toastSays(u"Сведения скопированы в буфер обмена"_s));
}

TEST_F(HomeKeysTest, EscapeInTheSearchFieldEmptiesItThenClosesThePanel)
{
    selectRow(0);
    QQuickItem* field = item(u"searchField"_s);
    // The slash only moves the focus and is not typed, which is why the query below is "n" and not
    // "/n".
    key(Qt::Key_Slash);
    key(Qt::Key_N);
    ASSERT_EQ(controller->query(), u"n"_s);
    key(Qt::Key_Escape);
    EXPECT_EQ(controller->query(), QString());
    EXPECT_TRUE(controller->hasSelection()) << "the first Escape only empties the field";
    EXPECT_TRUE(field->hasActiveFocus());
    key(Qt::Key_Escape);
    EXPECT_FALSE(controller->hasSelection());
    EXPECT_TRUE(field->hasActiveFocus()) << "closing the panel keeps the field";
    key(Qt::Key_Escape);
    EXPECT_FALSE(field->hasActiveFocus());

    // Outside the field Escape closes the panel at once.
    selectRow(1);
    item(u"chipTcp"_s)->forceActiveFocus(Qt::TabFocusReason);
    key(Qt::Key_Escape);
    EXPECT_FALSE(controller->hasSelection());
}

// Asks three times: Enter on the first focused button and Escape both end nothing, and only Tab
// followed by Enter ends the process.
TEST_F(HomeKeysTest, DeleteAsksAndEnterPressesTheFocusedButton)
{
    selectRow(0);
    key(Qt::Key_Delete);
    ASSERT_TRUE(dialogOpen());
    EXPECT_EQ(focused(), u"dialogCancel"_s) << "the safe answer has the keyboard first";
    EXPECT_TRUE(ringShown());
    // Keys of the window do not reach behind the dialog.
    key(Qt::Key_F5);
    // Still the one scan from SetUp: F5 did not get past the dialog.
    EXPECT_EQ(fake->scans.size(), 1);
    key(Qt::Key_Return);
    ASSERT_TRUE(dialogClosed());
    EXPECT_TRUE(fake->killedPids.isEmpty());

    key(Qt::Key_Delete);
    ASSERT_TRUE(dialogOpen());
    key(Qt::Key_Escape);
    ASSERT_TRUE(dialogClosed());
    EXPECT_TRUE(fake->killedPids.isEmpty());
    EXPECT_TRUE(controller->hasSelection()) << "Escape closed the dialog, not the panel";

    key(Qt::Key_Delete);
    ASSERT_TRUE(dialogOpen());
    key(Qt::Key_Tab);
    EXPECT_EQ(focused(), u"dialogConfirm"_s);
    key(Qt::Key_Enter);
    ASSERT_TRUE(dialogClosed());
    EXPECT_EQ(fake->killedPids, QList<qint64>{321});
    // The start time travels with the pid, because a system may give the same pid to a later
    // process.
    EXPECT_EQ(fake->killedStartTimes, QList<std::optional<quint64>>{NginxStart});
}

TEST_F(HomeKeysTest, DeleteDoesNothingWhereTerminateIsDisabled)
{
    selectRow(2);  // pid 4
    key(Qt::Key_Delete);
    // The action is also called directly, so the refusal is shown to lie in the action and not
    // only in the key.
    EXPECT_FALSE(request("requestTerminate"));
    // An absence cannot be waited for, so a dialog gets a short time in which it could appear.
    QTest::qWait(100);
    EXPECT_FALSE(dialogShown());

    // Delete in the search field deletes text.
    selectRow(0);
    item(u"searchField"_s)->forceActiveFocus();
    key(Qt::Key_A);
    // Puts the cursor before the letter, so that Delete has something to remove. Row 0 could be
    // terminated, so it is the focus in the field that keeps the dialog away.
    key(Qt::Key_Left);
    key(Qt::Key_Delete);
    EXPECT_EQ(controller->query(), QString());
    QTest::qWait(100);
    EXPECT_FALSE(dialogShown());
}

// A selected process and a focused chip both give Delete something to act on; the chip must win.
TEST_F(HomeKeysTest, DeleteOnTheProcessChipRemovesItAndEndsNothing)
{
    selectRow(0);
    controller->setProcessFilter(321, u"nginx"_s);
    QQuickItem* chip = item(u"processFilterChip"_s);
    ASSERT_TRUE(waitShown(chip));
    EXPECT_EQ(text(u"processChipText"_s), u"nginx (PID 321)"_s);
    chip->forceActiveFocus(Qt::TabFocusReason);
    key(Qt::Key_Delete);
    EXPECT_FALSE(controller->hasProcessFilter());
    QTest::qWait(100);
    EXPECT_FALSE(dialogShown());
}

class CloseConnectionWindowTest : public HomeKeysTest {
protected:
    // Closing takes root on Linux: the scans here are made with it.
    void SetUp() override
    {
        HomeKeysTest::SetUp();
        // The base SetUp has already finished its scan, so a new one is started for landScan to
        // complete, this time with the flag for root.
        controller->refresh();
        landScan(sockets(), true);
    }

    bool askToClose() { return request("requestCloseConnection"); }
};

TEST_F(CloseConnectionWindowTest, OnlyAConnectionIsAskedFor)
{
    // The connection, row 1, is left out; the next test shows that it can be asked for.
    for (const int row : {0, 2}) {  // a listener, a UDP socket
        selectRow(row);
        EXPECT_FALSE(askToClose()) << row;
    }
    controller->clearSelection();
    EXPECT_FALSE(askToClose());
    QTest::qWait(100);
    EXPECT_FALSE(dialogShown());
}

TEST_F(CloseConnectionWindowTest, ConfirmedAndClosedOrRefused)
{
    // The successful outcome comes last, and it alone is followed by a new scan. Both refusals
    // must show their toast without one.
    const struct {
        CloseOutcome outcome;
        QString text;
    } cases[] = {
        {CloseOutcome::accessDenied, closeOutcomeText(CloseOutcome::accessDenied)},
        {CloseOutcome::notFound, u"Не удалось разорвать соединение: соединение уже закрыто."_s},
        {CloseOutcome::closed, u"Соединение разорвано"_s},
    };
    for (const auto& c : cases) {
        selectRow(1);
        ASSERT_TRUE(askToClose());
        ASSERT_TRUE(dialogOpen());
        EXPECT_EQ(text(u"confirmTitle"_s), u"Разорвать соединение?"_s);
        EXPECT_EQ(text(u"confirmText"_s),
                  u"Соединение 127.0.0.1:80 → 127.0.0.1:51000 процесса nginx (PID 321) будет разорвано.\n"
                  u"Сам процесс продолжит работу."_s);
        EXPECT_EQ(text(u"dialogConfirm"_s), u"Разорвать"_s);
        // "Отмена" has the focus first, so one Tab is needed to reach the confirming button.
        key(Qt::Key_Tab);
        key(Qt::Key_Return);
        ASSERT_TRUE(dialogClosed());
        // The fake holds the request until completeClose gives it an outcome, so the test can look
        // at what was asked before any result exists.
        ASSERT_EQ(fake->pendingCloses(), 1);
        // The records add up over the rounds, so the last one belongs to this round.
        EXPECT_EQ(fake->closedEntries.last(), controller->visibleEntries().at(1));
        ASSERT_TRUE(fake->completeClose(c.outcome));
        if (c.outcome == CloseOutcome::closed) {
            // The outcome waits for the refresh that follows.
            ASSERT_TRUE(waitFor([this] { return fake->pendingScans() == 1; }));
            landScan(sockets(), true);
        }
        EXPECT_TRUE(toastSays(c.text)) << text(u"toastText"_s).toStdString();
    }
}

TEST_F(CloseConnectionWindowTest, CancelledClosesNothing)
{
    selectRow(1);
    ASSERT_TRUE(askToClose());
    ASSERT_TRUE(dialogOpen());
    key(Qt::Key_Escape);
    ASSERT_TRUE(dialogClosed());
    // Asked again; "Отмена" closes nothing either.
    ASSERT_TRUE(askToClose());
    ASSERT_TRUE(dialogOpen());
    // No Tab before it: Enter presses "Отмена", which has the focus when the dialog opens.
    key(Qt::Key_Return);
    ASSERT_TRUE(dialogClosed());
    QTest::qWait(100);
    EXPECT_TRUE(fake->closedEntries.isEmpty());
}

}  // namespace
}  // namespace tavrel::test
