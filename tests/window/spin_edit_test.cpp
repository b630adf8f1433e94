// The year field driven with real key and mouse events: what typing, pasting and
// stepping leave in it, the beep, the arrow buttons' repeat, focus and selection.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

#include <climits>

#include "support/case_name.h"
#include "window/window_fixture.h"

namespace {

// One action on the field: type text, press a key, press a key that types the given
// text with the given modifiers, paste text over everything, or an input method's text
// being composed or committed.
struct Action {
    // Type, Paste, Preedit and Commit use only the text; Key uses the key and its modifiers;
    // TypedKey uses all three.
    enum Kind { Type, Key, TypedKey, Paste, Preedit, Commit } kind;
    QString text;
    Qt::Key key = Qt::Key_unknown;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

Action type(const char* text) { return {Action::Type, QString::fromUtf8(text)}; }
Action key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    return {Action::Key, {}, key, modifiers};
}
// Gives the key and its text separately, so a row can state which character a modified key
// produces, as a keyboard layout would, for example the euro sign with the AltGr modifier.
Action typedKey(Qt::Key key, const char* text, Qt::KeyboardModifiers modifiers) {
    return {Action::TypedKey, QString::fromUtf8(text), key, modifiers};
}
Action paste(const char* text) { return {Action::Paste, QString::fromUtf8(text)}; }
Action preedit(const char* text) { return {Action::Preedit, QString::fromUtf8(text)}; }
Action commit(const char* text) { return {Action::Commit, QString::fromUtf8(text)}; }

struct FieldCase {
    const char* name;
    const char* stored;  // the stored year text, or nullptr for no file
    std::vector<Action> actions;
    const char* text;    // left in the field
    // Text that does not convert has the value 0, so "abc" and the empty text both expect 0 here.
    std::int32_t value;  // the field's value
    // Counted from the keyRefused signal, one for each refusal.
    int beeps;
    // nullptr leaves the selection unchecked, while "" demands that nothing is selected.
    const char* selected = nullptr;  // what is left selected, when it matters
};

// Typing is filtered by character, pasting is not: "2a0b1c2" leaves 2012 with three beeps, yet a
// pasted "abc" stays. Accepted characters need not convert, as "+-5" shows. Stepping starts from
// the value and writes decimal: $7DB goes up to 2012, and empty text goes down to -1. Up at
// 2147483647 does not wrap. Down stops at -2147483647, because the field cannot convert the next
// lower number. Composing removes the selected text, a refused commit brings it back, and
// composing that ends without a commit leaves the field empty.
const FieldCase kFieldCases[] = {
    {"typing_replaces_the_selection", nullptr, {type("2012")}, "2012", 2012, 0},
    {"letter_is_refused", nullptr, {type("a")}, "2003", 2003, 1},
    {"letters_between_digits", nullptr, {type("2a0b1c2")}, "2012", 2012, 3},
    {"blank_and_punctuation_refused", nullptr, {type(" x$/=")}, "2003", 2003, 5},
    {"enter_beeps_and_does_nothing", nullptr, {key(Qt::Key_Return), key(Qt::Key_Enter)}, "2003", 2003, 2},
    {"signs_are_accepted", nullptr, {type("+-5")}, "+-5", 0, 0},
    {"minus_sign", nullptr, {type("-42")}, "-42", -42, 0},
    {"up_and_down_keys", nullptr, {key(Qt::Key_Up), key(Qt::Key_Up), key(Qt::Key_Down)}, "2004", 2004, 0},
    {"backspace_empties",
     nullptr,
     {key(Qt::Key_End), key(Qt::Key_Backspace), key(Qt::Key_Backspace), key(Qt::Key_Backspace),
      key(Qt::Key_Backspace)},
     "",
     0,
     0},
    {"down_from_empty", nullptr, {key(Qt::Key_Delete), key(Qt::Key_Down)}, "-1", -1, 0},
    {"delete_and_cursor_keys",
     nullptr,
     {key(Qt::Key_Home), key(Qt::Key_Right), key(Qt::Key_Delete)},
     "203",
     203,
     0},
    {"pasted_text_is_not_filtered", nullptr, {paste("abc")}, "abc", 0, 0},
    {"up_from_unconvertible_text", nullptr, {paste("abc"), key(Qt::Key_Up)}, "1", 1, 0},
    {"pasted_hexadecimal", nullptr, {paste("$7DB"), key(Qt::Key_Up)}, "2012", 2012, 0},
    {"no_0x_rewrite_in_the_field", nullptr, {paste("0x7DB")}, "0x7DB", 0, 0},
    {"pasted_line_end_is_dropped", nullptr, {paste("2012\n")}, "2012", 2012, 0},
    {"pasted_lines_keep_the_first", nullptr, {paste("2012\r\n1999\n")}, "2012", 2012, 0},
    {"pasted_lone_carriage_return", nullptr, {paste("20\r12")}, "20", 20, 0},
    {"pasted_leading_line_break_empties", nullptr, {paste("\n2012")}, "", 0, 0},
    {"pasted_first_line_is_not_filtered", nullptr, {paste(" 2012a \n5")}, " 2012a ", 0, 0},
    {"cut_empties", nullptr, {key(Qt::Key_X, Qt::ControlModifier)}, "", 0, 0},
    {"up_at_the_highest_value", "2147483647", {key(Qt::Key_Up)}, "2147483647", INT_MAX, 0},
    {"down_stops_at_the_lowest_readable",
     "-2147483646",
     {key(Qt::Key_Down), key(Qt::Key_Down)},
     "-2147483647",
     -INT_MAX,
     0},
    // Judged by the character, whatever modifier typed it; the Ctrl shortcuts stay.
    {"alt_letter_dropped", nullptr, {typedKey(Qt::Key_Q, "q", Qt::AltModifier)}, "2003", 2003, 1, "2003"},
    {"super_letter_dropped", nullptr, {typedKey(Qt::Key_W, "w", Qt::MetaModifier)}, "2003", 2003, 1, "2003"},
    {"alt_shift_letter_dropped",
     nullptr,
     {typedKey(Qt::Key_Q, "Q", Qt::AltModifier | Qt::ShiftModifier)},
     "2003",
     2003,
     1},
    {"ctrl_alt_letter_dropped",
     nullptr,
     {typedKey(Qt::Key_E, "e", Qt::ControlModifier | Qt::AltModifier)},
     "2003",
     2003,
     1},
    {"alt_digit_is_a_digit", nullptr, {typedKey(Qt::Key_5, "5", Qt::AltModifier)}, "5", 5, 0},
    {"altgr_character_dropped",
     nullptr,
     {typedKey(Qt::Key_currency, "\u20ac", Qt::GroupSwitchModifier)},
     "2003",
     2003,
     1},
    {"keypad_digits",
     nullptr,
     {typedKey(Qt::Key_2, "2", Qt::KeypadModifier), typedKey(Qt::Key_0, "0", Qt::KeypadModifier)},
     "20",
     20,
     0},
    {"keypad_minus", nullptr, {typedKey(Qt::Key_Minus, "-", Qt::KeypadModifier), type("1")}, "-1", -1, 0},
    {"keypad_operator_dropped",
     nullptr,
     {typedKey(Qt::Key_Asterisk, "*", Qt::KeypadModifier)},
     "2003",
     2003,
     1},
    {"ctrl_z_undoes", nullptr, {type("5"), key(Qt::Key_Z, Qt::ControlModifier)}, "2003", 2003, 0},
    {"ctrl_a_selects_all",
     nullptr,
     {key(Qt::Key_End), key(Qt::Key_A, Qt::ControlModifier)},
     "2003",
     2003,
     0,
     "2003"},
    // A dead key or compose sequence, or an input method, commits its text.
    {"dead_key_letter_dropped", nullptr, {commit("\u00e9")}, "2003", 2003, 1, "2003"},
    {"committed_digits", nullptr, {commit("2012")}, "2012", 2012, 0},
    {"committed_digits_and_letter_dropped", nullptr, {commit("20a")}, "2003", 2003, 1, "2003"},
    {"committed_after_composing", nullptr, {preedit("\u00b4"), commit("7")}, "7", 7, 0},
    {"refused_commit_after_composing", nullptr, {preedit("n"), commit("\u00f1")}, "2003", 2003, 1, "2003"},
    {"refused_commit_at_the_caret",
     nullptr,
     {key(Qt::Key_End), key(Qt::Key_Left), preedit("e"), commit("\u00e9")},
     "2003",
     2003,
     1,
     ""},
    {"composing_ended_without_a_commit", nullptr, {preedit("n"), preedit("")}, "", 0, 0},
};

void PrintTo(const FieldCase& c, std::ostream* out) { *out << c.name; }

class FieldBehaviour : public WindowTest, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(FieldBehaviour, LeavesTheExpectedText) {
    const FieldCase& c = GetParam();
    // The file has to be there before the window opens, since that is when the field takes its
    // first text.
    if (c.stored) writeFile(path("SysTime.ini"), std::string("[SystemTime]\nYear=") + c.stored + "\n");
    openWindow();
    TSpinEdit* edit = field();
    QSignalSpy beeps(edit, &TSpinEdit::keyRefused);
    for (const Action& action : c.actions) {
        switch (action.kind) {
        // keyClicks() sends one key per character, so each refused character gives its own beep.
        case Action::Type: QTest::keyClicks(edit, action.text); break;
        case Action::Key: QTest::keyClick(edit, action.key, action.modifiers); break;
        case Action::TypedKey:
            QTest::sendKeyEvent(QTest::Click, edit, action.key, action.text, action.modifiers);
            break;
        case Action::Preedit: {
            // Sent straight to the field, so no input method has to be installed. An empty text
            // ends the composing without committing anything.
            QInputMethodEvent composing(action.text, {});
            QApplication::sendEvent(edit, &composing);
            break;
        }
        case Action::Commit: {
            // The event carries no composing text, so it ends any composing begun before it and
            // delivers the commit string in the same step.
            QInputMethodEvent committed;
            committed.setCommitString(action.text);
            QApplication::sendEvent(edit, &committed);
            break;
        }
        case Action::Paste:
            if (!clipboardWorks())
                GTEST_SKIP() << "no clipboard on this platform (a compositor without a seat)";
            QGuiApplication::clipboard()->setText(action.text);
            // Selects everything first, so that the paste replaces whatever the earlier actions
            // left.
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
            break;
        }
    }
    EXPECT_EQ(edit->text(), QString::fromUtf8(c.text));
    EXPECT_EQ(edit->value(), c.value);
    EXPECT_EQ(beeps.count(), c.beeps);
    if (c.selected) {
        EXPECT_EQ(edit->selectedText(), QString::fromUtf8(c.selected));
    }
    // Mainly for the Return and Enter rows: neither key may confirm or close the window from
    // within the field.
    EXPECT_TRUE(form->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Table, FieldBehaviour, ::testing::ValuesIn(kFieldCases), kByCaseName);

TEST_F(WindowTest, DecimalSeparatorOfTheLocaleIsAccepted) {
    openWindow();
    QSignalSpy beeps(field(), &TSpinEdit::keyRefused);
    // In a locale with a point this types "20.1". The separator is taken at run time, so the test
    // holds for a comma as well.
    QTest::keyClicks(field(), QString("20") + QLocale::system().decimalPoint() + "1");
    EXPECT_EQ(beeps.count(), 0);
    EXPECT_EQ(field()->value(), 0);  // accepted, but it does not convert
}

TEST_F(WindowTest, ArrowButtonsStepOnReleaseOverThem) {
    openWindow();
    // A click is a press and a release on the button and must give exactly one step.
    click(field()->upButton());
    EXPECT_EQ(field()->text(), "2004");
    click(field()->downButton());
    click(field()->downButton());
    EXPECT_EQ(field()->text(), "2002");

    // Pressed, then released elsewhere: no step.
    press(field()->upButton());
    EXPECT_EQ(field()->text(), "2002") << "a press alone stepped";
    // The point is in the window's coordinates and lies off the button, so the release that
    // follows counts as being elsewhere.
    moveTo({5, 5});
    releaseAt({5, 5});
    EXPECT_EQ(field()->text(), "2002");
}

TEST_F(WindowTest, HeldArrowButtonRepeatsAfter400AndThenEvery100Ms) {
    openWindow();
    // The repeat's timer never fires early; it may fire late on a busy machine.
    QElapsedTimer clock;
    // Started before the press, so the measured time can only be longer than the real hold, and
    // the lower limit of 400 ms below cannot fail through the measuring itself.
    clock.start();
    press(field()->upButton());
    QTest::qWait(300);
    EXPECT_EQ(field()->text(), "2003") << "repeated before 400 ms";
    ASSERT_TRUE(QTest::qWaitFor([&] { return field()->text() != "2003"; }, 2000));
    EXPECT_GE(clock.elapsed(), 400);
    // Exactly one step so far: the wait polls often enough to see 2004 before the next repeat is
    // due 100 ms later.
    EXPECT_EQ(field()->text(), "2004");

    // Then about ten steps a second.
    QTest::qWait(1000);
    const int repeats = field()->value() - 2004;
    // One second at 100 ms gives about ten steps. The upper limit leaves room for one more at the
    // edge of the wait, and the low one allows for timers that fire late on a busy machine.
    EXPECT_GE(repeats, 3);
    EXPECT_LE(repeats, 11);

    // The release over the button adds one more, and the repeat ends.
    const int before = field()->value();
    // The release counts as a normal click's step on top of the repeats: if the hold had reached
    // 2014, the field now shows 2015.
    release(field()->upButton());
    EXPECT_EQ(field()->value(), before + 1);
    // Longer than two repeat intervals, so a timer still running would show up as a changed value.
    QTest::qWait(250);
    EXPECT_EQ(field()->value(), before + 1) << "repeat went on after the release";
}

TEST_F(WindowTest, RepeatPausesWhileThePointerIsOffTheButton) {
    openWindow();
    press(field()->downButton());
    moveTo({5, 5});
    // Well past the 400 ms delay, so at least one step would have come had the pointer stayed on
    // the button.
    QTest::qWait(700);
    EXPECT_EQ(field()->text(), "2003");
    // Back on the button, it repeats again.
    moveTo(field()->downButton()->mapTo(form.get(), field()->downButton()->rect().center()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return field()->text() != "2003"; }, 1000));
    // Released off the button, this adds no step of its own. The text is read only afterwards and
    // must then stay the same.
    releaseAt({5, 5});
    const QString left = field()->text();
    QTest::qWait(250);
    EXPECT_EQ(field()->text(), left);
}

TEST_F(WindowTest, ArrowButtonGivesTheFocusToTheTextSelected) {
    openWindow();
    // Takes the focus away from the field, which has it when the window opens; otherwise the press
    // would have nothing to change.
    memo()->setFocus(Qt::TabFocusReason);
    ASSERT_FALSE(field()->hasFocus());
    press(field()->upButton());
    EXPECT_TRUE(field()->hasFocus());
    // Checked between press and release: the press alone moves the focus and selects the text, and
    // the step to 2004 comes with the release.
    EXPECT_EQ(field()->selectedText(), "2003");
    release(field()->upButton());
    EXPECT_EQ(field()->text(), "2004");
}

TEST_F(WindowTest, FocusSelectsAllButNotByALeftPressOnTheText) {
    openWindow();
    memo()->setFocus(Qt::TabFocusReason);
    // The field comes just before the memo in the tab order, so Backtab leads from the memo to it.
    QTest::keyClick(memo(), Qt::Key_Backtab);
    EXPECT_TRUE(field()->hasFocus());
    EXPECT_EQ(field()->selectedText(), "2003") << "focus by the keyboard";

    memo()->setFocus(Qt::TabFocusReason);
    const QPoint onText = field()->mapTo(form.get(), QPoint(8, field()->height() / 2));
    // The click goes to the window rather than to the field, so that Qt itself finds the widget
    // under the pointer and gives it the focus as it would for a real mouse.
    QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, onText);
    EXPECT_TRUE(field()->hasFocus());
    EXPECT_EQ(field()->selectedText(), "") << "focus by a left press on the text";

