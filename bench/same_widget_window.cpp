// The second reference of the start-up benchmark: a plain Qt Widgets window with the
// year entry window's widgets, texts and geometry (as laid out for Liberation Sans at 11
// pixels, whose text height is 13) in that font, written with nothing but Qt.
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

#include <limits>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QWidget window;
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(11);
    window.setFont(font);
    window.setWindowTitle(QStringLiteral("Корекција на системското време"));

    auto* prompt = new QLabel(QStringLiteral("Внеси ја моментната година:"), &window);
    prompt->move(17, 249);
    prompt->adjustSize();
    auto* heading = new QLabel(QStringLiteral("Упатство"), &window);
    heading->move(9, 9);
    heading->adjustSize();

    auto* year = new QSpinBox(&window);
    year->setGeometry(208, 243, 70, 23);
    year->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    year->setValue(2003);
    prompt->setBuddy(year);

    auto* memo = new QPlainTextEdit(&window);
    memo->setGeometry(9, 26, 278, 209);
    memo->setReadOnly(true);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setPlainText(
        QStringLiteral("Некои 486-ки и постари компјутери не \n"
                       "можат да излезат на крај со годините од \n"
                       "новиот милениум (+2000). Кај нив при секое \n"
                       "стартување треба рачно да се корегира \n"
                       "годината за да компјутерската дата биде \n"
                       "точна. \n"
                       "\n"
                       "Со овој помошен програм годината во \n"
                       "компјутерот се подесува автоматски. Се \n"
                       "што треба е еднаш годишно после Новата \n"
                       "Година да се внесе моментната година која \n"
                       "понатаму автоматски ќе се корегира при \n"
                       "секое стартување на компјутерот се до \n"
                       "следната година. \n"
                       "\n"
                       "Види во упатството за правилна \n"
                       "инсталација!\n"
                       "\n"
                       "За прашања и забелешки обратете се \n"
                       "кај одржувачот на вашиот компјутер. \n"
                       "Програмата е бесплатна. \n"
                       "Верзија 1.0\n"));
    heading->setBuddy(memo);

    auto* confirm = new QPushButton(QStringLiteral("Потврди ја Годината"), &window);
    confirm->setGeometry(35, 277, 226, 27);

    year->setFocus();
    window.move(200, 45);
    window.resize(303, 341);
    window.show();
    return QApplication::exec();
}
