/*
 * Talks to the X server over Qt's own xcb connection, past Qt's window functions, to write the
 * legacy titles and to set the outer size. isFrameReport recognises a change of the frame extents
 * property, and fitOuterSize reads that same property and resizes the client area to what the
 * frame leaves of the outer size. Without an X11 connection nothing is sent and the functions with
 * a result return false. Atoms are looked up once and kept in statics, so they hold for one X
 * server per process.
 */
#include "window/x11_frame.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "window/legacy_text.h"

namespace {

// The X connection, or nullptr when the program does not run on X11.
xcb_connection_t* x11Connection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

// xcb allocates replies with malloc and leaves them to the caller, so they are released with free,
// not delete.
template <class Reply>
using ReplyPointer = std::unique_ptr<Reply, decltype(&std::free)>;

// Waits for the server's answer. The 0 lets the server create a name it does not know yet, so NONE
// comes back only when the request fails.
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

// Writes the text as a legacy text property, in the form that legacyText gives.
void writeText(xcb_connection_t* connection, xcb_window_t id, xcb_atom_t property, const QString& text) {
    static const xcb_atom_t compoundText = internAtom(connection, "COMPOUND_TEXT");
    const LegacyText legacy = legacyText(text);
    const xcb_atom_t type = legacy.compound ? compoundText : xcb_atom_t(XCB_ATOM_STRING);
    // Only compound text can lack a type here, when its atom could not be had; STRING is
    // predefined.
    if (type == XCB_ATOM_NONE) return;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, property, type, 8,
                        std::uint32_t(legacy.text.size()), legacy.text.constData());
}

}  // namespace

bool onX11() { return x11Connection() != nullptr; }

void writeLegacyTitles(QWidget* window) {
    xcb_connection_t* connection = x11Connection();
    if (connection == nullptr) return;
    const auto id = xcb_window_t(window->winId());  // creates the native window
    // Qt's own rule for the title that it gives _NET_WM_NAME: the application's name
    // when the window has none.
    QString title = window->windowHandle()->title();
    if (title.isEmpty()) title = QCoreApplication::applicationName();
    const QString iconText = window->windowIconText();
    writeText(connection, id, XCB_ATOM_WM_NAME, title);
    writeText(connection, id, XCB_ATOM_WM_ICON_NAME, iconText.isEmpty() ? title : iconText);
    xcb_flush(connection);
}

bool isFrameReport(const QByteArray& eventType, const void* message) {
    if (eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks an event that another client sent with SendEvent; masking it off accepts
    // those too.
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
    xcb_connection_t* connection = x11Connection();
    if (connection == nullptr) return false;
    const xcb_atom_t extents = frameExtentsAtom(connection);
    return extents != XCB_ATOM_NONE &&
           reinterpret_cast<const xcb_property_notify_event_t*>(event)->atom == extents;
}

bool fitOuterSize(QWidget* window, QSize outer, QSize minimumClient) {
    xcb_connection_t* connection = x11Connection();
    if (connection == nullptr) return false;
    const xcb_atom_t extentsAtom = frameExtentsAtom(connection);
    if (extentsAtom == XCB_ATOM_NONE) return false;
    const auto id = xcb_window_t(window->winId());
    const ReplyPointer<xcb_get_property_reply_t> property(
        xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, id, extentsAtom, XCB_ATOM_CARDINAL, 0, 4), nullptr),
        &std::free);
    // Four 32-bit numbers are 16 bytes. A property that is not set has format 0 and ends here.
    if (!property || property->format != 32 || xcb_get_property_value_length(property.get()) != 16)
        return false;
    const auto* extents = static_cast<const std::uint32_t*>(xcb_get_property_value(property.get()));
    const qreal ratio = window->devicePixelRatioF();
    // The extents are left, right, top and bottom, in screen pixels. At a ratio of 1.5, an outer
    // width of 280 is 420; borders of 10 and 10 leave 400, but a minimum client width of 272 is
    // 408 and wins. The 1 keeps the size from being zero, which X refuses, or negative, which
    // would turn huge as unsigned.
    const std::uint32_t size[] = {
        std::uint32_t(std::max({1, qRound(outer.width() * ratio) - int(extents[0] + extents[1]),
                                qRound(minimumClient.width() * ratio)})),
        std::uint32_t(std::max({1, qRound(outer.height() * ratio) - int(extents[2] + extents[3]),
                                qRound(minimumClient.height() * ratio)})),
    };
    xcb_configure_window(connection, id, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    xcb_flush(connection);
    return true;
}
