#pragma once

#include <QGuiApplication>

// Shows the busy cursor over the program's windows while it exists, for work that
// keeps the event loop waiting, such as a save that waits for another saver's lock.
class BusyCursor {
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};
