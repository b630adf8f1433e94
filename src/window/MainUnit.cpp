#include "window/MainUnit.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include <optional>

#include "dispatch/dispatch.h"
#include "dispatch/frame_delivery.h"
#include "window/TSpinEdit.h"
#include "window/accessibility.h"
#include "window/busy_cursor.h"
#include "window/display_text.h"
#include "window/layout.h"
#include "window/system_beep.h"
#include "window/x11_frame.h"
#include "year_store/year_store.h"

namespace {

constexpr char kCaption[] = "Korekcija na sistemskoto vreme";
constexpr char kPromptCaption[] = "Vnesi ja momentnata godina:";
constexpr char kHeadingCaption[] = "Upatstvo";
constexpr char kButtonCaption[] = "Potvrdi ja Godinata";

// The instruction text, a line each; the trailing blanks belong to it.
constexpr const char* kInstructions[] = {
    "Nekoi 486-ki i postari kompjuteri ne ",
    "mo`at da izlezat na kraj so godinite od ",
    "noviot milenium (+2000). Kaj niv pri sekoe ",
    "startuvawe treba ra~no da se koregira ",
    "godinata za da kompjuterskata data bide ",
    "to~na. ",
    "",
    "So ovoj pomo{en program godinata vo ",
    "kompjuterot se podesuva avtomatski. Se ",
    "{to treba e edna{ godi{no posle Novata ",
    "Godina da se vnese momentnata godina koja ",
    "ponatamu avtomatski }e se koregira pri ",
    "sekoe startuvawe na kompjuterot se do ",
    "slednata godina. ",
    "",
    "Vidi vo upatstvoto za pravilna ",
    "instalacija!",
    "",
    "Za pra{awa i zabele{ki obratete se ",
    "kaj odr`uva~ot na va{iot kompjuter. ",
    "Programata e besplatna. ",
    "Verzija 1.0",
};

// Each line followed by a line break.
std::string instructionText() {
    std::string text;
    for (const char* line : kInstructions) text.append(line).append("\n");
    return text;
}

QRect toQRect(const layout::Rect& r) { return {r.left, r.top, r.width, r.height}; }

}  // namespace

