#include "program/escaped_error.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "dispatch/error_box.h"
#include "dispatch/error_names.h"
#include "program/raise_address.h"
#include "window/display_text.h"

namespace {

constexpr char kCaption[] = "Gre{ka vo programata";
constexpr char kText[] = "Gre{ka %1 vo modul %2 kaj %3.\n%4%5";
constexpr int kModuleNameLength = 63;

}  // namespace

QString escapedErrorText(const QString& className, const QString& moduleName, std::uintptr_t raiseOffset,
                         const QString& message) {
    const QString address = QString::number(qulonglong(raiseOffset), 16).toUpper().rightJustified(8, '0');
    const QString period = !message.isEmpty() && !message.endsWith('.') ? "." : "";
    // The words are Macedonian and shown in Cyrillic; what fills the blanks is not. All
    // blanks are filled in one pass, so a "%" in what fills one is left as it is.
    return toCyrillic(kText).arg(className, moduleName, address, message, period);
}

int reportEscapedError() {
    const QString module = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    showEscapedErrorBox(toCyrillic(kCaption),
                        escapedErrorText(currentErrorClassName(), module.left(kModuleNameLength),
                                         lastRaiseOffset(), currentErrorMessage()));
    return 1;
}
