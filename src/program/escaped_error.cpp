#include "program/escaped_error.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <string_view>

#include "dispatch/error_box.h"
#include "dispatch/error_names.h"
#include "program/raise_address.h"
#include "window/display_text.h"

namespace {

constexpr char kCaption[] = "Gre{ka vo programata";
constexpr std::string_view kText = "Gre{ka %s vo modul %s kaj %p.\n%s%s";
constexpr int kModuleNameLength = 63;

}  // namespace

QString escapedErrorText(const QString& className, const QString& moduleName,
                         std::uintptr_t raiseOffset, const QString& message) {
    const bool addPeriod = !message.isEmpty() && !message.endsWith('.');
    const QString strings[] = {className, moduleName, message, addPeriod ? "." : ""};
    const QString* nextString = strings;
    // The words are Macedonian and shown in Cyrillic; what fills the blanks is not.
    QString text;
    for (std::size_t i = 0; i < kText.size(); ++i) {
        const char conversion = kText[i] == '%' && i + 1 < kText.size() ? kText[i + 1] : '\0';
        if (conversion == 's') {
            text += *nextString++;
            ++i;
        } else if (conversion == 'p') {
            text += QString("%1").arg(qulonglong(raiseOffset), 8, 16, QChar('0')).toUpper();
            ++i;
        } else {
            text += toCyrillic(kText.substr(i, 1));
        }
    }
    return text;
}

int reportEscapedError() {
    const QString module = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    showEscapedErrorBox(toCyrillic(kCaption),
                        escapedErrorText(currentErrorClassName(), module.left(kModuleNameLength),
                                         lastRaiseOffset(), currentErrorMessage()));
    return 1;
}
