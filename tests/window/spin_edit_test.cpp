// The year field driven with real key and mouse events: what typing, pasting and
// stepping leave in it, the beep, the arrow buttons' repeat, focus and selection.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>

#include <climits>

#include "window/window_fixture.h"

namespace {

// One action on the field: type text, press a key, or paste text over everything.
struct Action {
    enum Kind { Type, Key, Paste } kind;
    QString text;
    Qt::Key key = Qt::Key_unknown;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

Action type(const char* text) { return {Action::Type, QString::fromUtf8(text)}; }
Action key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    return {Action::Key, {}, key, modifiers};
}
Action paste(const char* text) { return {Action::Paste, QString::fromUtf8(text)}; }

struct FieldCase {
    const char* name;
    const char* stored;  // the stored year text, or nullptr for no file
    std::vector<Action> actions;
    const char* text;    // left in the field
    std::int32_t value;  // the field's value
    int beeps;
};

const FieldCase kFieldCases[] = {
    {"typing_replaces_the_selection", nullptr, {type("2012")}, "2012", 2012, 0},
    {"letter_is_refused", nullptr, {type("a")}, "2003", 2003, 1},
    {"letters_between_digits", nullptr, {type("2a0b1c2")}, "2012", 2012, 3},
    {"blank_and_punctuation_refused", nullptr, {type(" x$/=")}, "2003", 2003, 5},
    {"enter_beeps_and_does_nothing", nullptr, {key(Qt::Key_Return), key(Qt::Key_Enter)}, "2003", 2003, 2},
    {"signs_are_accepted", nullptr, {type("+-5")}, "+-5", 0, 0},
    {"minus_sign", nullptr, {type("-42")}, "-42", -42, 0},
    {"up_and_down_keys", nullptr, {key(Qt::Key_Up), key(Qt::Key_Up), key(Qt::Key_Down)}, "2004", 2004, 0},
    {"backspace_empties", nullptr, {key(Qt::Key_End), key(Qt::Key_Backspace), key(Qt::Key_Backspace),
                                    key(Qt::Key_Backspace), key(Qt::Key_Backspace)}, "", 0, 0},
    {"down_from_empty", nullptr, {key(Qt::Key_Delete), key(Qt::Key_Down)}, "-1", -1, 0},
    {"delete_and_cursor_keys", nullptr, {key(Qt::Key_Home), key(Qt::Key_Right), key(Qt::Key_Delete)}, "203", 203, 0},
    {"pasted_text_is_not_filtered", nullptr, {paste("abc")}, "abc", 0, 0},
    {"up_from_unconvertible_text", nullptr, {paste("abc"), key(Qt::Key_Up)}, "1", 1, 0},
    {"pasted_hexadecimal", nullptr, {paste("$7DB"), key(Qt::Key_Up)}, "2012", 2012, 0},
    {"no_0x_rewrite_in_the_field", nullptr, {paste("0x7DB")}, "0x7DB", 0, 0},
    {"cut_empties", nullptr, {key(Qt::Key_X, Qt::ControlModifier)}, "", 0, 0},
    {"up_at_the_highest_value", "2147483647", {key(Qt::Key_Up)}, "2147483647", INT_MAX, 0},
    {"down_stops_at_the_lowest_readable", "-2147483646", {key(Qt::Key_Down), key(Qt::Key_Down)},
     "-2147483647", -INT_MAX, 0},
};

void PrintTo(const FieldCase& c, std::ostream* out) { *out << c.name; }

class FieldBehaviour : public WindowTest, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(FieldBehaviour, LeavesTheExpectedText) {
    const FieldCase& c = GetParam();
    if (c.stored) writeFile(path("SysTime.ini"), std::string("[SystemTime]\nYear=") + c.stored + "\n");
    openWindow();
    TSpinEdit* edit = field();
    QSignalSpy beeps(edit, &TSpinEdit::keyRefused);
    for (const Action& action : c.actions) {
        switch (action.kind) {
        case Action::Type: QTest::keyClicks(edit, action.text); break;
        case Action::Key: QTest::keyClick(edit, action.key, action.modifiers); break;
        case Action::Paste:
            if (!clipboardWorks()) GTEST_SKIP() << "no clipboard on this platform (a compositor without a seat)";
            QGuiApplication::clipboard()->setText(action.text);
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
            break;
        }
    }
    EXPECT_EQ(edit->text(), QString::fromUtf8(c.text));
    EXPECT_EQ(edit->value(), c.value);
    EXPECT_EQ(beeps.count(), c.beeps);
    EXPECT_TRUE(form->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Table, FieldBehaviour, ::testing::ValuesIn(kFieldCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowTest, DecimalSeparatorOfTheLocaleIsAccepted) {
    openWindow();
    QSignalSpy beeps(field(), &TSpinEdit::keyRefused);
    QTest::keyClicks(field(), QString("20") + QLocale::system().decimalPoint() + "1");
    EXPECT_EQ(beeps.count(), 0);
    EXPECT_EQ(field()->value(), 0);  // accepted, but it does not convert
}

TEST_F(WindowTest, ArrowButtonsStepOnReleaseOverThem) {
    openWindow();
    click(field()->upButton());
    EXPECT_EQ(field()->text(), "2004");
    click(field()->downButton());
    click(field()->downButton());
    EXPECT_EQ(field()->text(), "2002");

    // Pressed, then released elsewhere: no step.
    press(field()->upButton());
    EXPECT_EQ(field()->text(), "2002") << "a press alone stepped";
    moveTo({5, 5});
    releaseAt({5, 5});
    EXPECT_EQ(field()->text(), "2002");
}

TEST_F(WindowTest, HeldArrowButtonRepeatsAfter400AndThenEvery100Ms) {
    openWindow();
    QElapsedTimer clock;
    press(field()->upButton());
    clock.start();
    QTest::qWait(300);
    EXPECT_EQ(field()->text(), "2003") << "repeated before 400 ms";
    ASSERT_TRUE(QTest::qWaitFor([&] { return field()->text() != "2003"; }, 2000));
    EXPECT_GE(clock.elapsed(), 380);  // coarse timers may fire 5% early
    EXPECT_EQ(field()->text(), "2004");

    // Then about ten steps a second.
    QTest::qWait(1000);
    const int repeats = field()->value() - 2004;
    EXPECT_GE(repeats, 3);
    EXPECT_LE(repeats, 11);

    // The release over the button adds one more, and the repeat ends.
    const int before = field()->value();
    release(field()->upButton());
    EXPECT_EQ(field()->value(), before + 1);
    QTest::qWait(250);
    EXPECT_EQ(field()->value(), before + 1) << "repeat went on after the release";
}

TEST_F(WindowTest, RepeatPausesWhileThePointerIsOffTheButton) {
    openWindow();
    press(field()->downButton());
    moveTo({5, 5});
    QTest::qWait(700);
    EXPECT_EQ(field()->text(), "2003");
    // Back on the button, it repeats again.
    moveTo(field()->downButton()->mapTo(form.get(), field()->downButton()->rect().center()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return field()->text() != "2003"; }, 1000));
    releaseAt({5, 5});
    const QString left = field()->text();
    QTest::qWait(250);
    EXPECT_EQ(field()->text(), left);
}

TEST_F(WindowTest, ArrowButtonGivesTheFocusToTheTextSelected) {
    openWindow();
    memo()->setFocus(Qt::TabFocusReason);
    ASSERT_FALSE(field()->hasFocus());
    press(field()->upButton());
    EXPECT_TRUE(field()->hasFocus());
    EXPECT_EQ(field()->selectedText(), "2003");
    release(field()->upButton());
    EXPECT_EQ(field()->text(), "2004");
}

TEST_F(WindowTest, FocusSelectsAllButNotByALeftPressOnTheText) {
    openWindow();
    memo()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(memo(), Qt::Key_Backtab);
    EXPECT_TRUE(field()->hasFocus());
    EXPECT_EQ(field()->selectedText(), "2003") << "focus by the keyboard";

    memo()->setFocus(Qt::TabFocusReason);
    const QPoint onText = field()->mapTo(form.get(), QPoint(8, field()->height() / 2));
    QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, onText);
    EXPECT_TRUE(field()->hasFocus());
    EXPECT_EQ(field()->selectedText(), "") << "focus by a left press on the text";

    memo()->setFocus(Qt::TabFocusReason);
    QTest::mouseClick(form->windowHandle(), Qt::RightButton, {}, onText);
    QTest::keyClick(QApplication::activePopupWidget() ? QApplication::activePopupWidget() : field(), Qt::Key_Escape);
    EXPECT_EQ(field()->selectedText(), "2003") << "focus by a right press";

    memo()->setFocus(Qt::TabFocusReason);
    field()->setFocus(Qt::ActiveWindowFocusReason);
    EXPECT_EQ(field()->selectedText(), "2003") << "focus back to an activated window";
}

}  // namespace
