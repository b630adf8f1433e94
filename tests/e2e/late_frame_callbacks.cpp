// Preloaded into a Wayland client, it makes Qt's frame event thread slow at the two
// steps of delivering a frame that race with the main thread hiding or deleting the
// window: each frame callback that a thread other than the main one destroys (the frame
// thread's listener, as the compositor's "done" arrives) is destroyed 20 ms late, and the
// frame thread wakes the window's frame waiters 20 ms late, with the window's frame lock
// held. A window hidden or deleted in either time crashes the client; one hidden only
// once its frame has been delivered and the lock let go of is not affected.
#include <dlfcn.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

struct wl_proxy;

namespace {

constexpr useconds_t kLate = 20'000;

bool onMainThread() { return syscall(SYS_gettid) == getpid(); }

// Qt names its Wayland event threads so, cut to the 15 characters that a thread name holds.
bool onWaylandEventThread() {
    char name[16] = {};
    return pthread_getname_np(pthread_self(), name, sizeof name) == 0 &&
           std::strcmp(name, "WaylandEventThr") == 0;
}

}  // namespace

extern "C" void wl_proxy_destroy(wl_proxy* proxy) {
    using Destroy = void (*)(wl_proxy*);
    using ClassOf = const char* (*)(wl_proxy*);
    // The library is loaded with Qt's platform plugin, outside the global scope that
    // RTLD_NEXT searches; by the first call it is loaded.
    static void* const library = dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_NOLOAD);
    static const auto destroy = reinterpret_cast<Destroy>(dlsym(library, "wl_proxy_destroy"));
    static const auto classOf = reinterpret_cast<ClassOf>(dlsym(library, "wl_proxy_get_class"));
    if (!onMainThread() && classOf != nullptr && std::strcmp(classOf(proxy), "wl_callback") == 0)
        usleep(kLate);
    destroy(proxy);
}

// QWaitCondition::wakeAll(), which the frame thread calls with the frame lock held once it
// has taken a frame; the other waits of that thread wake one waiter.
class QWaitCondition {
public:
    void wakeAll();
};

void QWaitCondition::wakeAll() {
    using WakeAll = void (*)(QWaitCondition*);
    static const auto wakeAll = reinterpret_cast<WakeAll>(dlsym(RTLD_NEXT, "_ZN14QWaitCondition7wakeAllEv"));
    if (onWaylandEventThread()) usleep(kLate);
    wakeAll(this);
}
