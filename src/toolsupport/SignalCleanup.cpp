#include "toolsupport/SignalCleanup.hpp"

#include <signal.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <stdexcept>

namespace Tool {

namespace {

constexpr int HandledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
constexpr size_t SignalCount = sizeof HandledSignals / sizeof HandledSignals[0];
constexpr size_t MaxLive = 8;

struct Registration {
    const void* owner = nullptr;
    SignalCleanup::Action action = nullptr;
    void* context = nullptr;
};

// Changed only with the handled signals blocked, so the handler never sees a half-made entry.
Registration registrations[MaxLive];
volatile sig_atomic_t liveCount = 0;
struct sigaction previousActions[SignalCount];
bool replaced[SignalCount] = {};
std::atomic_flag actionsRan = ATOMIC_FLAG_INIT;

sigset_t HandledSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : HandledSignals) sigaddset(&set, signal);
    return set;
}

/// Holds the handled signals back for its lifetime; one that arrives meanwhile is delivered
/// when the object goes.
class SignalsHeld {
public:
    SignalsHeld() {
        const sigset_t set = HandledSet();
        sigprocmask(SIG_BLOCK, &set, &saved);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &saved, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t saved;
};

extern "C" void RunActionsAndEnd(int signal) {
    const int savedErrno = errno;
    if (!actionsRan.test_and_set()) {
        for (sig_atomic_t i = liveCount; i > 0; --i) {
            const Registration& entry = registrations[i - 1];
            entry.action(entry.context);
        }
    }
    // End as the signal would have ended the run without us: the parent reads the signal
    // from the status. The signal is blocked while its handler runs, so the raised one waits
    // until it is unblocked, and then meets the default action.
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(signal, &standard, nullptr);
    raise(signal);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    errno = savedErrno;  // not reached for these signals; kept for a default action that ignores
}

} // namespace

SignalCleanup::SignalCleanup(Action action, void* context) {
    SignalsHeld held;
    if (liveCount == static_cast<sig_atomic_t>(MaxLive)) throw std::length_error("too many signal cleanup actions at once");
    registrations[liveCount] = Registration{this, action, context};
    liveCount = liveCount + 1;
    if (liveCount > 1) return;
    struct sigaction ours {};
    ours.sa_handler = RunActionsAndEnd;
    // A second signal waits while the actions run; interrupted system calls resume.
    ours.sa_mask = HandledSet();
    ours.sa_flags = SA_RESTART;
    for (size_t i = 0; i < SignalCount; ++i) {
        sigaction(HandledSignals[i], nullptr, &previousActions[i]);
        replaced[i] = previousActions[i].sa_handler != SIG_IGN;
        if (replaced[i]) sigaction(HandledSignals[i], &ours, nullptr);
    }
}

SignalCleanup::~SignalCleanup() {
    SignalsHeld held;
    sig_atomic_t found = liveCount;
    for (sig_atomic_t i = 0; i < liveCount; ++i) {
        if (registrations[i].owner == this) found = i;
    }
    if (found == liveCount) return;
    // Closed up, so the remaining actions keep their order, the newest last.
    for (sig_atomic_t i = found; i + 1 < liveCount; ++i) registrations[i] = registrations[i + 1];
    liveCount = liveCount - 1;
    registrations[liveCount] = Registration{};
    if (liveCount > 0) return;
    for (size_t i = 0; i < SignalCount; ++i) {
        if (replaced[i]) sigaction(HandledSignals[i], &previousActions[i], nullptr);
        replaced[i] = false;
    }
}

} // namespace Tool
