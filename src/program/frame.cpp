#include "program/frame.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

#include "program/app_title.h"
#include "program/escaped_error.h"

namespace {

QtMessageHandler defaultMessageHandler = nullptr;

// While the application object is being created: a platform that cannot be opened ends
// the program with one clear line instead of Qt's warnings and an abort.
void startupMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg) {
        std::fputs("systime: no display to show the window on\n", stderr);
        std::_Exit(1);
    }
    if (QLatin1String(context.category ? context.category : "").startsWith(QLatin1String("qt.qpa")))
        return;  // the line above says what they would
    defaultMessageHandler(type, context, message);
}

// The icon MAINICON at the sizes that title bars, taskbars and menus ask for.
QIcon mainIcon() {
    QSvgRenderer svg(QStringLiteral(":/MAINICON.svg"));
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        svg.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

std::unique_ptr<QApplication> openApplication(char* programName) {
    static int argc = 1;
    static char* argv[] = {programName, nullptr};
    defaultMessageHandler = qInstallMessageHandler(startupMessageHandler);
    auto application = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(defaultMessageHandler);
    QApplication::setWindowIcon(mainIcon());
    return application;
}

int runMainWindow(const std::function<QWidget*()>& makeMainWindow) {
    try {
        QCoreApplication::setApplicationName(applicationTitle(QCoreApplication::applicationFilePath()));
        QWidget* window = makeMainWindow();
        // Closing the main window, in any way, ends the program.
        window->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(window, &QObject::destroyed, qApp, &QCoreApplication::quit,
                         Qt::QueuedConnection);
        window->show();
        return QApplication::exec();
    } catch (...) {
        return reportEscapedError();
    }
}
