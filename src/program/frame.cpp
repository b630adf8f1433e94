#include "program/frame.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QResource>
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

// The icon MAINICON, at each size rendered at the build as raw square pixels. Each is
// taken by its name: a pattern would be matched by a regular expression engine, a
// library loaded for it alone.
QIcon mainIcon() {
    QIcon icon;
    for (const int side : {MAINICON_SIZES}) {
        const QByteArray pixels =
            QResource(QStringLiteral(":/MAINICON-%1.argb").arg(side)).uncompressedData();
        if (pixels.size() != qsizetype(side) * side * 4) continue;  // never read past the pixels
        const QImage image(reinterpret_cast<const uchar*>(pixels.constData()), side, side,
                           QImage::Format_ARGB32_Premultiplied);
        icon.addPixmap(QPixmap::fromImage(image.copy()));  // the image only borrows pixels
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
        // The application id, by which Wayland desktops link the window to the menu entry
        // and its icon.
        QGuiApplication::setDesktopFileName(QStringLiteral("org.systime.systime"));
        QWidget* window = makeMainWindow();
        // Taskbars that show icon names name the entry by the title too.
        window->setWindowIconText(QCoreApplication::applicationName());
        // Closing the main window, in any way, ends the program.
        window->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(window, &QObject::destroyed, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        window->show();
        return QApplication::exec();
    } catch (...) {
        return reportEscapedError();
    }
}
