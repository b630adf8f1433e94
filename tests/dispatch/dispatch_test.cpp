// The dispatch of event handlers: an error in a handler shows its box and the program
// goes on.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include <stdexcept>

#include "dispatch/dispatch.h"
#include "support/modal_box.h"
#include "window/window_fixture.h"
#include "year_store/year_store.h"

namespace {

TEST(Dispatch, ErrorInAHandlerIsShownWithAPeriodAndGoesNoFurther) {
    SeenBox seen;
    // Has to exist before dispatch runs, since the box is answered while dispatch is still showing
    // it.
    const NextBoxAnswer answer(seen);
    bool after = false;
    dispatch([] { throw EIniFileException("Unable to write to SysTime.ini"); });
    // Reached only when dispatch returns normally; an exception that got out of it would end the
    // test before this line.
    after = true;
    ASSERT_TRUE(seen.shown);
    // The thrown message has no period; the one expected here is added on the way to the box.
    EXPECT_EQ(seen.text, "Unable to write to SysTime.ini.");
    EXPECT_EQ(seen.caption, QCoreApplication::applicationName());
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_TRUE(after);
}

TEST(Dispatch, HandlerWithoutErrorShowsNothing) {
    int runs = 0;
    dispatch([&] { ++runs; });
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(Dispatch, MessageIsShownAsPlainText) {
    SeenBox seen;
    // The format can be checked only while the box is open, so the check runs in the answer; the
    // text with its tags is compared afterwards.
    const NextBoxAnswer answer(seen, [](QMessageBox* box) { EXPECT_EQ(box->textFormat(), Qt::PlainText); });
    dispatch([] { throw std::runtime_error("<b>bold</b>"); });
    EXPECT_EQ(seen.text, "<b>bold</b>.");
}

TEST(Dispatch, CtrlCCopiesTheBox) {
    if (!clipboardWorks()) GTEST_SKIP() << "no clipboard on this platform (a compositor without a seat)";
    SeenBox seen;
    // The key press goes to the open box, before it is answered.
    const NextBoxAnswer answer(
        seen, [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier); });
    dispatch([] { throw std::runtime_error("Unable to write to SysTime.ini"); });
    const QString rule = "---------------------------\n";
    // The copy holds the caption, the message and the button's label, with a rule before, between
    // and after them, each on its own line.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), rule + QCoreApplication::applicationName() + "\n" + rule +
                                                        "Unable to write to SysTime.ini.\n" + rule + "OK\n" +
                                                        rule);
}

}  // namespace
