// The year entry window: its definition, and its two handlers on a real settings file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QLocale>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <optional>
#include <string>

#include "support/case_name.h"
#include "support/modal_box.h"
#include "window/layout.h"
#include "window/window_fixture.h"

namespace {

// Applies layout::scaled to a designed rectangle and hands the result back as a QRect, so that the
// tests can compare it directly with a widget's geometry().
QRect scaledRect(const layout::Rect& designed, int textHeight) {
    const layout::Rect r = layout::scaled(designed, textHeight);
    return {r.left, r.top, r.width, r.height};
}

TEST_F(WindowTest, FrameIsASizeableMainWindowWithOnlyACloseButton) {
    openWindow();
    EXPECT_EQ(form->windowType(), Qt::Window);
    const Qt::WindowFlags flags = form->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::WindowTitleHint);
    // Both hints are tested in one mask, so the check fails when either of the two buttons is
    // offered.
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(form->windowTitle(), QString::fromUtf8("Корекција на системското време"));
    EXPECT_EQ(form->windowState(), Qt::WindowNoState);
    // A window of fixed size would have its minimum and maximum equal to its width; a strict
    // inequality on each side shows that it can be made both narrower and wider.
    EXPECT_LT(form->minimumWidth(), form->width());
    EXPECT_GT(form->maximumWidth(), form->width());
}

TEST_F(WindowTest, LayoutIsScaledByTheMeasuredTextHeight) {
    openWindow();
    // The height is measured from the font the window really got, so the expected sizes follow
    // whatever font the machine supplies.
    const int h = QFontMetrics(form->font()).height();
    if (onWayland()) {
        // The compositor places the window; the designed size is its client size.
        EXPECT_EQ(form->size(), QSize(layout::scaled(280, h), layout::scaled(315, h)));
    } else {
        // frameGeometry() includes the title bar and borders, so here 280 by 315 is the outer
        // size. The position 200, 45 is not scaled.
        EXPECT_EQ(form->frameGeometry().topLeft(), QPoint(200, 45));
        EXPECT_EQ(form->frameGeometry().size(), QSize(layout::scaled(280, h), layout::scaled(315, h)));
    }

    struct Designed {
        const char* name;
        layout::Rect rect;
    };
    for (const Designed& d : {Designed{"SpinEdit1", {192, 224, 65, 21}}, Designed{"Memo1", {8, 24, 257, 193}},
                              Designed{"CloseBitBtn", {32, 256, 209, 25}}}) {
        EXPECT_EQ(control<QWidget>(d.name)->geometry(), scaledRect(d.rect, h)) << d.name;
    }
    // The labels keep their designed place and size themselves to their captions.
    for (const Designed& d : {Designed{"Label1", {16, 230, 148, 12}}, Designed{"Label2", {8, 8, 49, 12}}}) {
        // Only the left and top of these rows are compared. The designed width and height, such as
        // 148 by 12, play no part, because the real size depends on the font and is checked
        // against sizeHint().
        auto* label = control<QLabel>(d.name);
        EXPECT_EQ(label->pos(), scaledRect(d.rect, h).topLeft()) << d.name;
        EXPECT_EQ(label->size(), label->sizeHint()) << d.name;
    }
}

TEST_F(WindowTest, EveryControlShowsItsTextInTheWindowFont) {
    openWindow();
    // pixelSize() is -1 for a font set in points, so this also shows that the size was given in
    // pixels.
    EXPECT_EQ(form->font().pixelSize(), 11);
    for (const char* name : {"Label1", "Label2", "SpinEdit1", "Memo1", "CloseBitBtn"}) {
        EXPECT_EQ(control<QWidget>(name)->font(), form->font()) << name;
    }
}

