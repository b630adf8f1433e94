#include "window/TSpinEdit.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyleOptionButton>
#include <QTimerEvent>

#include <algorithm>
#include <limits>

#include "dispatch/dispatch.h"
#include "window/display_text.h"
#include "window/system_beep.h"
#include "year_store/integer_text.h"

namespace {

constexpr int kButtonWidth = 15;
// Steps stay within what the field's text can hold and read back: the conversion
// refuses -2147483648.
constexpr std::int32_t kHighestStep = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kLowestStep = -kHighestStep;
constexpr int kRepeatDelayMs = 400;
constexpr int kRepeatIntervalMs = 100;

// A text up to its first line break.
QString firstLine(const QString& text) {
    const auto end = std::ranges::find_if(text, [](QChar c) { return c == u'\n' || c == u'\r'; });
    return text.left(end - text.begin());
}

}  // namespace

TTimerSpeedButton::TTimerSpeedButton(Qt::ArrowType arrow, QWidget* parent)
    : QAbstractButton(parent), arrow_(arrow) {
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    // The button's own repeat runs on a coarse timer, which may fire up to 5 % early: the
    // repeat is timed here with a precise one, which never fires early. The button is
    // pressed while the pointer holds it over it, and released when the pointer leaves it
    // or lets it go; each press waits the delay again.
    connect(this, &QAbstractButton::pressed, this,
            [this] { repeatTimer_.start(kRepeatDelayMs, Qt::PreciseTimer, this); });
    connect(this, &QAbstractButton::released, this, [this] { repeatTimer_.stop(); });
}

void TTimerSpeedButton::timerEvent(QTimerEvent* event) {
    if (event->timerId() != repeatTimer_.timerId()) {
        QAbstractButton::timerEvent(event);
        return;
    }
    repeatTimer_.start(kRepeatIntervalMs, Qt::PreciseTimer, this);
    if (isDown()) emit repeated();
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
    style()->drawPrimitive(
        arrow_ == Qt::UpArrow ? QStyle::PE_IndicatorArrowUp : QStyle::PE_IndicatorArrowDown, &arrow, &painter,
        this);
}

TSpinEdit::TSpinEdit(QWidget* parent)
    : QLineEdit(parent),
      upButton_(new TTimerSpeedButton(Qt::UpArrow, this)),
      downButton_(new TTimerSpeedButton(Qt::DownArrow, this)) {
    setTextMargins(0, 0, kButtonWidth, 0);
    upButton_->setAccessibleName(toCyrillic("Zgolemi"));
    downButton_->setAccessibleName(toCyrillic("Namali"));
    connect(upButton_, &QAbstractButton::pressed, this, &TSpinEdit::takeFocusFromButton);
    connect(downButton_, &QAbstractButton::pressed, this, &TSpinEdit::takeFocusFromButton);
    for (TTimerSpeedButton* button : {upButton_, downButton_}) {
        const auto step = [this, up = button == upButton_] {
            dispatch([this, up] { up ? stepUp() : stepDown(); });
        };
        connect(button, &QAbstractButton::clicked, this, step);
        connect(button, &TTimerSpeedButton::repeated, this, step);
    }
}

std::optional<std::int32_t> TSpinEdit::convertedText() const { return integerFromText(text().toStdString()); }

std::int32_t TSpinEdit::value() const { return convertedText().value_or(0); }

void TSpinEdit::setValue(std::int32_t value) {
    // A new value is told as the text changes, before the edit reports the selection and
    // caret that go with the new text: a reader that hears the value takes them with it.
    if (convertedText() != value)
        connect(
            this, &QLineEdit::textChanged, this, [this, value] { emit valueSet(value); },
            Qt::SingleShotConnection);
    setText(QString::number(value));
}

void TSpinEdit::stepUp() {
    const std::int32_t current = value();
    if (current < kHighestStep) setValue(current + 1);
}

void TSpinEdit::stepDown() {
    const std::int32_t current = value();
    if (current > kLowestStep) setValue(current - 1);
}

void TSpinEdit::takeFocusFromButton() {
    if (!hasFocus()) setFocus(Qt::OtherFocusReason);
    if (focusedByLeftPress_) selectAll();  // the press was on a button, not on the text
    focusedByLeftPress_ = false;
}

bool TSpinEdit::isAccepted(const QString& typed) const {
    const QString withoutSeparators = QString(typed).remove(QLocale::system().decimalPoint());
    return std::ranges::all_of(withoutSeparators, [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'0' && u <= u'9') || u == u'+' || u == u'-' || u < 32;  // Backspace, Ctrl+V, ...
    });
}

void TSpinEdit::refuse() {
    systemBeep();
    emit keyRefused();
}

void TSpinEdit::pasteFirstLine(QClipboard::Mode mode) {
    insertFirstLine(QGuiApplication::clipboard()->text(mode));
}

void TSpinEdit::insertFirstLine(const QString& text) {
    const QString kept = firstLine(text);
    if (!kept.isEmpty() || hasSelectedText()) insert(kept);
}

