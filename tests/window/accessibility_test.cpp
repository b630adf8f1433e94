// What a screen reader is told of the window, read through Qt's accessibility as the
// AT-SPI bridge reads it: roles, names, label relations, the field's value, the memo's
// text, and the events of focus and value changes. Built twice: without the Macedonian
// font, and with a font named "MAC C Swiss" installed; a screen reader hears Cyrillic in
// both.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>

#include "window/display_text.h"
#include "window/window_fixture.h"

#ifdef MAC_FONT_FILE
#define ACCESSIBLE_WINDOW AccessibleWindowInMacFont
#else
#define ACCESSIBLE_WINDOW AccessibleWindow
#endif

namespace {

class ACCESSIBLE_WINDOW : public WindowTest {
protected:
    static void SetUpTestSuite() {
#ifdef MAC_FONT_FILE
        ASSERT_GE(QFontDatabase::addApplicationFont(MAC_FONT_FILE), 0);
#endif
    }

    static QAccessibleInterface* accessible(QObject* object) {
        QAccessibleInterface* found = QAccessible::queryAccessibleInterface(object);
        EXPECT_NE(found, nullptr) << object->objectName().toStdString();
        return found;
    }
};

QString utf8(const char* text) { return QString::fromUtf8(text); }

TEST_F(ACCESSIBLE_WINDOW, WindowIsDrawnInTheFontOfThisBuild) {
    openWindow();
#ifdef MAC_FONT_FILE
    EXPECT_TRUE(drawsMacedonian(form->font()));
    EXPECT_EQ(control<QLabel>("Label1")->text(), "Vnesi ja momentnata godina:");
#else
    EXPECT_FALSE(drawsMacedonian(form->font()));
#endif
}

TEST_F(ACCESSIBLE_WINDOW, EachControlHasItsRoleAndMacedonianName) {
    openWindow();
    struct Row {
        const char* control;  // object name, or "" for the window
        QAccessible::Role role;
        const char* name;
        const char* labelledBy;  // object name, or "" for none
    };
    const Row rows[] = {
        {"", QAccessible::Window, "Корекција на системското време", ""},
        {"Label1", QAccessible::StaticText, "Внеси ја моментната година:", ""},
        {"Label2", QAccessible::StaticText, "Упатство", ""},
        {"SpinEdit1", QAccessible::SpinBox, "Внеси ја моментната година:", "Label1"},
        {"Memo1", QAccessible::EditableText, "Упатство", "Label2"},
        {"CloseBitBtn", QAccessible::Button, "Потврди ја Годината", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.control);
        QObject* object = *row.control ? control<QWidget>(row.control) : form.get();
        QAccessibleInterface* iface = accessible(object);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->role(), row.role);
        EXPECT_EQ(iface->text(QAccessible::Name), utf8(row.name));
        // Each pair is (the other, what the other is to this one).
        const auto labels = iface->relations(QAccessible::Label);
        if (*row.labelledBy) {
            ASSERT_EQ(labels.size(), 1);
            EXPECT_EQ(labels[0].first->object(), control<QWidget>(row.labelledBy));
            // The label names what it labels, as the other side of the relation.
            const auto labelled =
                accessible(control<QWidget>(row.labelledBy))->relations(QAccessible::Labelled);
            ASSERT_EQ(labelled.size(), 1);
            EXPECT_EQ(labelled[0].first->object(), object);
        } else {
            EXPECT_TRUE(labels.isEmpty());
        }
    }
}

TEST_F(ACCESSIBLE_WINDOW, ArrowButtonsAreNamedPushButtonsOfTheField) {
    openWindow();
    QAccessibleInterface* spin = accessible(field());
    const struct {
        QWidget* button;
        const char* name;
    } buttons[] = {{field()->upButton(), "Зголеми"}, {field()->downButton(), "Намали"}};
    for (const auto& b : buttons) {
        QAccessibleInterface* iface = accessible(b.button);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->role(), QAccessible::Button);
        EXPECT_EQ(iface->text(QAccessible::Name), utf8(b.name));
        EXPECT_EQ(iface->parent(), spin);
        EXPECT_GE(spin->indexOfChild(iface), 0);
    }
    // Pressing one through its action steps the field, as a click does (Qt shows the
    // press for a moment before it clicks).
    accessible(field()->upButton())->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(QTest::qWaitFor([this] { return field()->text() == "2004"; }))
        << field()->text().toStdString();
}