TForm1::TForm1(const QFont& font, QWidget* parent)
    // An ordinary top-level window, which every window manager focuses when it maps it and
    // lists in the taskbar and in Alt+Tab; the hints take its minimise and maximise
    // buttons away where the window manager honours them.
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      Label1(new QLabel(this)),
      Label2(new QLabel(this)),
      SpinEdit1(new TSpinEdit(this)),
      Memo1(new QPlainTextEdit(this)),
      CloseBitBtn(new QPushButton(this)) {
    // Before the controls are set up: a listening screen reader asks for their
    // interfaces as soon as they change.
    installAccessibleInterfaces();
    setFont(font);
    textHeight_ = QFontMetrics(font).height();
    setWindowTitle(toCyrillic(kCaption));

    Label1->setObjectName("Label1");
    Label1->setText(shownText(kPromptCaption, font));
    Label1->setGeometry(scaled(layout::kLabel1));
    Label1->adjustSize();
    Label1->setBuddy(SpinEdit1);

    Label2->setObjectName("Label2");
    Label2->setText(shownText(kHeadingCaption, font));
    Label2->setGeometry(scaled(layout::kLabel2));
    Label2->adjustSize();
    Label2->setBuddy(Memo1);

    SpinEdit1->setObjectName("SpinEdit1");
    SpinEdit1->setGeometry(scaled(layout::kSpinEdit1));
    reportValueChanges(SpinEdit1);

    Memo1->setObjectName("Memo1");
    Memo1->setGeometry(scaled(layout::kMemo1));
    Memo1->setReadOnly(true);
    Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Memo1->setFocusPolicy(Qt::StrongFocus);
    Memo1->setTabChangesFocus(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setPlainText(shownText(instructionText(), font));

    CloseBitBtn->setObjectName("CloseBitBtn");
    CloseBitBtn->setText(shownText(kButtonCaption, font));
    CloseBitBtn->setGeometry(scaled(layout::kCloseBitBtn));
    CloseBitBtn->setAutoDefault(true);  // Enter presses it when it has the focus
    connect(CloseBitBtn, &QPushButton::clicked, this, [this] { dispatch([this] { CloseBitBtnClick(); }); });

    // What a screen reader speaks is Macedonian in Cyrillic, whichever font draws it.
    Label1->setAccessibleName(toCyrillic(kPromptCaption));
    Label2->setAccessibleName(toCyrillic(kHeadingCaption));
    SpinEdit1->setAccessibleName(toCyrillic(kPromptCaption));
    Memo1->setAccessibleName(toCyrillic(kHeadingCaption));
    CloseBitBtn->setAccessibleName(toCyrillic(kButtonCaption));

    setTabOrder(SpinEdit1, Memo1);
    setTabOrder(Memo1, CloseBitBtn);
    SpinEdit1->setFocus();

    // Until the window manager reports its frame, the outer size is taken for the window's.
    outer_ = outerRect();
    move(outer_.topLeft());
    resize(outer_.size());

    dispatch([this] { FormCreate(); });
}

void TForm1::FormCreate() { SpinEdit1->setValue(LoadYear()); }

void TForm1::CloseBitBtnClick() {
    // A text that does not convert is no year: storing 0 for it would report success.
    const std::optional<std::int32_t> year = SpinEdit1->convertedText();
    if (!year) {
        systemBeep();
        emit confirmationRefused();
        SpinEdit1->setFocus(Qt::OtherFocusReason);
        SpinEdit1->selectAll();
        return;
    }
    // The busy cursor only while a save waits for another saver's lock: loading the
    // cursor theme for every save would slow each confirmation.
    std::optional<BusyCursor> busy;
    SaveYear(*year, [&busy] { busy.emplace(); });
    close();
}

QRect TForm1::scaled(const layout::Rect& designed) const {
    return toQRect(layout::scaled(designed, textHeight_));
}

// The designed outer rectangle, moved into the available area of the screen at the
// designed place when it would stick out.
QRect TForm1::outerRect() const {
    const layout::Rect designed{layout::kWindowLeft, layout::kWindowTop,
                                layout::scaled(layout::kOuterWidth, textHeight_),
                                layout::scaled(layout::kOuterHeight, textHeight_)};
    const QScreen* screen = QGuiApplication::screenAt({designed.left, designed.top});
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return toQRect(designed);
    const QRect area = screen->availableGeometry();
    return toQRect(layout::keptInside(designed, {area.x(), area.y(), area.width(), area.height()}));
}

// Hidden first, as TForm1::setVisible hides it: destroying a shown window hides it
// without that.
TForm1::~TForm1() { hide(); }

void TForm1::setVisible(bool visible) {
    if (!visible) awaitFrameDelivery(this);
    if (visible) writeLegacyTitles(this);  // before the window is mapped
    QWidget::setVisible(visible);
    if (!visible) return;
    // Elsewhere than on X11 the frame is known once the window is shown.
    if (!onX11()) QMetaObject::invokeMethod(this, &TForm1::fitToFrame, Qt::QueuedConnection);
}

void TForm1::changeEvent(QEvent* event) {
    // Qt has written its own legacy title by now; it is written over once the window exists.
    if ((event->type() == QEvent::WindowTitleChange || event->type() == QEvent::IconTextChange) &&
        testAttribute(Qt::WA_WState_Created))
        writeLegacyTitles(this);
    QWidget::changeEvent(event);
}

// An X11 window manager reports its frame by a property of the window, once it has
// framed it; Qt takes the new frame in after this event, so the fit is queued behind it.
bool TForm1::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    if (!fitted_ && isFrameReport(eventType, message))
        QMetaObject::invokeMethod(this, &TForm1::fitToFrame, Qt::QueuedConnection);
    return QWidget::nativeEvent(eventType, message, result);
}

// Once, when the frame is known: with its frame the window takes the outer size, or more
// where the frame is larger than the designed one. Its corner was placed with the frame
// when it was first shown. On Wayland, where the compositor places the window, the
// designed outer size stays the client size.
void TForm1::fitToFrame() {
    if (fitted_ || !isVisible() || windowHandle() == nullptr) return;
    if (onX11()) {
        fitted_ = fitOuterSize(this, outer_.size(),
                               {layout::scaled(layout::kClientWidth, textHeight_),
                                layout::scaled(layout::kClientHeight, textHeight_)});
        return;
    }
    fitted_ = true;
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        resize(outer_.marginsRemoved(windowHandle()->frameMargins()).size());
}
