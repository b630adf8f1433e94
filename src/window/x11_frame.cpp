#include "window/x11_frame.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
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

}  // namespace

void keepInTaskbar(QWidget* window) {
    xcb_connection_t* connection = x11Connection();
    if (connection == nullptr) return;
    xcb_delete_property(connection, xcb_window_t(window->winId()), XCB_ATOM_WM_TRANSIENT_FOR);
    xcb_flush(connection);
}

std::optional<QMargins> reportedFrame(QWidget* window) {
    // On Wayland the compositor places the window and the designed size is its client
    // size: nothing to fit.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return std::nullopt;
    xcb_connection_t* connection = x11Connection();
    if (connection == nullptr) {
        const QMargins frame = window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
        return frame.isNull() ? std::nullopt : std::optional(frame);
    }
    static const xcb_atom_t extentsAtom = [connection] {
        static constexpr char kName[] = "_NET_FRAME_EXTENTS";
        const ReplyPointer<xcb_intern_atom_reply_t> atom(
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof kName - 1, kName), nullptr),
            &std::free);
        return atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
    }();
    if (extentsAtom == XCB_ATOM_NONE) return std::nullopt;
    const ReplyPointer<xcb_get_property_reply_t> property(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, xcb_window_t(window->winId()), extentsAtom,
                                                XCB_ATOM_CARDINAL, 0, 4),
                               nullptr),
        &std::free);
    if (!property || property->format != 32 || xcb_get_property_value_length(property.get()) != 16)
        return std::nullopt;
    const auto* extents = static_cast<const std::uint32_t*>(xcb_get_property_value(property.get()));
    return QMargins(int(extents[0]), int(extents[2]), int(extents[1]), int(extents[3]));
}