TEST_F(ACCESSIBLE_WINDOW, FieldHasAValueWithinThe32BitBounds) {
    openWindow();
    QAccessibleInterface* iface = accessible(field());
    QAccessibleValueInterface* value = iface->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->currentValue().toInt(), 2003);
    EXPECT_EQ(value->minimumValue().toInt(), -2147483647);
    EXPECT_EQ(value->maximumValue().toInt(), 2147483647);
    EXPECT_EQ(value->minimumStepSize().toInt(), 1);
    EXPECT_EQ(iface->text(QAccessible::Value), "2003");

    // Set by a screen reader: the field shows it; out of bounds it stops at the bound.
    const struct {
        double set;
        const char* shown;
    } cases[] = {{2012, "2012"}, {-5, "-5"}, {1e12, "2147483647"}, {-1e12, "-2147483647"}};
    for (const auto& c : cases) {
        value->setCurrentValue(c.set);
        EXPECT_EQ(field()->text(), c.shown) << c.set;
    }
    // A text that does not convert has the value 0, as the field has; a screen reader is
    // given no number for it, as for an empty field, and told that the value is
    // indeterminate (the bus has no "no value": the bridge sends 0 for it) and that it
    // has no step (a negative one), which a reader takes as no number to say.
    const struct {
        const char* text;
        QVariant value;
    } texts[] = {{"abc", QVariant()}, {"", QVariant()}, {"-", QVariant()}, {"2012", 2012}, {" -5", -5}};
    for (const auto& t : texts) {
        field()->setText(t.text);
        EXPECT_EQ(value->currentValue(), t.value) << t.text;
        EXPECT_EQ(iface->state().checkStateMixed, !t.value.isValid()) << t.text;
        EXPECT_FALSE(iface->state().checked) << t.text;
        EXPECT_EQ(value->minimumStepSize().toDouble(), t.value.isValid() ? 1 : -1) << t.text;
    }

    const QAccessible::State state = iface->state();
    EXPECT_TRUE(state.focusable);
    EXPECT_TRUE(state.editable);
    EXPECT_FALSE(state.readOnly);
}

TEST_F(ACCESSIBLE_WINDOW, FieldTextCanBeReadSelectedAndEdited) {
    openWindow();
    QAccessibleInterface* iface = accessible(field());
    QAccessibleTextInterface* text = iface->textInterface();
    QAccessibleEditableTextInterface* editable = iface->editableTextInterface();
    ASSERT_NE(text, nullptr);
    ASSERT_NE(editable, nullptr);
    EXPECT_EQ(text->characterCount(), 4);
    EXPECT_EQ(text->text(0, 4), "2003");
    // The whole text is selected when the window opens.
    ASSERT_EQ(text->selectionCount(), 1);
    int start = -1, end = -1;
    text->selection(0, &start, &end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 4);

    text->setSelection(0, 1, 3);
    EXPECT_EQ(field()->selectedText(), "00");
    text->removeSelection(0);
    EXPECT_EQ(text->selectionCount(), 0);
    text->setCursorPosition(2);
    EXPECT_EQ(field()->cursorPosition(), 2);

    editable->replaceText(2, 4, "12");
    EXPECT_EQ(field()->text(), "2012");
    editable->deleteText(0, 2);
    EXPECT_EQ(field()->text(), "12");
    editable->insertText(0, "20");
    EXPECT_EQ(field()->text(), "2012");

    // What a screen reader puts in, as the whole text or in place of a part, is kept up
    // to its first line break, as a paste is.
    const struct {
        const char* call;
        void (*put)(QAccessibleInterface*);
        const char* text;
    } lineBreaks[] = {
        {"the whole text",
         [](QAccessibleInterface* i) {
             i->editableTextInterface()->replaceText(0, i->textInterface()->characterCount(), "2012\n1999");
         },
         "2012"},
        {"the value", [](QAccessibleInterface* i) { i->setText(QAccessible::Value, "1999\r\n2012"); },
         "1999"},
        {"a part", [](QAccessibleInterface* i) { i->editableTextInterface()->replaceText(2, 4, "12\r1999"); },
         "2012"},
        {"after a line break",
         [](QAccessibleInterface* i) { i->editableTextInterface()->insertText(4, "\n5"); }, "2003"},
    };
    for (const auto& c : lineBreaks) {
        field()->setText("2003");
        c.put(iface);
        EXPECT_EQ(field()->text(), c.text) << c.call;
    }

    // The character rectangles run left to right inside the field, and a point inside one
    // gives its offset.
    const QRect first = text->characterRect(0), second = text->characterRect(1);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_LT(first.left(), second.left());
    EXPECT_TRUE(QRect(field()->mapToGlobal(QPoint(0, 0)), field()->size()).contains(first));
    EXPECT_EQ(text->offsetAtPoint(second.center() + QPoint(1, 0)), 1);
    EXPECT_TRUE(text->characterRect(4).isNull());
}