TEST_F(WindowTest, TextsAreShownInCyrillicWithoutTheMacedonianFont) {
    openWindow();
    EXPECT_EQ(control<QLabel>("Label1")->text(), QString::fromUtf8("Внеси ја моментната година:"));
    EXPECT_EQ(control<QLabel>("Label2")->text(), QString::fromUtf8("Упатство"));
    EXPECT_EQ(button()->text(), QString::fromUtf8("Потврди ја Годината"));
    const QStringList lines = memo()->toPlainText().split('\n');
    // split() keeps empty parts, so the break after the 22nd line yields an empty 23rd entry at
    // index 22. The check is an ASSERT because the indexes below would run past the end of a
    // shorter list.
    ASSERT_EQ(lines.size(), 23);  // 22 lines, each ended by a line break
    EXPECT_EQ(lines[0], QString::fromUtf8("Некои 486-ки и постари компјутери не "));
    EXPECT_EQ(lines[1], QString::fromUtf8("можат да излезат на крај со годините од "));
    EXPECT_EQ(lines[3], QString::fromUtf8("стартување треба рачно да се корегира "));
    EXPECT_EQ(lines[9], QString::fromUtf8("што треба е еднаш годишно после Новата "));
    EXPECT_EQ(lines[11], QString::fromUtf8("понатаму автоматски ќе се корегира при "));
    EXPECT_EQ(lines[12], QString::fromUtf8("секое стартување на компјутерот се до "));
    EXPECT_EQ(lines[16], QString::fromUtf8("инсталација!"));
    EXPECT_EQ(lines[6], "");
    EXPECT_EQ(lines[22], "");
}

