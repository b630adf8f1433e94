#pragma once

#include <QMessageBox>
#include <QTimer>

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

// While it lives, answers the next modal message box: once one is open, records it in
// seen, runs whileOpen with it, and presses its OK button with the Return key. The
// caller then runs what opens the box. Going out of scope it stops looking, so that it
// cannot answer a later test's box, and fails the test when no box came.
class NextBoxAnswer {
public:
    explicit NextBoxAnswer(SeenBox& seen, std::function<void(QMessageBox*)> whileOpen = {});
    ~NextBoxAnswer();
    NextBoxAnswer(const NextBoxAnswer&) = delete;
    NextBoxAnswer& operator=(const NextBoxAnswer&) = delete;

private:
    SeenBox& seen_;
    QTimer poll_;
};
