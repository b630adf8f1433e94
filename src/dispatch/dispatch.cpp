#include "dispatch/dispatch.h"

#include "dispatch/error_box.h"
#include "dispatch/error_names.h"

void dispatch(const std::function<void()>& handler) noexcept {
    try {
        handler();
    } catch (...) {
        try {
            showErrorBox(currentErrorMessage() + '.');
        } catch (...) {
            // Nothing is left to show it with; the event is abandoned all the same.
        }
    }
}
