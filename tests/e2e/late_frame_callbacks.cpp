// Preloaded into a Wayland client: each frame callback that a thread other than the main
// one destroys (Qt's frame event thread, in its listener, as the compositor's "done"
// arrives) is destroyed 50 ms late. A window hidden in that time, with the callback still
// its own, is what the listener then races with; a client that hides a window only once
// its frame has been delivered is not affected.
#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

struct wl_proxy;

extern "C" void wl_proxy_destroy(wl_proxy* proxy) {
    using Destroy = void (*)(wl_proxy*);
    using ClassOf = const char* (*)(wl_proxy*);
    // The library is loaded with Qt's platform plugin, outside the global scope that
    // RTLD_NEXT searches; by the first call it is loaded.
    static void* const library = dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_NOLOAD);
    static const auto destroy = reinterpret_cast<Destroy>(dlsym(library, "wl_proxy_destroy"));
    static const auto classOf = reinterpret_cast<ClassOf>(dlsym(library, "wl_proxy_get_class"));
    const bool mainThread = syscall(SYS_gettid) == getpid();
    if (!mainThread && classOf != nullptr && std::strcmp(classOf(proxy), "wl_callback") == 0) usleep(50'000);
    destroy(proxy);
}