    memo()->setFocus(Qt::TabFocusReason);
    QTest::mouseClick(form->windowHandle(), Qt::RightButton, {}, onText);
    // The right click may open the context menu. Escape goes to that popup if there is one, and to
    // the field otherwise, so that no menu is left open for the steps below.
    QTest::keyClick(QApplication::activePopupWidget() ? QApplication::activePopupWidget() : field(),
                    Qt::Key_Escape);
    EXPECT_EQ(field()->selectedText(), "2003") << "focus by a right press";

    memo()->setFocus(Qt::TabFocusReason);
    // Passes the reason Qt uses when a window is activated again, without the test having to
    // switch windows.
    field()->setFocus(Qt::ActiveWindowFocusReason);
    EXPECT_EQ(field()->selectedText(), "2003") << "focus back to an activated window";
}

// The field's context menu, opened by a right click on its text after keys that place
// the caret or the selection, and one of its actions clicked.
struct MenuCase {
    const char* name;
    std::vector<Qt::Key> keys;  // with Shift held when shifted is set
    bool shifted;
    const char* action;     // the action's text, without its mnemonic and shortcut
    const char* text;       // left in the field
    const char* selected;   // left selected
    const char* clipboard;  // on the clipboard afterwards
};

// The clipboard holds "9" before each case. With the caret after "20", pasting gives 20903; with
// no keys pressed, the selection from opening is still there and the paste leaves just "9".
// Cutting "20" out of 2003 leaves 03 and puts 20 on the clipboard, while Delete leaves the
// clipboard at 9.
const MenuCase kMenuCases[] = {
    {"paste_at_the_caret", {Qt::Key_End}, false, "Paste", "20039", "", "9"},
    {"paste_between_digits", {Qt::Key_Home, Qt::Key_Right, Qt::Key_Right}, false, "Paste", "20903", "", "9"},
    {"paste_over_the_whole_selection", {}, false, "Paste", "9", "", "9"},
    {"cut_the_selected_part", {Qt::Key_Home, Qt::Key_Right, Qt::Key_Right}, true, "Cut", "03", "", "20"},
    {"copy_the_selected_part", {Qt::Key_End, Qt::Key_Left, Qt::Key_Left}, true, "Copy", "2003", "03", "03"},
    {"delete_the_selected_part", {Qt::Key_End, Qt::Key_Left}, true, "Delete", "200", "", "9"},
    {"select_all", {Qt::Key_End}, false, "Select All", "2003", "2003", "9"},
};

