// Stands for a window manager on the X server of $DISPLAY, as far as mapping goes: it
// takes the top-level windows' map requests and, for each, prints a line with what a
// window manager reads at that moment, then maps the window:
//   map CLASS transient-for=WINDOW|none
// CLASS is the second string of WM_CLASS. It prints "ready" once it takes the requests,
// and runs until it is killed.
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The property's value, or nullptr when the window has none; the caller frees it.
xcb_get_property_reply_t* property(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t name) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr);
    if (reply != nullptr && reply->type == XCB_ATOM_NONE) {
        std::free(reply);
        return nullptr;
    }
    return reply;
}

std::string windowClass(xcb_connection_t* connection, xcb_window_t window) {
    xcb_get_property_reply_t* reply = property(connection, window, XCB_ATOM_WM_CLASS);
    if (reply == nullptr) return "?";
    const auto* text = static_cast<const char*>(xcb_get_property_value(reply));
    const std::string value(text, std::size_t(xcb_get_property_value_length(reply)));
    std::free(reply);
    const std::size_t instanceEnd = value.find('\0');
    if (instanceEnd == std::string::npos) return "?";
    return value.substr(instanceEnd + 1, value.find('\0', instanceEnd + 1) - instanceEnd - 1);
}

std::string transientFor(xcb_connection_t* connection, xcb_window_t window) {
    xcb_get_property_reply_t* reply = property(connection, window, XCB_ATOM_WM_TRANSIENT_FOR);
    if (reply == nullptr) return "none";
    char owner[32] = "?";
    if (reply->format == 32 && xcb_get_property_value_length(reply) == 4) {
        std::uint32_t id = 0;
        std::memcpy(&id, xcb_get_property_value(reply), 4);
        std::snprintf(owner, sizeof owner, "0x%x", unsigned(id));
    }
    std::free(reply);
    return owner;
}

}  // namespace

int main() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "map_watch: cannot open $DISPLAY\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
    xcb_generic_error_t* error = xcb_request_check(
        connection, xcb_change_window_attributes_checked(connection, root, XCB_CW_EVENT_MASK, &mask));
    if (error != nullptr) {
        std::fprintf(stderr, "map_watch: another client takes the map requests\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
        if ((event->response_type & 0x7f) == XCB_MAP_REQUEST) {
            const xcb_window_t window = reinterpret_cast<const xcb_map_request_event_t*>(event)->window;
            std::printf("map %s transient-for=%s\n", windowClass(connection, window).c_str(),
                        transientFor(connection, window).c_str());
            std::fflush(stdout);
            xcb_map_window(connection, window);
            xcb_flush(connection);
        }
        std::free(event);
    }
    return 0;
}
