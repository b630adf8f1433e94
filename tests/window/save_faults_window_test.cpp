// Each step of a save failing, through the window: the error box, then a window that
// is still open, unchanged and usable.
#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <QTest>

#include <sys/file.h>

#include <vector>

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

// The override cursor at each try of the lock and each other step of a save that
// changes a file: its shape, or -1 for none.
std::vector<int> cursorAtLock;
std::vector<int> cursorAtSteps;

int overrideShape() {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor != nullptr ? int(cursor->shape()) : -1;
}

// The store's operations, noting the cursor at each try of the lock and at each flush
// and rename.
const profile::FileOps kCursorWatchingOps = [] {
    profile::FileOps ops = profile::systemFileOps();
    ops.lock = [](int fd, int operation) {
        if ((operation & LOCK_NB) != 0) cursorAtLock.push_back(overrideShape());
        return profile::systemFileOps().lock(fd, operation);
    };
    ops.fsync = [](int fd) {
        cursorAtSteps.push_back(overrideShape());
        return profile::systemFileOps().fsync(fd);
    };
    ops.renameAt = [](int fromDir, const char* from, int toDir, const char* to) {
        cursorAtSteps.push_back(overrideShape());
        return profile::systemFileOps().renameAt(fromDir, from, toDir, to);
    };
    return ops;
}();

// The busy cursor comes once the first try finds the lock held, and stays while the save
// waits; it is gone when the error box shows.
TEST_F(SaveWaitInWindow, HeldLockShowsTheBusyCursorThenTheErrorBox) {
    cursorAtLock.clear();
    writeFile(path("SysTime.ini"), "[SystemTime]\nYear=2011\n");
    openWindow();
    QTest::keyClicks(field(), "2012");
    LockHolder holder(dir());

    const ScopedFileOps ops(kCursorWatchingOps);
    SeenBox seen;
    const NextBoxAnswer answer(seen);
    click(button());

    ASSERT_GE(cursorAtLock.size(), 2u);
    EXPECT_EQ(cursorAtLock.front(), -1) << "the busy cursor came before the save met the held lock";
    EXPECT_EQ(cursorAtLock.back(), int(Qt::WaitCursor));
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

// A save that takes the lock at its first try never changes the cursor, at no step.
TEST_F(SaveWaitInWindow, SaveThatNeverWaitsLeavesTheCursorAlone) {
    cursorAtLock.clear();
    cursorAtSteps.clear();
    writeFile(path("SysTime.ini"), "[SystemTime]\nYear=2011\n");
    openWindow();
    QTest::keyClicks(field(), "2012");

    {
        const ScopedFileOps ops(kCursorWatchingOps);
        click(button());
    }
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(fileContent(path("SysTime.ini")), "[SystemTime]\nYear=2012\n");
    EXPECT_EQ(cursorAtLock, std::vector<int>{-1});
    ASSERT_FALSE(cursorAtSteps.empty());
    EXPECT_EQ(cursorAtSteps, std::vector<int>(cursorAtSteps.size(), -1));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

}  // namespace