TEST_F(ACCESSIBLE_WINDOW, MemoIsAReadOnlyMultiLineTextSpokenInCyrillic) {
    openWindow();
    QAccessibleInterface* iface = accessible(memo());
    const QAccessible::State state = iface->state();
    EXPECT_TRUE(state.readOnly);
    EXPECT_TRUE(state.multiLine);
    EXPECT_FALSE(state.editable);
    EXPECT_EQ(iface->editableTextInterface(), nullptr);

    QAccessibleTextInterface* text = iface->textInterface();
    ASSERT_NE(text, nullptr);
    const QString spoken = text->text(0, text->characterCount());
    EXPECT_EQ(spoken, iface->text(QAccessible::Value));
    EXPECT_EQ(spoken.size(), memo()->toPlainText().size());
    const QStringList lines = spoken.split('\n');
    ASSERT_EQ(lines.size(), 23);
    EXPECT_EQ(lines[1], utf8("можат да излезат на крај со годините од "));
    EXPECT_EQ(lines[3], utf8("стартување треба рачно да се корегира "));
    EXPECT_EQ(lines[9], utf8("што треба е еднаш годишно после Новата "));
    EXPECT_EQ(lines[11], utf8("понатаму автоматски ќе се корегира при "));
    EXPECT_EQ(lines[19], utf8("кај одржувачот на вашиот компјутер. "));
    // No 7-bit letter is left in what is spoken.
    for (const QChar c : spoken) EXPECT_FALSE(c.isLetter() && c.unicode() < 0x80) << spoken.toStdString();

    // Line by line, as a screen reader reads on.
    int start = -1, end = -1;
    EXPECT_EQ(text->textAtOffset(0, QAccessible::LineBoundary, &start, &end),
              utf8("Некои 486-ки и постари компјутери не \n"));

    // Selections and the caret are the memo's own.
    text->setSelection(0, 0, 5);
    EXPECT_EQ(memo()->textCursor().selectedText(), memo()->toPlainText().left(5));
    text->selection(0, &start, &end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 5);
    EXPECT_EQ(text->cursorPosition(), 5);

    // A point inside the rectangle of a character gives its offset.
    const int offset = int(memo()->toPlainText().indexOf('\n')) + 3;  // on the second line
    const QRect rect = text->characterRect(offset);
    ASSERT_FALSE(rect.isEmpty());
    EXPECT_EQ(text->offsetAtPoint(rect.center()), offset);

    // What the memo shows is inside its view; a character scrolled out of it is off the
    // screen, with no size: below it while the memo is scrolled to its top, above it
    // while the memo is scrolled to its end.
    const QRect screen = memo()->screen()->geometry();
    const QRect view(memo()->viewport()->mapToGlobal(QPoint(0, 0)), memo()->viewport()->size());
    const int first = 0, nearEnd = int(spoken.indexOf(lines[19]));
    QScrollBar* scroll = memo()->verticalScrollBar();
    ASSERT_GT(scroll->maximum(), 0) << "the memo does not scroll";
    const struct {
        int scrolledTo;
        int shown, hidden;
        bool hiddenBelow;
    } views[] = {{scroll->minimum(), first, nearEnd, true}, {scroll->maximum(), nearEnd, first, false}};
    for (const auto& v : views) {
        SCOPED_TRACE(v.scrolledTo);
        scroll->setValue(v.scrolledTo);
        EXPECT_TRUE(view.contains(text->characterRect(v.shown)));
        const QRect hidden = text->characterRect(v.hidden);
        EXPECT_TRUE(hidden.isEmpty());
        if (v.hiddenBelow) EXPECT_GT(hidden.top(), screen.bottom());
        else EXPECT_LT(hidden.top(), screen.top());
    }
}

