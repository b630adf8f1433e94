// The second reference of the start-up benchmark: a plain Qt Widgets window with the
// year entry window's widgets, texts and geometry (as laid out for Liberation Sans at 11
// pixels, whose text height is 13) in that font, written with nothing but Qt.
//
// With --write, its button saves the bytes that the program saves on a first
// confirmation, durably and with nothing but the system calls that needs (a temporary
// file written and flushed, renamed over SysTime.ini in the settings directory, the
// directory flushed), then closes the window: the reference of confirm -> exit.
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

namespace {

// The settings directory: $XDG_CONFIG_HOME when absolute, else ~/.config.
QByteArray settingsDirectory() {
    const QByteArray home = qgetenv("XDG_CONFIG_HOME");
    return home.startsWith('/') ? home : QDir::homePath().toLocal8Bit() + "/.config";
}

void saveDurably(std::string_view content) {
    const QByteArray dir = settingsDirectory();
    const QByteArray temporary = dir + "/.SysTime.ini.new", target = dir + "/SysTime.ini";
    const int fd = open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int dirFd = open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || dirFd < 0 || write(fd, content.data(), content.size()) != ssize_t(content.size()) ||
        fsync(fd) != 0 || close(fd) != 0 || rename(temporary.constData(), target.constData()) != 0 ||
        fsync(dirFd) != 0 || close(dirFd) != 0)
        std::exit(1);
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    const bool writes = argc > 1 && std::strcmp(argv[1], "--write") == 0;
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
    if (writes) {
        QObject::connect(confirm, &QPushButton::clicked, &window, [&window] {
            saveDurably("[SystemTime]\nYear=2003\n");
            window.close();
        });
    }

    year->setFocus();
    window.move(200, 45);
    window.resize(303, 341);
    window.show();
    return QApplication::exec();
}
