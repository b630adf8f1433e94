#include "support/modal_box.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

void answerNextBox(SeenBox& seen, std::function<void(QMessageBox*)> whileOpen) {
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, &seen, whileOpen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) return;
        poll->deleteLater();
        poll->stop();
        seen = {true,        box->windowTitle(),    box->text(),
                box->icon(), box->buttons().size(), box->parentWidget()};
        if (whileOpen) whileOpen(box);
        QTest::keyClick(box, Qt::Key_Return);
    });
    poll->start(10);
}