// The memo's interface is the window's Memo1 only: any other plain-text edit of the
// process keeps Qt's own, which can edit its text.
TEST_F(ACCESSIBLE_WINDOW, OtherPlainTextEditsKeepQtsInterface) {
    openWindow();
    EXPECT_EQ(accessible(memo())->editableTextInterface(), nullptr);
    QPlainTextEdit inTheWindow(form.get());
    QPlainTextEdit namedLikeIt;
    namedLikeIt.setObjectName("Memo1");
    for (QPlainTextEdit* other : {&inTheWindow, &namedLikeIt}) {
        QAccessibleInterface* iface = accessible(other);
        ASSERT_NE(iface, nullptr);
        EXPECT_NE(iface->editableTextInterface(), nullptr) << other->objectName().toStdString();
    }
}

// The focus and value events that the field sends, beside those of Qt's own spin box
// put through the same steps.
class RecordedEvents {
public:
    RecordedEvents() {
        recording_ = this;
        QAccessible::installUpdateHandler(&RecordedEvents::record);
    }
    ~RecordedEvents() {
        QAccessible::installUpdateHandler(nullptr);
        recording_ = nullptr;
    }
    // "focus", "value N", "selection" or "text" for each event of the given kinds that the
    // object was the source of.
    QStringList of(QObject* object, const QStringList& kinds = {"focus", "value"}) const {
        QStringList found;
        for (const auto& [source, event] : events_)
            if (source == object && kinds.contains(event.section(' ', 0, 0))) found << event;
        return found;
    }

private:
    static void record(QAccessibleEvent* event) {
        if (event->type() == QAccessible::Focus)
            recording_->events_.push_back({event->object(), QStringLiteral("focus")});
        if (event->type() == QAccessible::TextSelectionChanged)
            recording_->events_.push_back({event->object(), QStringLiteral("selection")});
        if (event->type() == QAccessible::TextInserted || event->type() == QAccessible::TextRemoved ||
            event->type() == QAccessible::TextUpdated)
            recording_->events_.push_back({event->object(), QStringLiteral("text")});
        if (event->type() == QAccessible::ValueChanged)
            recording_->events_.push_back(
                {event->object(),
                 QStringLiteral("value %1")
                     .arg(static_cast<QAccessibleValueChangeEvent*>(event)->value().toInt())});
    }
    static inline RecordedEvents* recording_ = nullptr;
    std::vector<std::pair<QObject*, QString>> events_;
};

// Qt sends its accessibility events only while a screen reader listens on the bus, or
// while it is told to as if one did: never on the offscreen platform. The binaries built
// to run on the bus (ON_ACCESSIBILITY_BUS) wait for Qt to have reached the bus, which it
// does once the event loop runs, and fail where it never does; elsewhere the event tests
// are skipped.
#ifdef ON_ACCESSIBILITY_BUS
#define REQUIRE_ACCESSIBILITY_EVENTS() \
    ASSERT_TRUE(QTest::qWaitFor([] { return QAccessible::isActive(); }, 30000)) << "Qt sends no events"
#else
#define REQUIRE_ACCESSIBILITY_EVENTS() \
    if (!QAccessible::isActive())      \
    GTEST_SKIP() << "no screen reader listens here: Qt sends no events (run with the accessibility bus)"
#endif

