#pragma once

namespace Tool {

/// Runs a clean-up action when the tool is ended by SIGINT, SIGTERM, SIGHUP or SIGPIPE while
/// the object lives; the signal's default action is then restored and the signal raised again,
/// so the tool ends with the signal's conventional status. One object at a time.
///
/// The action runs inside a signal handler: it may make only async-signal-safe calls (no
/// allocation, no stdio), and must cope with whatever the interrupted code was doing.
///
/// \code
///   Tool::SignalCleanup cleanup(&RemoveScratch, &target);
///   Extract(...);  // a SIGTERM now runs RemoveScratch(&target), then ends the process
/// \endcode
class SignalCleanup {
public:
    using Action = void (*)(void* context);
    SignalCleanup(Action action, void* context);
    /// Puts back the handlers that were there before.
    ~SignalCleanup();
    SignalCleanup(const SignalCleanup&) = delete;
    SignalCleanup& operator=(const SignalCleanup&) = delete;
};

} // namespace Tool
