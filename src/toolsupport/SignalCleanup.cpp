#include "toolsupport/SignalCleanup.hpp"

#include <signal.h>

#include <atomic>

namespace Tool {

namespace {

constexpr int Handled[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
constexpr int HandledCount = sizeof Handled / sizeof Handled[0];

std::atomic<SignalCleanup::Action> installedAction{nullptr};
std::atomic<void*> installedContext{nullptr};
struct sigaction previous[HandledCount];

extern "C" void RunCleanup(int signal) {
    // Taken once: a second signal arriving during the action finds nothing left to do.
    const SignalCleanup::Action action = installedAction.exchange(nullptr);
    if (action != nullptr) action(installedContext.load());
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signal);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    raise(signal);
}

} // namespace

SignalCleanup::SignalCleanup(Action action, void* context) {
    installedContext.store(context);
    installedAction.store(action);
    struct sigaction handler {};
    handler.sa_handler = RunCleanup;
    sigemptyset(&handler.sa_mask);
    // While the action runs, the other handled signals wait: one clean-up, then one ending.
    for (const int signal : Handled) sigaddset(&handler.sa_mask, signal);
    for (int i = 0; i < HandledCount; ++i) sigaction(Handled[i], &handler, &previous[i]);
}

SignalCleanup::~SignalCleanup() {
    for (int i = 0; i < HandledCount; ++i) sigaction(Handled[i], &previous[i], nullptr);
    installedAction.store(nullptr);
    installedContext.store(nullptr);
}

} // namespace Tool
