// Files that must not outlive a program stopped by a signal: the temporary file of an output
// being written is removed when SIGINT or SIGTERM ends the program, and the program then ends
// by that signal as it would have. The handler only unlinks paths recorded beforehand
// (async-signal-safe); it never allocates, locks or touches stdio.
#pragma once

#include <signal.h>

#include <string>

// Installs the handlers of SIGINT and SIGTERM (a signal the program was started ignoring
// stays ignored) and ignores SIGXFSZ: past the file size limit a write then fails with
// EFBIG, and the writer removes what it wrote and says why, instead of the program being
// killed in the middle of a file.
void InstallInterruptCleanup();

// Records a path to remove on SIGINT or SIGTERM; the slot for ForgetOnInterrupt, or -1 when
// every slot is taken (the path is then not removed). Call it with the signals held
// (HeldInterrupts) from the moment the file is made, so that no signal falls in between.
int RemoveOnInterrupt(const std::string& path);
// Forgets a recorded path (after it was renamed or removed); -1 is ignored.
void ForgetOnInterrupt(int slot);

// Holds SIGINT and SIGTERM back in this thread while it lives; one that came in meanwhile
// is handled when it goes.
class HeldInterrupts {
public:
    HeldInterrupts();
    ~HeldInterrupts();
    HeldInterrupts(const HeldInterrupts&) = delete;
    HeldInterrupts& operator=(const HeldInterrupts&) = delete;

private:
    sigset_t saved_;  // the thread's signal mask before
};
