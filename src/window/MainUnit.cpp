#include "window/MainUnit.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWindow>

#include "program/dispatch.h"
#include "window/TSpinEdit.h"
#include "window/busy_cursor.h"
#include "window/display_text.h"
#include "window/x11_frame.h"
#include "year_store/year_store.h"

namespace {

// The layout is designed for a text height of 12 pixels and scaled to the real one.
constexpr int kDesignedTextHeight = 12;
constexpr QPoint kPosition(200, 45);
constexpr QSize kDesignedOuterSize(280, 315);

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
    "sekoe startuvawena kompjuterot se do ",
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

// v * numerator / denominator, rounded half away from zero.
int mulDiv(int v, int numerator, int denominator) {
    const long long product = (long long)v * numerator;
    const long long half = denominator / 2;
    return int(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

}  // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      Label1(new QLabel(this)),
      Label2(new QLabel(this)),
      SpinEdit1(new TSpinEdit(this)),
      Memo1(new QPlainTextEdit(this)),
      CloseBitBtn(new QPushButton(this)) {
    const QFont font = windowFont();
    setFont(font);
    textHeight_ = QFontMetrics(font).height();
    setWindowTitle(toCyrillic(kCaption));

    Label1->setObjectName("Label1");
    Label1->setText(shownText(kPromptCaption, font));
    Label1->setGeometry(scaled({16, 230, 148, 12}));
    Label1->adjustSize();

    Label2->setObjectName("Label2");
    Label2->setText(shownText(kHeadingCaption, font));
    Label2->setGeometry(scaled({8, 8, 49, 12}));
    Label2->adjustSize();

    SpinEdit1->setObjectName("SpinEdit1");
    SpinEdit1->setGeometry(scaled({192, 224, 65, 21}));

    Memo1->setObjectName("Memo1");
    Memo1->setGeometry(scaled({8, 24, 257, 193}));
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
    CloseBitBtn->setGeometry(scaled({32, 256, 209, 25}));
    CloseBitBtn->setAutoDefault(true);  // Enter presses it when it has the focus
    connect(CloseBitBtn, &QPushButton::clicked, this, [this] { dispatch([this] { CloseBitBtnClick(); }); });

    setTabOrder(SpinEdit1, Memo1);
    setTabOrder(Memo1, CloseBitBtn);
    SpinEdit1->setFocus();

    outerSize_ = {mulDiv(kDesignedOuterSize.width(), textHeight_, kDesignedTextHeight),
                  mulDiv(kDesignedOuterSize.height(), textHeight_, kDesignedTextHeight)};
    move(kPosition);
    resize(outerSize_);

    dispatch([this] { FormCreate(); });
}

void TForm1::FormCreate() { SpinEdit1->setValue(LoadYear()); }

void TForm1::CloseBitBtnClick() {
    const BusyCursor busy;  // a save may wait for another saver's lock
    SaveYear(SpinEdit1->value());
    close();
}

QRect TForm1::scaled(const QRect& designed) const {
    auto scale = [this](int v) { return mulDiv(v, textHeight_, kDesignedTextHeight); };
    return {scale(designed.x()), scale(designed.y()), scale(designed.width()), scale(designed.height())};
}

void TForm1::setVisible(bool visible) {
    QWidget::setVisible(visible);
    if (visible) keepInTaskbar(this);
}

void TForm1::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    fitOuterSize();
}

void TForm1::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    fitOuterSize();
}

// The window manager reports its frame only once the window is mapped: then the window
// is placed once more, so that with its frame it has the designed place and size.
void TForm1::fitOuterSize() {
    if (outerSizeFitted_ || !isVisible()) return;
    const std::optional<QMargins> frame = reportedFrame(this);
    if (!frame) return;
    outerSizeFitted_ = true;
    setGeometry(QRect(kPosition, outerSize_).marginsRemoved(*frame));
}
