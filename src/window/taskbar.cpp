/*
 * Deletes the window's owner property over Qt's own X connection; the flush sends the request at
 * once instead of leaving it in xcb's buffer.
 */
#include "window/taskbar.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

void keepInTaskbar(QWidget* window) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) return;
    xcb_delete_property(x11->connection(), xcb_window_t(window->winId()), XCB_ATOM_WM_TRANSIENT_FOR);
    xcb_flush(x11->connection());
}