void PrintTo(const MenuCase& c, std::ostream* out) { *out << c.name; }

// The menu step shared by the context menu tests and the pasting tests. The ASSERTs in choose()
// end only that function; the calling test goes on to its own checks.
class MenuTest : public WindowTest {
protected:
    // Right-clicks the field's text and clicks the menu's action.
    void choose(const char* wanted) {
        const QPoint onText = field()->mapTo(form.get(), QPoint(8, field()->height() / 2));
        QTest::mouseClick(form->windowHandle(), Qt::RightButton, {}, onText);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr) << "no context menu";
        // The menu has to be on the screen before a click can be sent to its window.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        QAction* chosen = nullptr;
        // Menu texts carry a mnemonic and a shortcut. "&Paste\tCtrl+V" loses the '&' and
        // everything from the tab on, which leaves "Paste" to compare.
        for (QAction* action : menu->actions())
            if (action->text().remove('&').section('\t', 0, 0) == QLatin1String(wanted)) chosen = action;
        ASSERT_NE(chosen, nullptr) << wanted;
        ASSERT_TRUE(chosen->isEnabled()) << wanted;
        QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
        // The menu must be closed before the focus is checked.
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }, 5000));
        ASSERT_TRUE(field()->hasFocus());
    }
};

class ContextMenu : public MenuTest, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(ContextMenu, ActsAtTheCaretAndSelectionItOpenedOn) {
    const MenuCase& c = GetParam();
    if (!clipboardWorks()) GTEST_SKIP() << "no clipboard on this platform (a compositor without a seat)";
    openWindow();
    QGuiApplication::clipboard()->setText("9");
    // Home and End are sent without Shift even in the shifted rows, as they only set where the
    // selection starts. The arrow keys then extend it: Home and two shifted Rights select "20".
    for (Qt::Key k : c.keys)
        QTest::keyClick(
            field(), k,
            c.shifted && k != Qt::Key_End && k != Qt::Key_Home ? Qt::ShiftModifier : Qt::NoModifier);
    choose(c.action);
    EXPECT_EQ(field()->text(), QString::fromUtf8(c.text));
    EXPECT_EQ(field()->selectedText(), QString::fromUtf8(c.selected));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8(c.clipboard));
}

