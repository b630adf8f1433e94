// Renders the SVG icon at the build: PNG files to install, and raw premultiplied ARGB
// pixels for the program, which so needs neither an SVG renderer nor an image reader
// (whose plugins take long to look up) at its start.
//
// Usage: render_icon ICON.svg OUTPUT_PREFIX SIZE...
//        (writes OUTPUT_PREFIX-SIZE.png and OUTPUT_PREFIX-SIZE.argb)
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: render_icon ICON.svg OUTPUT_PREFIX SIZE...\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
    if (!svg.isValid()) return 1;
    for (int i = 3; i < argc; ++i) {
        const int size = QByteArray(argv[i]).toInt();
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        svg.render(&painter);
        painter.end();
        const QString name = QStringLiteral("%1-%2").arg(QString::fromLocal8Bit(argv[2])).arg(size);
        QFile raw(name + ".argb");
        if (!image.save(name + ".png") || !raw.open(QIODevice::WriteOnly) ||
            raw.write(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()) !=
                image.sizeInBytes())
            return 1;
    }
    return 0;
}
