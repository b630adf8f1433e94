// The program's error displays: running out of memory is reported in Macedonian, and an
// error that escapes shows the program error box and gives exit code 1.
#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <stdexcept>

#include "dispatch/dispatch.h"
#include "dispatch/frame_delivery.h"
#include "program/escaped_error.h"
#include "program/frame.h"
#include "program/out_of_memory.h"
#include "program/raise_address.h"
#include "support/modal_box.h"

namespace {

// Two places of this program that run out of memory, each through a call of the
// allocation function itself, which, unlike a new-expression, the compiler may not
// remove. Under AddressSanitizer, which ends the program on a failed allocation, they
// call the new handler as a failed allocation calls it. Their code differs, so that the
// optimiser cannot make them one. The sizes are more than half the address space, which
// no allocation can give, whatever the width of size_t.
constexpr std::size_t kMoreThanHalfTheAddresses = std::numeric_limits<std::size_t>::max() / 2 + 1;

[[gnu::noinline]] void runOutOfMemoryHere() {
#if defined(__SANITIZE_ADDRESS__)
    std::get_new_handler()();
#else
    volatile std::size_t huge = kMoreThanHalfTheAddresses;
    ::operator delete(::operator new(huge));
#endif
}

[[gnu::noinline]] void runOutOfMemoryThere() {
#if defined(__SANITIZE_ADDRESS__)
    volatile int place = 2;
    if (place == 2) std::get_new_handler()();
#else
    volatile std::size_t huge = kMoreThanHalfTheAddresses + kMoreThanHalfTheAddresses / 2;
    ::operator delete[](::operator new[](huge));
#endif
}

TEST(Dispatch, RunningOutOfMemoryIsReportedInMacedonian) {
    raiseOutOfMemoryOnFailedAllocation();
    SeenBox seen;
    const NextBoxAnswer answer(seen);
    dispatch(runOutOfMemoryHere);
    EXPECT_EQ(seen.text, QString::fromUtf8("Недостиг на меморија."));
}

// Qt's containers raise std::bad_alloc themselves when they cannot have their memory:
// the same box as for the program's own allocations. The sizes overflow what Qt can
// allocate, so that nothing is asked of the allocator.
TEST(Dispatch, RunningOutOfMemoryInQtsContainersIsReportedInMacedonian) {
    raiseOutOfMemoryOnFailedAllocation();
    constexpr qsizetype huge = std::numeric_limits<qsizetype>::max();
    const struct {
        const char* container;
        void (*runOut)();
    } cases[] = {
        {"QByteArray", [] { QByteArray bytes(huge, 'x'); }},
        {"QString", [] { QString text(huge / 2, u'x'); }},
        {"QList::resize", [] { QList<qint64>().resize(huge / 4); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.container);
        SeenBox seen;
        const NextBoxAnswer answer(seen);
        dispatch(c.runOut);
        EXPECT_EQ(seen.text.toStdString(), "Недостиг на меморија.");
        try {
            c.runOut();
            ADD_FAILURE() << "no error was raised";
        } catch (const EOutOfMemory&) {
            EXPECT_NE(lastRaiseOffset(), 0u) << "the raising code of the program was not found";
        } catch (const std::exception& other) {
            ADD_FAILURE() << "raised " << typeid(other).name() << ": " << other.what();
        }
    }
}

std::uintptr_t raiseOffsetOf(void (*runOut)()) {
    try {
        runOut();
    } catch (const EOutOfMemory&) {
        return lastRaiseOffset();
    }
    ADD_FAILURE() << "no EOutOfMemory was raised";
    return 0;
}

TEST(OutOfMemory, IsRaisedWhereTheCodeAskedForTheMemory) {
    raiseOutOfMemoryOnFailedAllocation();
    const std::uintptr_t here = raiseOffsetOf(runOutOfMemoryHere);
    const std::uintptr_t there = raiseOffsetOf(runOutOfMemoryThere);
    EXPECT_NE(here, 0u);
    EXPECT_NE(there, 0u);
    EXPECT_NE(here, there) << "both are the place of the new handler";
}

TEST(EscapedErrorText, FillsTheFormatInOrder) {
    struct Case {
        const char* message;
        const char* ending;
    };
    for (const Case& c : {Case{"boom", "boom."}, Case{"done.", "done."}, Case{"", ""}}) {
        EXPECT_EQ(escapedErrorText("std::runtime_error", "systime", 0x1A2B, c.message),
                  QString::fromUtf8("Грешка std::runtime_error во модул systime кај 00001A2B.\n") +
                      QString::fromUtf8(c.ending))
            << c.message;
    }
}

// The highest address, which has more than eight digits where addresses are of 64 bits,
// is shown whole.
TEST(EscapedErrorText, KeepsPercentSignsAndLettersOfWhatFillsTheBlanks) {
    const QString highest(int(2 * sizeof(std::uintptr_t)), 'F');
    EXPECT_EQ(
        escapedErrorText("E%1", "a%2b.exe", std::numeric_limits<std::uintptr_t>::max(), "50% of %3 kaj"),
        QString::fromUtf8("Грешка E%1 во модул a%2b.exe кај ") + highest +
            QString::fromUtf8(".\n50% of %3 kaj."));
}

TEST(RunMainWindow, ErrorWhileBuildingTheWindowShowsTheProgramErrorBoxAndGivesOne) {
    SeenBox seen;
    const NextBoxAnswer answer(seen);
    const int code = runMainWindow([]() -> QWidget* { throw std::runtime_error("no window"); });
    EXPECT_EQ(code, 1);
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.caption, QString::fromUtf8("Грешка во програмата"));
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_EQ(seen.owner, nullptr);
    const QRegularExpression expected(QString::fromUtf8(
        "^Грешка std::runtime_error во модул gui_tests кај ([0-9A-F]{8})\\.\\nno window\\.$"));
    const auto match = expected.match(seen.text);
    ASSERT_TRUE(match.hasMatch()) << seen.text.toStdString();
    EXPECT_NE(match.captured(1), "00000000") << "the raising code was not found";
}

TEST(RunMainWindow, ClosingTheMainWindowEndsTheLoopWithZero) {
    QPointer<QWidget> shown;
    // A plain window has no wait for its frame before it hides, as the program's have.
    QTimer::singleShot(50, [&] {
        if (!shown) return;
        awaitFrameDelivery(shown);
        shown->close();
    });
    const int code = runMainWindow([&] { return shown = new QWidget; });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(shown.isNull()) << "the main window was not deleted on close";
}

TEST(RunMainWindow, MainWindowHasTheApplicationIdAndTheTitleAsIconText) {
    QPointer<QWidget> shown;
    QString iconText;
    QTimer::singleShot(0, [&] {
        if (!shown) return;
        iconText = shown->windowIconText();
        awaitFrameDelivery(shown);
        shown->close();
    });
    EXPECT_EQ(runMainWindow([&] { return shown = new QWidget; }), 0);
    EXPECT_EQ(iconText, QCoreApplication::applicationName());
    EXPECT_EQ(iconText, "gui_tests");
    EXPECT_EQ(QGuiApplication::desktopFileName(), "org.systime.systime");
}

}  // namespace
