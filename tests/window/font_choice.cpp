// Prints, one a line, the family that draws the window's font; the family that Qt draws
// in when it is given the window's families all at once, in their order (the choice that
// the window's font must keep); and "draws Macedonian" or "draws Cyrillic".
#include <QFontInfo>
#include <QGuiApplication>

#include <cstdio>

#include "window/display_text.h"

int main(int argc, char* argv[]) {
    QGuiApplication application(argc, argv);
    const QFont font = windowFont();
    QFont listed;
    listed.setFamilies({QString::fromLatin1(kMacedonianFontFamily), QStringLiteral("Liberation Sans"),
                        QStringLiteral("Arimo"), QStringLiteral("sans-serif")});
    listed.setStyleHint(QFont::SansSerif);
    listed.setPixelSize(11);
    std::printf("%s\n%s\n%s\n", qPrintable(QFontInfo(font).family()), qPrintable(QFontInfo(listed).family()),
                drawsMacedonian(font) ? "draws Macedonian" : "draws Cyrillic");
    return 0;
}