void TSpinEdit::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        dispatch([this, key] { key == Qt::Key_Up ? stepUp() : stepDown(); });
        return;
    }
    // Ctrl+V, Shift+Insert, the Paste key; on X11 Ctrl+Shift+Insert pastes the selection.
    if (event->matches(QKeySequence::Paste)) {
        const bool selection = QGuiApplication::clipboard()->supportsSelection() && key == Qt::Key_Insert &&
                               event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier);
        pasteFirstLine(selection ? QClipboard::Selection : QClipboard::Clipboard);
        return;
    }
    // Keys that type no character (arrows, Delete, Home, ...) and the Ctrl shortcuts are
    // the edit's own; any other character is judged, whatever modifiers typed it (Alt,
    // AltGr, Super, the keypad), as the edit would insert it.
    const QString typed = event->text();
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool shortcut = modifiers == Qt::ControlModifier ||
                          modifiers == (Qt::ControlModifier | Qt::ShiftModifier);
    const bool typesCharacter = !shortcut && !typed.isEmpty() && typed != QLatin1String("\x7f");
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (enter || (typesCharacter && !isAccepted(typed))) {
        refuse();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

// What a dead key, a compose sequence or an input method types arrives as committed text:
// judged as a typed character is. The text being composed is shown as the edit shows it,
// in place of the selection; when its commit is refused, the field is again as it was
// before the composition began.
void TSpinEdit::inputMethodEvent(QInputMethodEvent* event) {
    const QString commit = event->commitString();
    if (!commit.isEmpty() && !isAccepted(commit)) {
        refuse();
        QInputMethodEvent endComposing;
        QLineEdit::inputMethodEvent(&endComposing);
        if (beforeComposing_) {
            setText(beforeComposing_->text);
            setSelection(beforeComposing_->anchor, beforeComposing_->cursor - beforeComposing_->anchor);
        }
        beforeComposing_.reset();
        return;
    }
    if (!event->preeditString().isEmpty() && !beforeComposing_) {
        const int start = selectionStart();
        const int anchor = start < 0 ? cursorPosition() : start == cursorPosition() ? selectionEnd() : start;
        beforeComposing_ = Unchanged{text(), anchor, cursorPosition()};
    }
    if (event->preeditString().isEmpty()) beforeComposing_.reset();
    QLineEdit::inputMethodEvent(event);
}

// Qt gives the focus before it delivers the press, to the text part or to a button; so a
// left press decides on the selection once it arrives.
//
// Qt tells a screen reader of the focus once this handler has returned. The text is
// selected here with the edit's reports of the change held back (its line control, Qt's
// object inside the edit, sends them): a reader reads the selection along with the
// focus, where a report ahead of the focus would be spoken as "selected" before the
// field's name. The edit's own handling is then told of a focus by a reason for which
// it selects nothing (on Tab it would select an empty text again, and report that), and
// the field is repainted with its selection.
void TSpinEdit::focusInEvent(QFocusEvent* event) {
    focusedByLeftPress_ = event->reason() == Qt::MouseFocusReason &&
                          (QGuiApplication::mouseButtons() & Qt::LeftButton);
    // The focus that comes back when a popup (the context menu) closes is no new focus:
    // its actions work at the caret and on the selection as they were.
    if (focusedByLeftPress_ || event->reason() == Qt::PopupFocusReason) {
        QLineEdit::focusInEvent(event);
        return;
    }
    {
        const QSignalBlocker unreported(lineControl());
        selectAll();
    }
    const Qt::FocusReason reason = event->reason();
    const bool editSelects = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                             reason == Qt::ShortcutFocusReason;
    QFocusEvent selectingNothing(QEvent::FocusIn, editSelects ? Qt::OtherFocusReason : reason);
    QLineEdit::focusInEvent(&selectingNothing);
    update();
}

// The edit drops its selection when the focus leaves for another control of the window.
// A reader that follows the focus is not told of that: it would say "unselected" for the
// field that it leaves (as a spin box, whose edit is not the object that a reader
// follows, tells nothing). The selection is dropped here with the reports held back.
void TSpinEdit::focusOutEvent(QFocusEvent* event) {
    const Qt::FocusReason reason = event->reason();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && hasSelectedText()) {
        {
            const QSignalBlocker unreported(lineControl());
            deselect();
        }
        update();
    }
    QLineEdit::focusOutEvent(event);
}

QObject* TSpinEdit::lineControl() const {
    const auto children = this->children();
    const auto control = std::ranges::find_if(children,
                                              [](QObject* c) { return c->inherits("QWidgetLineControl"); });
    return control == children.end() ? nullptr : *control;
}

void TSpinEdit::mousePressEvent(QMouseEvent* event) {
    focusedByLeftPress_ = false;
    QLineEdit::mousePressEvent(event);
}

void TSpinEdit::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
        deselect();
        pasteFirstLine(QClipboard::Selection);
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

// The edit's own menu, with its Paste keeping the first line.
void TSpinEdit::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The edit's Paste action, found by its name or, where the edit names none, by its text
    // (in the edit's own translation, before the shortcut); whatever its triggering is
    // connected to, which differs between Qt's versions, is replaced.
    const QString pasteText = QLineEdit::tr("&Paste");
    for (QAction* action : menu->actions()) {
        if (action->objectName() != QLatin1String("edit-paste") &&
            action->text().section(u'\t', 0, 0) != pasteText)
            continue;
        disconnect(action, &QAction::triggered, nullptr, nullptr);
        connect(action, &QAction::triggered, this, [this] { pasteFirstLine(QClipboard::Clipboard); });
    }
    menu->popup(event->globalPos());
}

// The edit drops the first line of the dropped text, as it would drop the whole.
void TSpinEdit::dropEvent(QDropEvent* event) {
    const QString dropped = event->mimeData()->text();
    if (dropped.isNull()) {
        QLineEdit::dropEvent(event);
        return;
    }
    QMimeData kept;
    kept.setText(firstLine(dropped));
    QDropEvent keptDrop(event->position(), event->possibleActions(), &kept, event->buttons(),
                        event->modifiers());
    keptDrop.setDropAction(event->dropAction());
    QLineEdit::dropEvent(&keptDrop);
    event->setDropAction(keptDrop.dropAction());
    event->setAccepted(keptDrop.isAccepted());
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
