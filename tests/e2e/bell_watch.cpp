// Prints a line "bell" for every bell that rings on the X server of $DISPLAY, as the XKB
// extension reports it, until it is killed. It prints "ready" once it listens.
#include <xcb/xcb.h>
// The XKB header names a member "explicit", a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <cstdio>
#include <cstdlib>

int main() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "bell_watch: cannot open $DISPLAY\n");
        return 1;
    }
    auto* use = xcb_xkb_use_extension_reply(
        connection, xcb_xkb_use_extension(connection, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr);
    const bool supported = use != nullptr && use->supported;
    std::free(use);
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_xkb_id);
    if (!supported || extension == nullptr || !extension->present) {
        std::fprintf(stderr, "bell_watch: no XKB on the X server\n");
        return 1;
    }
    xcb_generic_error_t* error = xcb_request_check(
        connection,
        xcb_xkb_select_events_checked(connection, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_EVENT_TYPE_BELL_NOTIFY, 0,
                                      XCB_XKB_EVENT_TYPE_BELL_NOTIFY, 0, 0, nullptr));
    if (error != nullptr) {
        std::fprintf(stderr, "bell_watch: cannot listen for bells\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
        const auto* xkb = reinterpret_cast<const xcb_xkb_bell_notify_event_t*>(event);
        if ((event->response_type & 0x7f) == extension->first_event && xkb->xkbType == XCB_XKB_BELL_NOTIFY) {
            std::printf("bell\n");
            std::fflush(stdout);
        }
        std::free(event);
    }
    return 0;
}
