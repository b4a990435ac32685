#include "platform/InterruptCleanup.h"

#include <limits.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

// A slot is free (0), being filled or emptied (1), or holds a path to remove (2).
constexpr int kFree = 0, kBusy = 1, kRecorded = 2;
constexpr int kSlots = 16;

struct Slot {
    std::atomic<int> state{kFree};
    char path[PATH_MAX] = {};
};
static_assert(std::atomic<int>::is_always_lock_free);

Slot g_slots[kSlots];

void OnInterrupt(int signal)
{
    const int saved = errno;
    for (Slot& slot : g_slots) {
        if (slot.state.load() == kRecorded) ::unlink(slot.path);
    }
    errno = saved;
    // The handler was installed to run once (SA_RESETHAND): the signal raised again while it
    // runs is held until it returns and then ends the program as it would have.
    ::raise(signal);
}

void Handle(int signal)
{
    struct sigaction old {};
    if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) return;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    action.sa_flags = SA_RESETHAND;
    ::sigaction(signal, &action, nullptr);
}

sigset_t Interrupts()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

}  // namespace

void InstallInterruptCleanup()
{
    Handle(SIGINT);
    Handle(SIGTERM);
    ::signal(SIGXFSZ, SIG_IGN);
}

int RemoveOnInterrupt(const std::string& path)
{
    if (path.empty() || path.size() >= PATH_MAX) return -1;
    for (int i = 0; i < kSlots; ++i) {
        int expected = kFree;
        if (!g_slots[i].state.compare_exchange_strong(expected, kBusy)) continue;
        std::memcpy(g_slots[i].path, path.c_str(), path.size() + 1);
        g_slots[i].state.store(kRecorded);
        return i;
    }
    return -1;
}

void ForgetOnInterrupt(int slot)
{
    if (slot < 0 || slot >= kSlots) return;
    g_slots[slot].state.store(kFree);
}

HeldInterrupts::HeldInterrupts()
{
    const sigset_t held = Interrupts();
    ::pthread_sigmask(SIG_BLOCK, &held, &saved_);
}

HeldInterrupts::~HeldInterrupts()
{
    ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}
