// The year entry window: its definition, and its two handlers on a real settings file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QScrollBar>
#include <QTest>

#include "support/modal_box.h"
#include "window/window_fixture.h"

namespace {

int scaledBy(int designed, int textHeight) {
    return (designed * textHeight + 6) / 12;  // rounded, as the layout scales
}

TEST_F(WindowTest, FrameIsASizeableToolWindowWithOnlyACloseButton) {
    openWindow();
    EXPECT_EQ(form->windowType(), Qt::Tool);
    const Qt::WindowFlags flags = form->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::WindowTitleHint);
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(form->windowTitle(), QString::fromUtf8("Корекција на системското време"));
    EXPECT_EQ(form->windowState(), Qt::WindowNoState);
    EXPECT_LT(form->minimumWidth(), form->width());
    EXPECT_GT(form->maximumWidth(), form->width());
}

TEST_F(WindowTest, LayoutIsScaledByTheMeasuredTextHeight) {
    openWindow();
    const int h = QFontMetrics(form->font()).height();
    if (onWayland()) {
        // The compositor places the window; the designed size is its client size.
        EXPECT_EQ(form->size(), QSize(scaledBy(280, h), scaledBy(315, h)));
    } else {
        EXPECT_EQ(form->frameGeometry().topLeft(), QPoint(200, 45));
        EXPECT_EQ(form->frameGeometry().size(), QSize(scaledBy(280, h), scaledBy(315, h)));
    }

    struct Designed {
        const char* name;
        QRect rect;
    };
    for (const Designed& d : {Designed{"SpinEdit1", {192, 224, 65, 21}},
                              Designed{"Memo1", {8, 24, 257, 193}},
                              Designed{"CloseBitBtn", {32, 256, 209, 25}}}) {
        const QRect expected(scaledBy(d.rect.x(), h), scaledBy(d.rect.y(), h),
                             scaledBy(d.rect.width(), h), scaledBy(d.rect.height(), h));
        EXPECT_EQ(control<QWidget>(d.name)->geometry(), expected) << d.name;
    }
    // The labels keep their designed place and size themselves to their captions.
    for (const Designed& d : {Designed{"Label1", {16, 230, 148, 12}}, Designed{"Label2", {8, 8, 49, 12}}}) {
        auto* label = control<QLabel>(d.name);
        EXPECT_EQ(label->pos(), QPoint(scaledBy(d.rect.x(), h), scaledBy(d.rect.y(), h))) << d.name;
        EXPECT_EQ(label->size(), label->sizeHint()) << d.name;
    }
}

TEST_F(WindowTest, EveryControlShowsItsTextInTheWindowFont) {
    openWindow();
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
    ASSERT_EQ(lines.size(), 23);  // 22 lines, each ended by a line break
    EXPECT_EQ(lines[0], QString::fromUtf8("Некои 486-ки и постари компјутери не "));
    EXPECT_EQ(lines[1], QString::fromUtf8("можат да излезат на крај со годините од "));
    EXPECT_EQ(lines[3], QString::fromUtf8("стартување треба рачно да се корегира "));
    EXPECT_EQ(lines[9], QString::fromUtf8("што треба е еднаш годишно после Новата "));
    EXPECT_EQ(lines[11], QString::fromUtf8("понатаму автоматски ќе се корегира при "));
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
    QTest::keyClicks(text, "2012");
    QTest::keyClick(text, Qt::Key_Delete);
    EXPECT_EQ(text->toPlainText(), before);
}

TEST_F(WindowTest, TabGoesFromFieldToMemoToButtonAndAround) {
    openWindow();
    ASSERT_TRUE(field()->hasFocus());
    const char* expected[] = {"Memo1", "CloseBitBtn", "SpinEdit1"};
    for (const char* name : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), name);
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "CloseBitBtn");
}

TEST_F(WindowTest, EnlargingTheWindowMovesNoControl) {
    openWindow();
    std::vector<QRect> before;
    for (QWidget* child : form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) before.push_back(child->geometry());
    form->resize(form->size() + QSize(200, 150));
    QApplication::processEvents();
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
    for (const char* stored : {"2011", "0x7DB", "$7DB"}) {
        writeFile(path("SysTime.ini"), std::string("[SystemTime]\nYear=") + stored + "\n");
        openWindow();
        EXPECT_EQ(field()->text(), "2011") << stored;
    }
}

TEST_F(WindowTest, ConfirmingStoresTheTypedYearAndCloses) {
    openWindow();
    QTest::keyClicks(field(), "2012");
    click(button());
    EXPECT_EQ(fileContent(path("SysTime.ini")), "[SystemTime]\nYear=2012\n");
    EXPECT_FALSE(form->isVisible());

    openWindow();
    EXPECT_EQ(field()->text(), "2012");
}

TEST_F(WindowTest, FocusedButtonIsPressedBySpaceAndByEnter) {
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
        writeFile(path("SysTime.ini"), "[SystemTime]\nYear=1999\n");
        openWindow();
        QTest::keyClicks(field(), "2020");
        button()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button(), key);
        EXPECT_EQ(fileContent(path("SysTime.ini")), "[SystemTime]\nYear=2020\n") << key;
        EXPECT_FALSE(form->isVisible()) << key;
    }
}

TEST_F(WindowTest, EmptiedFieldStoresZero) {
    openWindow();
    QTest::keyClick(field(), Qt::Key_Backspace);
    ASSERT_EQ(field()->text(), "");
    click(button());
    EXPECT_EQ(fileContent(path("SysTime.ini")), "[SystemTime]\nYear=0\n");
}

TEST_F(WindowTest, ClosingOtherwiseStoresNothing) {
    writeFile(path("SysTime.ini"), "[SystemTime]\nYear=2011\n");
    openWindow();
    QTest::keyClicks(field(), "2040");
    EXPECT_TRUE(form->close());
    EXPECT_EQ(fileContent(path("SysTime.ini")), "[SystemTime]\nYear=2011\n");
    EXPECT_EQ(listDirectory(dir()), "SysTime.ini");
}

TEST_F(WindowTest, FailedSaveShowsTheErrorBoxAndTheWindowStaysUsable) {
    openWindow();
    writeFile(path("not-a-directory"), "x");
    setenv("XDG_CONFIG_HOME", path("not-a-directory").c_str(), 1);
    QTest::keyClicks(field(), "2012");

    SeenBox seen;
    QString stepWhileOpen;
    answerNextBox(seen, [&](QMessageBox*) {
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
    EXPECT_EQ(stepWhileOpen, "2012");

    // After OK the window is open, active and unchanged, and a retry can succeed.
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
    EXPECT_EQ(field()->text(), "2012");
    EXPECT_EQ(fileContent(path("not-a-directory")), "x");
    setenv("XDG_CONFIG_HOME", dir().c_str(), 1);
    click(button());
    EXPECT_EQ(fileContent(path("SysTime.ini")), "[SystemTime]\nYear=2012\n");
    EXPECT_FALSE(form->isVisible());
}

}  // namespace
