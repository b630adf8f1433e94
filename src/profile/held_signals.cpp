// The signals that end the program, held back while a save runs and raised again after;
// a write beyond the file-size limit failing instead of ending the process.
#include "profile/held_signals.h"

#include <atomic>
#include <ctime>
#include <iterator>

namespace profile {
namespace {

// The signals held back while a save runs.
constexpr int kHeld[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
constexpr int kHeldCount = int(std::size(kHeld));

// The dispositions found when the handler was installed, one per signal of kHeld.
struct sigaction found[kHeldCount];

// One bit per signal of kHeld: whose handler is installed, and which arrived during a hold.
std::atomic<unsigned> installed{0};
std::atomic<unsigned> arrived{0};
std::atomic<bool> holding{false};
static_assert(std::atomic<unsigned>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "used in a signal handler");

// Puts back the disposition found for kHeld[i] and raises the signal under it.
void passOn(int i) {
    sigaction(kHeld[i], &found[i], nullptr);
    installed.fetch_and(~(1u << i));
    raise(kHeld[i]);
}

void onSignal(int signal) {
    for (int i = 0; i < kHeldCount; ++i) {
        if (kHeld[i] != signal) continue;
        if (holding.load()) arrived.fetch_or(1u << i);
        else passOn(i);
    }
}

}  // namespace

HeldSignals::HeldSignals() {
    holding = true;
    arrived = 0;
    for (int i = 0; i < kHeldCount; ++i) {
        if ((installed.load() & (1u << i)) != 0) continue;
        struct sigaction hold {};
        hold.sa_handler = onSignal;
        hold.sa_flags = SA_RESTART;  // the save's system calls go on as if nothing came
        sigemptyset(&hold.sa_mask);
        for (const int signal : kHeld) sigaddset(&hold.sa_mask, signal);
        sigaction(kHeld[i], &hold, &found[i]);
        // An ignored signal stays ignored; one that came in between is raised while
        // ignored again.
        if (found[i].sa_handler == SIG_IGN) sigaction(kHeld[i], &found[i], nullptr);
        else installed.fetch_or(1u << i);
    }
    sigset_t fileSize;
    sigemptyset(&fileSize);
    sigaddset(&fileSize, SIGXFSZ);
    pthread_sigmask(SIG_BLOCK, &fileSize, &savedMask_);
}

HeldSignals::~HeldSignals() {
    // A SIGXFSZ that a write caused is taken off the thread before it is unblocked, so
    // none is left to kill the process.
    sigset_t pending;
    if (sigpending(&pending) == 0 && sigismember(&pending, SIGXFSZ) && !sigismember(&savedMask_, SIGXFSZ)) {
        sigset_t fileSize;
        sigemptyset(&fileSize);
        sigaddset(&fileSize, SIGXFSZ);
        const timespec now{};
        sigtimedwait(&fileSize, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &savedMask_, nullptr);
    holding = false;
    const unsigned came = arrived.exchange(0);
    for (int i = 0; i < kHeldCount; ++i)
        if ((came & (1u << i)) != 0 && (installed.load() & (1u << i)) != 0) passOn(i);
}

}  // namespace profile
