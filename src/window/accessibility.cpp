#include "window/accessibility.h"

#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextCursor>

#include <cstdint>
#include <limits>
#include <optional>

#include "window/MainUnit.h"
#include "window/TSpinEdit.h"
#include "window/display_text.h"

namespace {

// The bounds of what the field can hold and read back: its text converts to a 32-bit
// value and refuses -2147483648, and stepping stops at these two.
constexpr int kHighestValue = std::numeric_limits<std::int32_t>::max();
constexpr int kLowestValue = -kHighestValue;

// The year field: a spin button with a value, and the text of its edit. A reader speaks
// the text, and the value only where the text is empty: the value is the converted text,
// and a text that does not convert gives no value (the bridge to the bus may tell it as
// 0, as it has no way to say that there is none), and no step.
class SpinEditAccessible : public QAccessibleWidget,
                           public QAccessibleValueInterface,
                           public QAccessibleTextInterface,
                           public QAccessibleEditableTextInterface {
public:
    explicit SpinEditAccessible(TSpinEdit* field) : QAccessibleWidget(field, QAccessible::SpinBox) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        switch (type) {
        case QAccessible::ValueInterface: return static_cast<QAccessibleValueInterface*>(this);
        case QAccessible::TextInterface: return static_cast<QAccessibleTextInterface*>(this);
        case QAccessible::EditableTextInterface: return static_cast<QAccessibleEditableTextInterface*>(this);
        default: return QAccessibleWidget::interface_cast(type);
        }
    }

    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Value ? field()->text() : QAccessibleWidget::text(t);
    }
    void setText(QAccessible::Text t, const QString& text) override {
        if (t != QAccessible::Value) return;
        field()->selectAll();
        field()->insertFirstLine(text);
    }
    // A text that gives no value has an indeterminate value (on the bus, the state
    // "indeterminate"): the bridge has no way to send no number, and sends 0.
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = true;
        state.selectableText = true;
        state.checkStateMixed = !field()->convertedText().has_value();
        return state;
    }

    // QAccessibleValueInterface
    QVariant currentValue() const override {
        const std::optional<std::int32_t> value = field()->convertedText();
        return value ? QVariant(*value) : QVariant();
    }
    void setCurrentValue(const QVariant& value) override {
        field()->setValue(int(qBound<double>(kLowestValue, value.toDouble(), kHighestValue)));
    }
    QVariant maximumValue() const override { return kHighestValue; }
    QVariant minimumValue() const override { return kLowestValue; }
    // The step of a value is 1; where there is no value there is no step, told as -1, a
    // step that none can be. The bridge sends every value as a number, 0 for none, and
    // has no object attributes to give a text in its place; a reader that takes the
    // value's decimals from the step (Orca) says no number where the step is negative,
    // so the empty field is not heard as "0".
    QVariant minimumStepSize() const override { return field()->convertedText() ? 1 : -1; }

    // QAccessibleTextInterface
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
        const bool any = selectionIndex == 0 && field()->hasSelectedText();
        *startOffset = any ? field()->selectionStart() : 0;
        *endOffset = any ? field()->selectionEnd() : 0;
    }
    int selectionCount() const override { return field()->hasSelectedText() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int selectionIndex) override {
        if (selectionIndex == 0) field()->deselect();
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override {
        if (selectionIndex == 0) field()->setSelection(startOffset, endOffset - startOffset);
    }
    int cursorPosition() const override { return field()->cursorPosition(); }
    void setCursorPosition(int position) override { field()->setCursorPosition(position); }
    QString text(int startOffset, int endOffset) const override {
        return field()->text().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(field()->text().size()); }
    QRect characterRect(int offset) const override {
        const QString text = field()->text();
        if (offset < 0 || offset >= text.size()) return {};
        const QFontMetrics metrics(field()->font());
        const QRect inside = field()->contentsRect().marginsRemoved(field()->textMargins());
        const int left = inside.left() + metrics.horizontalAdvance(text.left(offset));
        const QRect character(left, inside.center().y() - metrics.height() / 2,
                              metrics.horizontalAdvance(text.at(offset)), metrics.height());
        return character.translated(field()->mapToGlobal(QPoint(0, 0)));
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint inField = field()->mapFromGlobal(point);
        return field()->rect().contains(inField) ? field()->cursorPositionAt(inField) : -1;
    }
    void scrollToSubstring(int startIndex, int) override { field()->setCursorPosition(startIndex); }
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = offset < 0 || offset > characterCount() ? -1 : 0;
        *endOffset = *startOffset < 0 ? -1 : characterCount();
        return {};
    }

    // QAccessibleEditableTextInterface: as pasted text, up to its first line break, not
    // filtered as typed keys are.
    void deleteText(int startOffset, int endOffset) override { replaceText(startOffset, endOffset, {}); }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    void replaceText(int startOffset, int endOffset, const QString& text) override {
        field()->setSelection(startOffset, endOffset - startOffset);
        field()->insertFirstLine(text);
    }

private:
    TSpinEdit* field() const { return static_cast<TSpinEdit*>(widget()); }
};

