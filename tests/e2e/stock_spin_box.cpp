// Qt's own spin box and a button, beside which a screen reader's hearing of the year field
// tells Qt's behaviour from the field's: the spin box has the focus with its text
// selected when the window is shown, and the button ends the program.
#include <QApplication>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Stock"));
    auto* layout = new QVBoxLayout(&window);
    auto* spin = new QSpinBox;
    spin->setRange(-2147483647, 2147483647);
    spin->setValue(2003);
    spin->setAccessibleName(QStringLiteral("Year"));
    auto* done = new QPushButton(QStringLiteral("Done"));
    QObject::connect(done, &QPushButton::clicked, &application, &QApplication::quit);
    layout->addWidget(spin);
    layout->addWidget(done);
    window.show();
    spin->setFocus(Qt::TabFocusReason);
    return application.exec();
}
