#pragma once

#include <QMessageBox>

#include <functional>

// What a test saw of a message box.
struct SeenBox {
    bool shown = false;
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QList<QAbstractButton*>::size_type buttonCount = 0;
    QWidget* owner = nullptr;
};

// Once a modal message box is open, records it in seen, runs whileOpen with it, and
// presses its OK button with the Return key. Returns at once; the caller then runs
// what opens the box.
void answerNextBox(SeenBox& seen, std::function<void(QMessageBox*)> whileOpen = {});
