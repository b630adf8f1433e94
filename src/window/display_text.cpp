#include "window/display_text.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>

#include <algorithm>

namespace {

// The 7-bit letters and what they stand for, lower case then upper case.
constexpr std::u16string_view kSevenBit =
    u"abvgd|e`zyijklqmnwoprst}ufhc~x{"
    u"ABVGD\\E@ZYIJKLQMNWOPRST]UFHC^X[";
constexpr std::u16string_view kCyrillic =
    u"абвгдѓежзѕијклљмнњопрстќуфхцчџш"
    u"АБВГДЃЕЖЗЅИЈКЛЉМНЊОПРСТЌУФХЦЧЏШ";
static_assert(kSevenBit.size() == kCyrillic.size());

// True when Qt's name of a family is family: Qt names one that several foundries make
// "Family [Foundry]", once for each. Family names match in any case, as Qt matches them.
bool namesFamily(const QString& name, const QString& family) {
    return name.compare(family, Qt::CaseInsensitive) == 0 ||
           name.startsWith(family + QStringLiteral(" ["), Qt::CaseInsensitive);
}

}  // namespace

QString toCyrillic(std::string_view text) {
    QString shown;
    shown.reserve(qsizetype(text.size()));
    for (const char c : text) {
        const std::size_t at = kSevenBit.find(char16_t(static_cast<unsigned char>(c)));
        shown += at == std::u16string_view::npos ? QChar::fromLatin1(c) : QChar(kCyrillic[at]);
    }
    return shown;
}

QFont windowFont() {
    // Without the Macedonian font: a face with the widths of the Swiss design that the
    // window was laid out for, so that each line of the instructions fits on one line.
    // The first installed one is chosen here from one listing of the installed families:
    // a family that is missing would make Qt ask fontconfig for its fallbacks, a search
    // through every font.
    const QStringList installed = QFontDatabase::families();
    QString family = QStringLiteral("sans-serif");
    for (const QString& candidate : {QString::fromLatin1(kMacedonianFontFamily),
                                     QStringLiteral("Liberation Sans"), QStringLiteral("Arimo")}) {
        if (std::ranges::any_of(installed,
                                [&](const QString& name) { return namesFamily(name, candidate); })) {
            family = candidate;
            break;
        }
    }
    QFont font(family);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    return font;
}

bool drawsMacedonian(const QFont& font) {
    return namesFamily(QFontInfo(font).family(), QString::fromLatin1(kMacedonianFontFamily));
}

QString shownText(std::string_view text, const QFont& font) {
    return drawsMacedonian(font) ? QString::fromLatin1(text.data(), qsizetype(text.size()))
                                 : toCyrillic(text);
}
