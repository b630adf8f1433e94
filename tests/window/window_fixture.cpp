#include "window/window_fixture.h"

#include <QApplication>
#include <QTest>

bool onWayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

bool clipboardWorks() { return !onWayland(); }

void WindowTest::openWindow() {
    form = std::make_unique<TForm1>();
    form->show();
    if (onWayland()) {
        // A compositor without a keyboard (a headless one) never gives a window the
        // keyboard focus: once shown, the window is made active here as focus would.
        // Qt 6.5 deprecates the call for programs, whose windows should ask the
        // compositor, which is what cannot work here.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        QApplication::setActiveWindow(form.get());
        QT_WARNING_POP
    }
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
}

void WindowTest::TearDown() {
    form.reset();
    ConfigHomeTest::TearDown();
}

namespace {

QPoint centreInWindow(const QWidget* control) {
    return control->mapTo(control->window(), control->rect().center());
}

}  // namespace

void WindowTest::press(QWidget* control) const {
    QTest::mousePress(form->windowHandle(), Qt::LeftButton, {}, centreInWindow(control));
}

void WindowTest::release(QWidget* control) const {
    QTest::mouseRelease(form->windowHandle(), Qt::LeftButton, {}, centreInWindow(control));
}

void WindowTest::click(QWidget* control) const {
    QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, centreInWindow(control));
}

void WindowTest::moveTo(QPoint inWindow) const { QTest::mouseMove(form->windowHandle(), inWindow); }

void WindowTest::releaseAt(QPoint inWindow) const {
    QTest::mouseRelease(form->windowHandle(), Qt::LeftButton, {}, inWindow);
}
