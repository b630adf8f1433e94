#pragma once

#include <QAbstractButton>
#include <QBasicTimer>
#include <QClipboard>
#include <QLineEdit>

#include <cstdint>
#include <optional>

// One arrow button of the spin edit: steps once when released over it, and while held
// repeats first after 400 ms and then every 100 ms, as long as the pointer stays on it.
class TTimerSpeedButton : public QAbstractButton {
    Q_OBJECT

public:
    TTimerSpeedButton(Qt::ArrowType arrow, QWidget* parent);

signals:
    // The held button repeats its step.
    void repeated();

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    Qt::ArrowType arrow_;
    QBasicTimer repeatTimer_;
};

// The year field: an edit for one 32-bit integer with no bounds, stepped by 1 with the
// Up and Down keys and with the two arrow buttons at its right edge. Its value is its
// text converted by the integer rules, or 0 when the text does not convert. Like a
// single-line edit, it keeps a pasted or dropped text up to its first line break.
class TSpinEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit TSpinEdit(QWidget* parent);

    // The text converted by the integer rules, or nothing when it does not convert.
    std::optional<std::int32_t> convertedText() const;
    // The field's value: its converted text, or 0.
    std::int32_t value() const;
    void setValue(std::int32_t value);

    // Puts the text up to its first line break in place of the selection, or at the caret,
    // as a paste does.
    void insertFirstLine(const QString& text);

    TTimerSpeedButton* upButton() const { return upButton_; }
    TTimerSpeedButton* downButton() const { return downButton_; }

signals:
    // setValue changed the value (a step, FormCreate, a screen reader's setting); what
    // is typed or pasted changes the text only.
    void valueSet(std::int32_t value);
    // A typed character (a key, a dead key or compose sequence, an input method's
    // commit) was refused, and the system's beep sounded.
    void keyRefused();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void stepUp();
    void stepDown();
    void takeFocusFromButton();
    // Qt's object inside the edit that holds its text and sends the reports of its
    // changes to a screen reader; null where Qt has none.
    QObject* lineControl() const;
    // True when every character of the typed text may go into the field.
    bool isAccepted(const QString& typed) const;
    void refuse();
    // Pastes the first line of the clipboard's text, or of the selection's, at the caret.
    void pasteFirstLine(QClipboard::Mode mode);

    TTimerSpeedButton* upButton_;
    TTimerSpeedButton* downButton_;
    // The field as it was when the text that an input method composes began to show.
    struct Unchanged {
        QString text;
        int anchor, cursor;  // the selection runs from anchor to cursor
    };
    std::optional<Unchanged> beforeComposing_;
    // The focus came with a left press that has not yet reached the text or a button.
    bool focusedByLeftPress_ = false;
};
