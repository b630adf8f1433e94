#pragma once

#include <signal.h>

namespace profile {

// While one exists, the signals that end a program (SIGTERM, SIGINT, SIGHUP, SIGQUIT)
// are held back, and SIGXFSZ is ignored, so that a write beyond the file-size limit
// fails with EFBIG instead of killing the process. On destruction the dispositions are
// restored and each signal that arrived meanwhile is raised again: it then takes effect
// as it would have, ending the program unless it is ignored or handled.
//
// The dispositions are the process's: saves that hold signals must not overlap in time,
// which holds for a program that saves from its one GUI thread.
class HeldSignals {
public:
    HeldSignals();
    ~HeldSignals();
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

private:
    static constexpr int kHeldCount = 4;
    struct sigaction saved_[kHeldCount];  // the dispositions of the signals held back
    struct sigaction savedFileSize_;      // and of SIGXFSZ
};

}  // namespace profile
