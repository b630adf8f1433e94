#include "window/system_beep.h"

#include <canberra.h>
#include <dlfcn.h>

#include <QApplication>

namespace {

// libcanberra, which finds the event's sound in the desktop's sound theme and plays it
// through the sound server. It is loaded at the first beep that needs it, so that the
// program neither links it nor loads it at start-up; without it the beep is silent.
class EventSounds {
public:
    EventSounds() {
        void* library = dlopen("libcanberra.so.0", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return;
        auto* create = reinterpret_cast<decltype(&ca_context_create)>(dlsym(library, "ca_context_create"));
        play_ = reinterpret_cast<decltype(&ca_context_play)>(dlsym(library, "ca_context_play"));
        if (create == nullptr || play_ == nullptr || create(&context_) != CA_SUCCESS) play_ = nullptr;
    }

    // Starts the sound and returns; the sound server plays it.
    void play(const char* eventId) const {
        if (play_ != nullptr) play_(context_, 0, CA_PROP_EVENT_ID, eventId, nullptr);
    }

private:
    // Kept for the process's lifetime, as is the library: nothing is done at exit.
    ca_context* context_ = nullptr;
    decltype(&ca_context_play) play_ = nullptr;
};

}  // namespace

void systemBeep() {
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        QApplication::beep();
        return;
    }
    static const EventSounds sounds;
    sounds.play("bell-window-system");
}