INSTANTIATE_TEST_SUITE_P(Table, ContextMenu, ::testing::ValuesIn(kMenuCases), kByCaseName);

// A plain TEST_F works on this parameterized fixture because neither the test nor choose() calls
// GetParam().
TEST_F(ContextMenu, UndoTakesBackTheLastEdit) {
    openWindow();
    QTest::keyClick(field(), Qt::Key_End);
    QTest::keyClicks(field(), "5");
    ASSERT_EQ(field()->text(), "20035");
    choose("Undo");
    EXPECT_EQ(field()->text(), "2003");
    EXPECT_TRUE(form->isVisible());
}

// Each way of pasting keeps the pasted text up to its first line break, at the caret; so
// does a screen reader's insertion of text.
enum class PasteWay { CtrlV, ShiftInsert, ContextMenu, Drop, ScreenReader };

struct PasteCase {
    const char* name;
    PasteWay way;
};

const PasteCase kPasteCases[] = {
    {"ctrl_v", PasteWay::CtrlV},
    {"shift_insert", PasteWay::ShiftInsert},
    {"context_menu", PasteWay::ContextMenu},
    {"drop", PasteWay::Drop},
    {"screen_reader", PasteWay::ScreenReader},
};

void PrintTo(const PasteCase& c, std::ostream* out) { *out << c.name; }

