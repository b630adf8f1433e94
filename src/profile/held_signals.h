// The signals that end the program, held back while a save runs.
#pragma once

#include <signal.h>

namespace profile {

// While one exists, the signals that end a program (SIGTERM, SIGINT, SIGHUP, SIGQUIT)
// are held back, and SIGXFSZ is blocked in the calling thread, so that a write beyond
// the file-size limit fails with EFBIG instead of killing the process. On destruction a
// SIGXFSZ that the writes caused is discarded, the thread's mask restored, and each
// held signal that arrived meanwhile is raised again: it then takes effect as it would
// have, ending the program unless it is ignored or handled.
//
// The signals that end a program reach any thread, so they are held by a handler of
// their own, installed by the first hold and kept between holds: outside a hold it puts
// back the disposition it found and raises the signal again, which then acts as before.
// A disposition that the program sets after its first save replaces that handler, and
// such a signal is then no longer held back. Holds must not overlap in time, which holds
// for a program that saves from its one GUI thread.
class HeldSignals {
public:
    HeldSignals();
    ~HeldSignals();
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

private:
    sigset_t savedMask_;
};

}  // namespace profile
