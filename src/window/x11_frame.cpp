#include "window/x11_frame.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// The X connection, or nullptr when the program does not run on X11.
xcb_connection_t* x11Connection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

template <class Reply>
using ReplyPointer = std::unique_ptr<Reply, decltype(&std::free)>;

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
    const ReplyPointer<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

xcb_atom_t frameExtentsAtom(xcb_connection_t* connection) {
    static const xcb_atom_t atom = internAtom(connection, "_NET_FRAME_EXTENTS");
    return atom;
}

}  // namespace

bool onX11() { return x11Connection() != nullptr; }

// Qt writes WM_TRANSIENT_FOR just before it maps a tool window, and the window type from
// the native window's flags; so the native window is made an ordinary one, which Qt maps
// without an owner, and given the utility type here.
void keepInTaskbar(QWidget* window) {
    xcb_connection_t* connection = x11Connection();
    if (connection == nullptr) return;
    const auto id = xcb_window_t(window->winId());
    window->windowHandle()->setFlags((window->windowFlags() & ~Qt::WindowType_Mask) | Qt::Window);
    const xcb_atom_t type = internAtom(connection, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t utility = internAtom(connection, "_NET_WM_WINDOW_TYPE_UTILITY");
    if (type == XCB_ATOM_NONE || utility == XCB_ATOM_NONE) return;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, type, XCB_ATOM_ATOM, 32, 1, &utility);
    xcb_flush(connection);
}

bool isFrameReport(const QByteArray& eventType, const void* message) {
    if (eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
    xcb_connection_t* connection = x11Connection();
    if (connection == nullptr) return false;
    const xcb_atom_t extents = frameExtentsAtom(connection);
    return extents != XCB_ATOM_NONE &&
           reinterpret_cast<const xcb_property_notify_event_t*>(event)->atom == extents;
}

bool fitOuterSize(QWidget* window, QSize outer) {
    xcb_connection_t* connection = x11Connection();
    if (connection == nullptr) return false;
    const xcb_atom_t extentsAtom = frameExtentsAtom(connection);
    if (extentsAtom == XCB_ATOM_NONE) return false;
    const auto id = xcb_window_t(window->winId());
    const ReplyPointer<xcb_get_property_reply_t> property(
        xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, id, extentsAtom, XCB_ATOM_CARDINAL, 0, 4), nullptr),
        &std::free);
    if (!property || property->format != 32 || xcb_get_property_value_length(property.get()) != 16)
        return false;
    const auto* extents = static_cast<const std::uint32_t*>(xcb_get_property_value(property.get()));
    const qreal ratio = window->devicePixelRatioF();
    const std::uint32_t size[] = {
        std::uint32_t(std::max(1, qRound(outer.width() * ratio) - int(extents[0] + extents[1]))),
        std::uint32_t(std::max(1, qRound(outer.height() * ratio) - int(extents[2] + extents[3]))),
    };
    xcb_configure_window(connection, id, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    xcb_flush(connection);
    return true;
}