TEST_F(ACCESSIBLE_WINDOW, FocusAndValueChangesAreReportedAsBySpinBox) {
    REQUIRE_ACCESSIBILITY_EVENTS();
    openWindow();
    QSpinBox reference(form.get());
    reference.setRange(-2147483647, 2147483647);
    reference.setValue(2003);
    reference.show();
    RecordedEvents events;

    // Each gets the focus, is stepped up twice and down once, and loses the focus.
    for (QWidget* spin : {static_cast<QWidget*>(field()), static_cast<QWidget*>(&reference)}) {
        button()->setFocus(Qt::TabFocusReason);
        spin->setFocus(Qt::TabFocusReason);
        for (Qt::Key key : {Qt::Key_Up, Qt::Key_Up, Qt::Key_Down}) QTest::keyClick(spin, key);
        button()->setFocus(Qt::TabFocusReason);
    }
    const QStringList expected = {"focus", "value 2004", "value 2005", "value 2004"};
    EXPECT_EQ(events.of(&reference), expected);
    EXPECT_EQ(events.of(field()), expected);

    // A change of text that leaves the value as it was is no value change.
    field()->setText(" 2004");
    field()->setText("+2004");
    EXPECT_EQ(events.of(field()), expected);
}

// A reader hears the field on its focus, and reads its selection with it: the selection
// that the focus makes is not told ahead of the focus (it would be spoken as "selected"
// before the field's name). What is typed is told as changes of text: a value change for
// each digit would be spoken as the whole number once more.
TEST_F(ACCESSIBLE_WINDOW, FocusComesFirstAndTypingChangesTheTextOnly) {
    REQUIRE_ACCESSIBILITY_EVENTS();
    openWindow();
    RecordedEvents events;
    const QStringList kinds = {"focus", "selection", "value", "text"};
    // By the keyboard, back from a refused confirmation, and into an empty field.
    for (const char* text : {"2003", ""}) {
        for (const Qt::FocusReason reason :
             {Qt::TabFocusReason, Qt::BacktabFocusReason, Qt::OtherFocusReason}) {
            button()->setFocus(Qt::TabFocusReason);
            field()->setText(text);
            const qsizetype before = events.of(field(), kinds).size();
            field()->setFocus(reason);
            ASSERT_EQ(field()->selectedText(), text);
            const QStringList told = events.of(field(), kinds).mid(before);
            ASSERT_FALSE(told.isEmpty()) << reason;
            EXPECT_EQ(told.first(), "focus")
                << text << " " << reason << ": " << told.join(", ").toStdString();
        }
    }
    field()->setText("2003");
    field()->selectAll();

    QTest::keyClicks(field(), "2012");
    QTest::keyClick(field(), Qt::Key_Backspace);
    QTest::keyClicks(field(), "a");
    ASSERT_EQ(field()->text(), "201");
    EXPECT_EQ(events.of(field(), {"value"}), QStringList());
    EXPECT_GE(events.of(field(), {"text"}).size(), 5);

    // A step is a value change, also from a text that does not convert.
    QTest::keyClick(field(), Qt::Key_Up);
    field()->setText("");
    QTest::keyClick(field(), Qt::Key_Up);
    EXPECT_EQ(events.of(field(), {"value"}), (QStringList{"value 202", "value 1"}));
}

// The edit drops its selection when the focus leaves it for another control; a reader
// that follows the focus is not told of that (it would say "unselected" as it leaves the
// field, where a spin box says nothing). The selection is gone all the same.
TEST_F(ACCESSIBLE_WINDOW, FocusLeavingTheFieldTellsNoSelectionChange) {
    REQUIRE_ACCESSIBILITY_EVENTS();
    openWindow();
    RecordedEvents events;
    for (const Qt::FocusReason reason : {Qt::BacktabFocusReason, Qt::TabFocusReason, Qt::MouseFocusReason}) {
        field()->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(field()->selectedText(), "2003");
        const qsizetype before = events.of(field(), {"selection"}).size();
        button()->setFocus(reason);
        EXPECT_FALSE(field()->hasSelectedText()) << reason;
        EXPECT_EQ(events.of(field(), {"selection"}).size(), before) << reason;
    }
}

}  // namespace