// The window's multi-line text, the read-only memo. What it shows in "MAC C Swiss" is the
// 7-bit form, spoken in Cyrillic; one 7-bit character is one Cyrillic letter, so offsets
// are the same.
class ReadOnlyTextAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit ReadOnlyTextAccessible(QPlainTextEdit* edit)
        : QAccessibleWidget(edit, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Value ? spokenText() : QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = edit()->isReadOnly();
        state.multiLine = true;
        state.selectableText = true;
        return state;
    }

    // QAccessibleTextInterface
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
        const QTextCursor cursor = edit()->textCursor();
        const bool any = selectionIndex == 0 && cursor.hasSelection();
        *startOffset = any ? cursor.selectionStart() : 0;
        *endOffset = any ? cursor.selectionEnd() : 0;
    }
    int selectionCount() const override { return edit()->textCursor().hasSelection() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int selectionIndex) override {
        if (selectionIndex != 0) return;
        QTextCursor cursor = edit()->textCursor();
        cursor.clearSelection();
        edit()->setTextCursor(cursor);
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override {
        if (selectionIndex != 0) return;
        QTextCursor cursor = cursorAt(startOffset);
        cursor.setPosition(clamped(endOffset), QTextCursor::KeepAnchor);
        edit()->setTextCursor(cursor);
    }
    int cursorPosition() const override { return edit()->textCursor().position(); }
    void setCursorPosition(int position) override { edit()->setTextCursor(cursorAt(position)); }
    QString text(int startOffset, int endOffset) const override {
        return spokenText().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(spokenText().size()); }
    QRect characterRect(int offset) const override {
        if (offset < 0 || offset >= characterCount()) return {};
        QTextCursor cursor = cursorAt(offset);
        const QRect caret = edit()->cursorRect(cursor);
        cursor.movePosition(QTextCursor::NextCharacter);
        const QRect next = edit()->cursorRect(cursor);
        const int width = next.top() == caret.top() ? next.left() - caret.left() : 0;
        // A character scrolled out of the memo's view is not on the screen: it is placed
        // off the screen, above or below it as it was scrolled, with no size. A reader that
        // reviews what the screen shows passes it over, and the lines keep their order.
        const QWidget* viewport = edit()->viewport();
        const QRect character(caret.left(), caret.top(), width, caret.height());
        const QRect shown = character & viewport->rect();
        if (!shown.isEmpty() || (width == 0 && viewport->rect().contains(caret.topLeft())))
            return (shown.isEmpty() ? character : shown).translated(viewport->mapToGlobal(QPoint(0, 0)));
        const QRect screen = viewport->screen()->geometry();
        const int y = caret.top() < 0 ? screen.top() - 1 : screen.bottom() + 1;
        return QRect(viewport->mapToGlobal(caret.topLeft()).x(), y, 0, 0);
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint inViewport = edit()->viewport()->mapFromGlobal(point);
        if (!edit()->viewport()->rect().contains(inViewport)) return -1;
        return edit()->cursorForPosition(inViewport).position();
    }
    void scrollToSubstring(int startIndex, int endIndex) override {
        edit()->setTextCursor(cursorAt(endIndex));
        edit()->ensureCursorVisible();
        edit()->setTextCursor(cursorAt(startIndex));
        edit()->ensureCursorVisible();
    }
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = offset < 0 || offset > characterCount() ? -1 : 0;
        *endOffset = *startOffset < 0 ? -1 : characterCount();
        return {};
    }

private:
    QPlainTextEdit* edit() const { return static_cast<QPlainTextEdit*>(widget()); }

    QString spokenText() const {
        const QString shown = edit()->toPlainText();
        return drawsMacedonian(edit()->font()) ? toCyrillic(shown.toLatin1().toStdString()) : shown;
    }
    int clamped(int offset) const { return qBound(0, offset, characterCount()); }
    QTextCursor cursorAt(int offset) const {
        QTextCursor cursor(edit()->document());
        cursor.setPosition(clamped(offset));
        return cursor;
    }
};

// The window's instructions: the memo Memo1 of a TForm1.
bool isInstructions(QObject* object) {
    return object->objectName() == QLatin1String("Memo1") &&
           qobject_cast<TForm1*>(object->parent()) != nullptr;
}

// Called by Qt with each class name of the object, the most derived first.
QAccessibleInterface* interfaceFor(const QString& className, QObject* object) {
    if (className == QLatin1String("TForm1"))
        return new QAccessibleWidget(static_cast<TForm1*>(object), QAccessible::Window);
    if (className == QLatin1String("TSpinEdit"))
        return new SpinEditAccessible(static_cast<TSpinEdit*>(object));
    if (className == QLatin1String("QPlainTextEdit") && isInstructions(object))
        return new ReadOnlyTextAccessible(static_cast<QPlainTextEdit*>(object));
    return nullptr;
}

}  // namespace

void installAccessibleInterfaces() {
    static const bool installed = [] {
        QAccessible::installFactory(&interfaceFor);
        return true;
    }();
    (void)installed;
}

void reportValueChanges(TSpinEdit* field) {
    QObject::connect(field, &TSpinEdit::valueSet, field, [field](std::int32_t value) {
        QAccessibleValueChangeEvent event(field, value);
        QAccessible::updateAccessibility(&event);
    });
}
