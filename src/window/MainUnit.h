#pragma once

#include <QWidget>

#include "window/display_text.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class TSpinEdit;

namespace layout {
struct Rect;
}

// The names of the year entry window are the design's own and are kept as it fixes
// them: the window class TForm1 and its form Form1; its controls Label1, Label2,
// SpinEdit1, Memo1 and CloseBitBtn; its handlers FormCreate and CloseBitBtnClick; the
// spin edit TSpinEdit with its arrow buttons TTimerSpeedButton; the icon MAINICON.
// Every other name follows the project's style.

// The year entry window: instructions, the year field prefilled with the stored year,
// and one button that stores the year and closes the window.
class TForm1 : public QWidget {
    Q_OBJECT

public:
    // font is the window's font: windowFont(), or the same as chosen once by the program.
    explicit TForm1(const QFont& font = windowFont(), QWidget* parent = nullptr);
    ~TForm1() override;

    void setVisible(bool visible) override;

signals:
    // The button was pressed with a field text that does not convert: nothing was
    // stored, and the system's beep sounded.
    void confirmationRefused();

protected:
    void changeEvent(QEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void FormCreate();
    void CloseBitBtnClick();

    QRect scaled(const layout::Rect& designed) const;
    QRect outerRect() const;
    void fitToFrame();

    QLabel* Label1;
    QLabel* Label2;
    TSpinEdit* SpinEdit1;
    QPlainTextEdit* Memo1;
    QPushButton* CloseBitBtn;

    int textHeight_;       // measured; the layout was designed for 12
    QRect outer_;          // the window's place and size with its frame
    bool fitted_ = false;  // to the frame that the window manager reported
};
