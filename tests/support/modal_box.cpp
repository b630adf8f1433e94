/*
 * Answers a message box from a timer, since the call that opens a modal box may not return until
 * it is closed, while its event loop still runs timers.
 */
#include "support/modal_box.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

NextBoxAnswer::NextBoxAnswer(SeenBox& seen, std::function<void(QMessageBox*)> whileOpen) : seen_(seen) {
    QObject::connect(&poll_, &QTimer::timeout, [this, whileOpen = std::move(whileOpen)] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) return;
        // Stopped first, so that no later tick answers again if whileOpen runs events.
        poll_.stop();
        seen_ = {true,        box->windowTitle(),    box->text(),
                 box->icon(), box->buttons().size(), box->parentWidget()};
        if (whileOpen) whileOpen(box);
        QTest::keyClick(box, Qt::Key_Return);
    });
    poll_.start(10);
}

NextBoxAnswer::~NextBoxAnswer() {
    if (!seen_.shown) ADD_FAILURE() << "no message box opened";
}