TEST_F(WindowTest, MemoIsReadOnlyWithAVerticalScrollBarAndWraps) {
    openWindow();
    QPlainTextEdit* text = memo();
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_EQ(text->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(text->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    const QString before = text->toPlainText();
    text->setFocus();
    // The digits and Delete are ordinary editing keys, so any of them getting through would make
    // the text differ from the copy taken before.
    QTest::keyClicks(text, "2012");
    QTest::keyClick(text, Qt::Key_Delete);
    EXPECT_EQ(text->toPlainText(), before);
}

TEST_F(WindowTest, TabGoesFromFieldToMemoToButtonAndAround) {
    openWindow();
    ASSERT_TRUE(field()->hasFocus());
    const char* expected[] = {"Memo1", "CloseBitBtn", "SpinEdit1"};
    for (const char* name : expected) {
        // Each Tab goes to whichever widget has the focus at that moment, so the loop walks on
        // from the field. The third one lands on SpinEdit1 again, from where Backtab must wrap
        // back to CloseBitBtn.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), name);
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "CloseBitBtn");
}

TEST_F(WindowTest, EnlargingTheWindowMovesNoControl) {
    openWindow();
    std::vector<QRect> before;
    for (QWidget* child : form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        before.push_back(child->geometry());
    form->resize(form->size() + QSize(200, 150));
    // Lets the pending resize work run first; a control that moved in answer to it would otherwise
    // be measured too early.
    QApplication::processEvents();
    // The two lists are paired by index, which relies on findChildren() returning the same
    // children in the same order both times.
    std::size_t i = 0;
    for (QWidget* child : form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        EXPECT_EQ(child->geometry(), before[i++]) << child->objectName().toStdString();
}

TEST_F(WindowTest, FirstStartShowsTheDefaultSelectedWithTheFocus) {
    openWindow();
    EXPECT_EQ(field()->text(), "2003");
    EXPECT_TRUE(field()->hasFocus());
    EXPECT_EQ(field()->selectedText(), "2003");
    EXPECT_EQ(listDirectory(dir()), "") << "opening the window wrote something";
}

TEST_F(WindowTest, FieldShowsTheStoredYear) {
    // All three spellings mean 2011: hexadecimal 7DB is 7*256 + 13*16 + 11. The field shows the
    // value in decimal, not the text found in the file.
    for (const char* stored : {"2011", "0x7DB", "$7DB"}) {
        writeFile(path("SysTime.ini"), std::string("[SystemTime]\nYear=") + stored + "\n");
        openWindow();
        EXPECT_EQ(field()->text(), "2011") << stored;
    }
}

TEST_F(WindowTest, ConfirmingStoresTheTypedYearAndCloses) {
    openWindow();
    // Nothing is cleared first: the opened window has the whole text selected, so the first digit
    // replaces 2003.
    QTest::keyClicks(field(), "2012");
    click(button());
    EXPECT_EQ(fileContent(path("SysTime.ini")), "[SystemTime]\nYear=2012\n");
    EXPECT_FALSE(form->isVisible());

    openWindow();
    EXPECT_EQ(field()->text(), "2012");
}

TEST_F(WindowTest, FocusedButtonIsPressedBySpaceAndByEnter) {
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
        // The file is put back to 1999 in each round. Otherwise the 2020 left by the round before
        // would hide a key that stored nothing.
        writeFile(path("SysTime.ini"), "[SystemTime]\nYear=1999\n");
        openWindow();
        QTest::keyClicks(field(), "2020");
        button()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button(), key);
        EXPECT_EQ(fileContent(path("SysTime.ini")), "[SystemTime]\nYear=2020\n") << key;
        EXPECT_FALSE(form->isVisible()) << key;
    }
}

// A confirmation whose field text does not convert: nothing stored, a beep, the window
// open with the whole text selected; typing a year then replaces it, and it is stored.
struct RefusedCase {
    const char* name;
    const char* stored;  // the stored year text, or nullptr for no file
    const char* pasted;  // pasted over the field, or nullptr
    const char* typed;   // typed after, or nullptr
    const char* shown;   // the field's text at the confirmation
};

// The rows differ in how the text gets there, yet none of it converts in the field. 0x7DB is
// understood in the settings file but not here. $80000000 is read from the file as -2147483648,
// and that shown text is then refused when the field converts it back.
const RefusedCase kRefusedCases[] = {
    {"emptied", nullptr, nullptr, "\b", ""},
    {"decimal_separator_typed", nullptr, nullptr, "2012.", "2012."},
    {"pasted_with_blanks", nullptr, " 2012 ", nullptr, " 2012 "},
    {"pasted_letters", nullptr, "abc", nullptr, "abc"},
    {"lone_sign", nullptr, nullptr, "-", "-"},
    {"pasted_0x", nullptr, "0x7DB", nullptr, "0x7DB"},
    {"stored_lowest_integer", "$80000000", nullptr, nullptr, "-2147483648"},
};

// GoogleTest finds this overload through the type's namespace and prints the case's name in
// messages instead of the raw bytes of the struct.
void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

class RefusedConfirmation : public WindowTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedConfirmation, StoresNothingBeepsAndSelectsTheText) {
    const RefusedCase& c = GetParam();
    // An empty optional means that no file exists, so the comparison after the refusal also shows
    // that none was created.
    const std::optional<std::string> before = c.stored ? std::optional(std::string("[SystemTime]\nYear=") +
                                                                       c.stored + "\n")
                                                       : std::nullopt;
    if (c.pasted && !clipboardWorks())
        GTEST_SKIP() << "no clipboard on this platform (a compositor without a seat)";
    if (before) writeFile(path("SysTime.ini"), *before);
    openWindow();
    if (c.pasted) {
        QGuiApplication::clipboard()->setText(c.pasted);
        QTest::keyClick(field(), Qt::Key_V, Qt::ControlModifier);
    }
    if (c.typed) {
        // The '.' in the table stands for the system locale's decimal separator. Where that is a
        // comma, "2012." is typed as "2012," and the expected text below is changed in the same
        // way.
        const QString typed = QString(c.typed).replace('.', QLocale::system().decimalPoint());
        // "\b" is a marker for the Backspace key; with the whole text selected, one press empties
        // the field.
        if (typed == "\b") QTest::keyClick(field(), Qt::Key_Backspace);
        else QTest::keyClicks(field(), typed);
    }
    ASSERT_EQ(field()->text(), QString(c.shown).replace('.', QLocale::system().decimalPoint()));

    // The spy is attached after the typing and counts the signal of the refusal, not a sound. It
    // stays attached, so the count still being 1 after the second click means that the retry was
    // not refused.
    QSignalSpy refusals(form.get(), &TForm1::confirmationRefused);
    click(button());
    EXPECT_EQ(refusals.count(), 1);
    EXPECT_EQ(fileContent(path("SysTime.ini")), before);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(field()->hasFocus());
    EXPECT_EQ(field()->selectedText(), field()->text());
    EXPECT_EQ(field()->value(), 0) << "stepping from it starts at 0";

    QTest::keyClicks(field(), "2012");
    click(button());
    EXPECT_EQ(refusals.count(), 1);
    EXPECT_EQ(fileContent(path("SysTime.ini")), "[SystemTime]\nYear=2012\n");
    EXPECT_FALSE(form->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedConfirmation, ::testing::ValuesIn(kRefusedCases), kByCaseName);

TEST_F(WindowTest, RefusedConfirmationFromTheKeyboardToo) {
    openWindow();
    // Delete removes the selected text as a whole, which leaves the field empty and so not
    // convertible.
    QTest::keyClick(field(), Qt::Key_Delete);
    QSignalSpy refusals(form.get(), &TForm1::confirmationRefused);
    button()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button(), Qt::Key_Space);
    EXPECT_EQ(refusals.count(), 1);
    EXPECT_EQ(listDirectory(dir()), "");
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(field()->hasFocus());
}

TEST_F(WindowTest, ConvertibleTextsAreStoredAsTheirValue) {
    if (!clipboardWorks()) GTEST_SKIP() << "no clipboard on this platform (a compositor without a seat)";
    // Leading blanks, a plus sign and the $ prefix all convert to 2012 ($7DC is 7*256 + 13*16 +
    // 12), while " 2012 " with its trailing blank is among the refused cases. A negative year is
    // stored as it is.
    for (const char* text : {"  2012", "+2012", "$7DC", "-1"}) {
        openWindow();
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(field(), Qt::Key_V, Qt::ControlModifier);
        QSignalSpy refusals(form.get(), &TForm1::confirmationRefused);
        click(button());
        EXPECT_EQ(refusals.count(), 0) << text;
        EXPECT_FALSE(form->isVisible()) << text;
        const std::int32_t value = std::string(text) == "-1" ? -1 : 2012;
        EXPECT_EQ(fileContent(path("SysTime.ini")), "[SystemTime]\nYear=" + std::to_string(value) + "\n")
            << text;
    }
}

TEST_F(WindowTest, ClosingOtherwiseStoresNothing) {
    writeFile(path("SysTime.ini"), "[SystemTime]\nYear=2011\n");
    openWindow();
    QTest::keyClicks(field(), "2040");
    EXPECT_TRUE(form->close());
    EXPECT_EQ(fileContent(path("SysTime.ini")), "[SystemTime]\nYear=2011\n");
    // The listing also shows that no second file was left beside the settings.
    EXPECT_EQ(listDirectory(dir()), "SysTime.ini");
}

TEST_F(WindowTest, FailedSaveShowsTheErrorBoxAndTheWindowStaysUsable) {
    openWindow();
    writeFile(path("not-a-directory"), "x");
    // The settings directory now lies on a regular file, so nothing can be created below it. This
    // comes after openWindow(), so the window opens normally and only the save meets the bad path.
    setenv("XDG_CONFIG_HOME", path("not-a-directory").c_str(), 1);
    QTest::keyClicks(field(), "2012");

    SeenBox seen;
    QString stepWhileOpen;
    // The answer must be set up before the click, because the click does not return until the box
    // is closed. The callback runs while the box is open.
    const NextBoxAnswer answer(seen, [&](QMessageBox*) {
        // The window takes no mouse input while the box is open.
        click(field()->upButton());
        stepWhileOpen = field()->text();
    });
    click(button());

    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.text, "Unable to write to SysTime.ini.");
    EXPECT_EQ(seen.caption, QCoreApplication::applicationName());
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_EQ(seen.buttonCount, 1);
    EXPECT_EQ(seen.owner, form.get());
    // Had the arrow button reacted behind the box, the text would be 2013.
    EXPECT_EQ(stepWhileOpen, "2012");

    // After OK the window is open, active and unchanged, and a retry can succeed.
    EXPECT_TRUE(form->isVisible());
    // The window system gives the activation back with a delay, so the test waits for it instead
    // of checking at once.
    EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
    EXPECT_EQ(field()->text(), "2012");
    EXPECT_EQ(fileContent(path("not-a-directory")), "x");
    setenv("XDG_CONFIG_HOME", dir().c_str(), 1);
    click(button());
    EXPECT_EQ(fileContent(path("SysTime.ini")), "[SystemTime]\nYear=2012\n");
    EXPECT_FALSE(form->isVisible());
}

}  // namespace
