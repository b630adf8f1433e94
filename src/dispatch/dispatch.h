#pragma once

#include <functional>

// Runs an event handler as the event loop dispatches one: an error that the handler
// raises goes no further. It is shown in the error box, and the program goes on.
// Every handler of ours is entered through here, so no error unwinds through Qt.
void dispatch(const std::function<void()>& handler) noexcept;
