/*
 * Each function builds its box on the stack and blocks in exec until it is closed; closing waits
 * for the window's last frame before the box is hidden and destroyed.
 */
#include "dispatch/error_box.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>

#include "dispatch/frame_delivery.h"

namespace {

// A stop box with one OK button; Ctrl+C copies its caption, text and button.
class ErrorBox : public QMessageBox {
public:
    ErrorBox(const QString& caption, const QString& text, QWidget* owner)
        : QMessageBox(QMessageBox::Critical, caption, text, QMessageBox::Ok, owner) {
        // Without this, Qt guesses the format, and a message with tags in it could be shown as
        // rich text.
        setTextFormat(Qt::PlainText);
        setWindowModality(Qt::ApplicationModal);
    }

    void setVisible(bool visible) override {
        // The wait must come before the base call: once hidden, the window would fail
        // awaitFrameDelivery's visibility check.
        if (!visible) awaitFrameDelivery(this);
        QMessageBox::setVisible(visible);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event != QKeySequence::Copy) {
            QMessageBox::keyPressEvent(event);
            return;
        }
        const QString rule = QStringLiteral("---------------------------\n");
        // Removing the mnemonic mark copies "&OK" as "OK".
        QGuiApplication::clipboard()->setText(rule + windowTitle() + '\n' + rule + text() + '\n' + rule +
                                              button(QMessageBox::Ok)->text().remove('&') + '\n' + rule);
    }
};

}  // namespace

void showErrorBox(const QString& text) {
    // Null when no window of the program is active: the box then has no owner.
    const QPointer<QWidget> active = QApplication::activeWindow();
    ErrorBox box(QCoreApplication::applicationName(), text, active);
    box.exec();
    if (active) active->activateWindow();
}

void showEscapedErrorBox(const QString& caption, const QString& text) {
    ErrorBox box(caption, text, nullptr);
    box.exec();
}