class Pasting : public MenuTest, public ::testing::WithParamInterface<PasteCase> {
protected:
    // The text goes to the clipboard for every way, but only the two shortcuts and the menu take
    // it from there; the drop and the screen reader's insertion are given it directly.
    void paste(const QString& text) {
        QGuiApplication::clipboard()->setText(text);
        switch (GetParam().way) {
        case PasteWay::CtrlV: QTest::keyClick(field(), Qt::Key_V, Qt::ControlModifier); break;
        case PasteWay::ShiftInsert: QTest::keyClick(field(), Qt::Key_Insert, Qt::ShiftModifier); break;
        case PasteWay::ContextMenu: choose("Paste"); break;
        case PasteWay::ScreenReader: {
            QAccessibleEditableTextInterface* editable =
                QAccessible::queryAccessibleInterface(field())->editableTextInterface();
            ASSERT_NE(editable, nullptr);
            // Inserts through the accessibility interface at the caret, without any key or
            // clipboard event.
            editable->insertText(field()->cursorPosition(), text);
            break;
        }
        case PasteWay::Drop: {
            // Dropped right of the text, left of the arrow buttons: after its last character.
            QMimeData data;
            data.setText(text);
            const QPoint atEnd(field()->width() - 20, field()->height() / 2);
            // A drag has to be accepted on entering before it can be dropped, so both events are
            // sent in that order. The data lives on the stack, which is enough because sendEvent()
            // returns only after the event is handled.
            QDragEnterEvent enter(atEnd, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(field(), &enter);
            ASSERT_TRUE(enter.isAccepted());
            QDropEvent drop(atEnd, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(field(), &drop);
            EXPECT_TRUE(drop.isAccepted());
            break;
        }
        }
    }
};

TEST_P(Pasting, KeepsTheFirstLineOfThePastedText) {
    if (!clipboardWorks()) GTEST_SKIP() << "no clipboard on this platform (a compositor without a seat)";
    openWindow();
    // "1\r2" keeps only the 1 and gives 201. "\n12" has nothing before its first break, so the 20
    // stays unchanged. "1a \n" keeps its letter and its blank, since pasted text is not filtered.
    const struct {
        const char* pasted;
        const char* text;  // left in the field, pasted after "20"
    } cases[] = {
        {"12\n", "2012"}, {"12\r\n1999\r\n", "2012"}, {"1\r2", "201"},
        {"\n12", "20"},   {"1a \n", "201a "},         {"12", "2012"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pasted);
        // The order matters: gaining the focus selects the whole text, so the selection is removed
        // after that and the caret is put at the end. With the 20 still selected, the paste would
        // replace it instead of adding to it.
        field()->setText("20");
        field()->setFocus(Qt::OtherFocusReason);
        field()->deselect();
        field()->end(false);
        paste(QString::fromUtf8(c.pasted));
        EXPECT_EQ(field()->text(), QString::fromUtf8(c.text));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Pasting, ::testing::ValuesIn(kPasteCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
