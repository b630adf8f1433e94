#include "window/TSpinEdit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QStyleOptionButton>

#include <limits>

#include "dispatch/dispatch.h"
#include "year_store/integer_text.h"

namespace {

constexpr int kButtonWidth = 15;
// Steps stay within what the field's text can hold and read back: the conversion
// refuses -2147483648.
constexpr std::int32_t kHighestStep = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kLowestStep = -kHighestStep;
constexpr int kRepeatDelayMs = 400;
constexpr int kRepeatIntervalMs = 100;

}  // namespace

TTimerSpeedButton::TTimerSpeedButton(Qt::ArrowType arrow, QWidget* parent)
    : QAbstractButton(parent), arrow_(arrow) {
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    setAutoRepeat(true);
    setAutoRepeatDelay(kRepeatDelayMs);
    setAutoRepeatInterval(kRepeatIntervalMs);
}

void TTimerSpeedButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOptionButton panel;
    panel.initFrom(this);
    panel.state |= isDown() ? QStyle::State_Sunken : QStyle::State_Raised;
    style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &panel, &painter, this);
    QStyleOption arrow;
    arrow.initFrom(this);
    arrow.rect = rect().adjusted(3, 2, -3, -2);
    if (isDown()) arrow.rect.translate(1, 1);
    style()->drawPrimitive(arrow_ == Qt::UpArrow ? QStyle::PE_IndicatorArrowUp
                                                 : QStyle::PE_IndicatorArrowDown,
                           &arrow, &painter, this);
}

TSpinEdit::TSpinEdit(QWidget* parent)
    : QLineEdit(parent),
      upButton_(new TTimerSpeedButton(Qt::UpArrow, this)),
      downButton_(new TTimerSpeedButton(Qt::DownArrow, this)) {
    setTextMargins(0, 0, kButtonWidth, 0);
    connect(upButton_, &QAbstractButton::pressed, this, &TSpinEdit::ButtonPressed);
    connect(downButton_, &QAbstractButton::pressed, this, &TSpinEdit::ButtonPressed);
    connect(upButton_, &QAbstractButton::clicked, this, [this] { dispatch([this] { UpClick(); }); });
    connect(downButton_, &QAbstractButton::clicked, this, [this] { dispatch([this] { DownClick(); }); });
}

std::int32_t TSpinEdit::value() const {
    return integerFromText(text().toStdString()).value_or(0);
}

void TSpinEdit::setValue(std::int32_t value) { setText(QString::number(value)); }

void TSpinEdit::UpClick() {
    const std::int32_t current = value();
    if (current < kHighestStep) setValue(current + 1);
}

void TSpinEdit::DownClick() {
    const std::int32_t current = value();
    if (current > kLowestStep) setValue(current - 1);
}

void TSpinEdit::ButtonPressed() {
    if (!hasFocus()) setFocus(Qt::OtherFocusReason);
    if (focusedByLeftPress_) selectAll();  // the press was on a button, not on the text
    focusedByLeftPress_ = false;
}

bool TSpinEdit::isValidChar(const QString& typed) const {
    if (typed == QLocale::system().decimalPoint()) return true;
    if (typed.size() != 1) return false;
    const char16_t c = typed[0].unicode();
    return (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c < 32;  // Backspace, Ctrl+V, ...
}

void TSpinEdit::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        dispatch([this, key] { key == Qt::Key_Up ? UpClick() : DownClick(); });
        return;
    }
    // Keys that type no character (arrows, Delete, Home, ...) and shortcuts (Ctrl+V,
    // Ctrl+X, ...) are the edit's own.
    const QString typed = event->text();
    const bool shortcut = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool typesCharacter = !shortcut && !typed.isEmpty() && typed != QLatin1String("\x7f");
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (enter || (typesCharacter && !isValidChar(typed))) {
        QApplication::beep();
        emit keyRefused();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

// Qt gives the focus before it delivers the press, to the text part or to a button; so a
// left press decides on the selection once it arrives.
void TSpinEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    focusedByLeftPress_ = event->reason() == Qt::MouseFocusReason &&
                          (QGuiApplication::mouseButtons() & Qt::LeftButton);
    if (!focusedByLeftPress_) selectAll();
}

void TSpinEdit::mousePressEvent(QMouseEvent* event) {
    focusedByLeftPress_ = false;
    QLineEdit::mousePressEvent(event);
}

void TSpinEdit::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    QStyleOptionFrame frame;
    initStyleOption(&frame);
    const int border = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, this);
    const int x = width() - border - kButtonWidth;
    const int inner = height() - 2 * border;
    upButton_->setGeometry(x, border, kButtonWidth, inner / 2);
    downButton_->setGeometry(x, border + inner / 2, kButtonWidth, inner - inner / 2);
}
