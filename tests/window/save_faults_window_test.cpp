// Each step of a save failing, through the window: the error box, then a window that
// is still open, unchanged and usable.
#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <QTest>

#include <sys/file.h>

#include "profile/file_ops.h"
#include "support/case_name.h"
#include "support/file_faults.h"
#include "support/lock_holder.h"
#include "support/modal_box.h"
#include "support/scoped_file_ops.h"
#include "window/window_fixture.h"

namespace {

class SaveFailureInWindow : public WindowTest, public ::testing::WithParamInterface<SaveFault> {};

TEST_P(SaveFailureInWindow, ShowsTheErrorBoxAndKeepsTheWindow) {
    const std::string old = "[SystemTime]\nYear=2011\n[Other]\nA=1\n";
    prepareForFault(GetParam(), dir(), old);
    openWindow();
    QTest::keyClicks(field(), "2012");

    SeenBox seen;
    {
        InjectedFault fault(GetParam());
        const NextBoxAnswer answer(seen);
        click(button());
    }
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.text, "Unable to write to SysTime.ini.");
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(field()->text(), "2012");
    expectNothingChanged(GetParam(), dir(), old);

    click(button());
    EXPECT_FALSE(form->isVisible());
    const auto saved = GetParam().needsMissingDirectory() ? path("missing/SysTime.ini") : path("SysTime.ini");
    EXPECT_EQ(fileContent(saved), GetParam().needsMissingDirectory()
                                      ? "[SystemTime]\nYear=2012\n"
                                      : "[SystemTime]\nYear=2012\n[Other]\nA=1\n");
}

INSTANTIATE_TEST_SUITE_P(EachStep, SaveFailureInWindow, ::testing::ValuesIn(kSaveFaults), kByCaseName);

using SaveWaitInWindow = WindowTest;

// The override cursor when a save first tries the lock: -1 for none, -2 before any try.
int cursorAtLock = -2;

TEST_F(SaveWaitInWindow, HeldLockShowsTheBusyCursorThenTheErrorBox) {
    cursorAtLock = -2;
    writeFile(path("SysTime.ini"), "[SystemTime]\nYear=2011\n");
    openWindow();
    QTest::keyClicks(field(), "2012");
    LockHolder holder(dir());

    const ScopedFileOps ops;
    ops->lock = [](int fd, int operation) {
        if ((operation & LOCK_NB) != 0 && cursorAtLock == -2) {
            const QCursor* cursor = QGuiApplication::overrideCursor();
            cursorAtLock = cursor != nullptr ? int(cursor->shape()) : -1;
        }
        return profile::systemFileOps().lock(fd, operation);
    };
    SeenBox seen;
    const NextBoxAnswer answer(seen);
    click(button());

    EXPECT_EQ(cursorAtLock, int(Qt::WaitCursor));
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.text, "Unable to write to SysTime.ini.");
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the busy cursor outlived the save";
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(fileContent(path("SysTime.ini")), "[SystemTime]\nYear=2011\n");

    holder.release();
    click(button());
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(fileContent(path("SysTime.ini")), "[SystemTime]\nYear=2012\n");
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

}  // namespace
