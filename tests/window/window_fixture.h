#pragma once

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <memory>

#include "support/config_home.h"
#include "window/MainUnit.h"
#include "window/TSpinEdit.h"

// True when the tests run on a Wayland compositor.
bool onWayland();

// True when the clipboard can be used. On Wayland the tests run on a headless compositor,
// which has no seat and so no clipboard (and Qt keeps, and leaks, what is put on it).
bool clipboardWorks();

// A year entry window on a fresh settings directory, shown and active.
class WindowTest : public ConfigHomeTest {
protected:
    void TearDown() override;

    // Builds and shows the window; the settings file must be in place before.
    void openWindow();

    template <class Control>
    Control* control(const char* name) const {
        auto* found = form->findChild<Control*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Mouse events sent through the window system, as a real pointer sends them: they
    // keep to modal boxes and to the grab of a pressed button. At the control's centre,
    // or at a point of the window.
    void press(QWidget* control) const;
    void release(QWidget* control) const;
    void click(QWidget* control) const;
    void moveTo(QPoint inWindow) const;
    void releaseAt(QPoint inWindow) const;

    TSpinEdit* field() const { return control<TSpinEdit>("SpinEdit1"); }
    QPushButton* button() const { return control<QPushButton>("CloseBitBtn"); }
    QPlainTextEdit* memo() const { return control<QPlainTextEdit>("Memo1"); }

    std::unique_ptr<TForm1> form;
};
