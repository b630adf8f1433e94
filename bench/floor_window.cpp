// The floor of the start-up benchmark: a bare Qt Widgets window of the year entry
// window's size with one label, and nothing else.
#include <QApplication>
#include <QLabel>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QLabel window(QStringLiteral("Upatstvo"));
    window.resize(303, 341);
    window.move(200, 45);
    window.show();
    return QApplication::exec();
}
