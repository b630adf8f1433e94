#include "profile/held_signals.h"

#include <atomic>
#include <iterator>

namespace profile {
namespace {

// The signals held back, in the order of HeldSignals::saved_.
constexpr int kHeld[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

// One bit per signal of kHeld that arrived while held back.
std::atomic<unsigned> arrived{0};
static_assert(std::atomic<unsigned>::is_always_lock_free, "used in a signal handler");

void noteArrival(int signal) {
    for (std::size_t i = 0; i < std::size(kHeld); ++i)
        if (kHeld[i] == signal) arrived.fetch_or(1u << i);
}

}  // namespace

HeldSignals::HeldSignals() {
    static_assert(std::size(kHeld) == kHeldCount);
    arrived = 0;
    struct sigaction hold {};
    hold.sa_handler = noteArrival;
    hold.sa_flags = SA_RESTART;  // the save's system calls go on as if nothing came
    sigemptyset(&hold.sa_mask);
    for (const int signal : kHeld) sigaddset(&hold.sa_mask, signal);
    for (int i = 0; i < kHeldCount; ++i) {
        sigaction(kHeld[i], &hold, &saved_[i]);
        // An ignored signal stays ignored; one that came in between is raised while
        // ignored again.
        if (saved_[i].sa_handler == SIG_IGN) sigaction(kHeld[i], &saved_[i], nullptr);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &savedFileSize_);
}

HeldSignals::~HeldSignals() {
    // Ignoring SIGXFSZ discarded each one that the save caused: none is left pending to
    // kill the process once the old disposition is back.
    sigaction(SIGXFSZ, &savedFileSize_, nullptr);
    for (int i = 0; i < kHeldCount; ++i) sigaction(kHeld[i], &saved_[i], nullptr);
    const unsigned came = arrived.exchange(0);
    for (int i = 0; i < kHeldCount; ++i)
        if ((came & (1u << i)) != 0) raise(kHeld[i]);
}

}  // namespace profile
