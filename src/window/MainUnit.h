#pragma once

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class TSpinEdit;

// The year entry window: instructions, the year field prefilled with the stored year,
// and one button that stores the year and closes the window.
class TForm1 : public QWidget {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);

    void setVisible(bool visible) override;

protected:
    void moveEvent(QMoveEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void FormCreate();
    void CloseBitBtnClick();

    QRect scaled(const QRect& designed) const;
    void fitOuterSize();

    QLabel* Label1;
    QLabel* Label2;
    TSpinEdit* SpinEdit1;
    QPlainTextEdit* Memo1;
    QPushButton* CloseBitBtn;

    int textHeight_;          // measured; the layout was designed for 12
    QSize outerSize_;         // the window's size with its frame
    bool outerSizeFitted_ = false;
};
