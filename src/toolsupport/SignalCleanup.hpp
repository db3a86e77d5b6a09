#pragma once

// What a tool undoes when it is told to stop: a half-written file must not outlive the run.

namespace Tool {

/// While an object lives, the signals that end a run from outside (SIGINT, SIGTERM, SIGHUP and
/// SIGPIPE) first run `action(context)`, then end the process as the signal itself would have:
/// the default action is restored and the signal raised again, so the parent sees the signal's
/// conventional status (130 for SIGINT in a shell, 143 for SIGTERM, 129, 141).
///
/// - `action` runs inside a signal handler, at most once per process, whatever signals follow.
///   It must be async-signal-safe: prepare everything beforehand (a path as a C string, say) so
///   that it only calls functions such as `unlink`, `rmdir` or `close`. `context` must stay valid
///   while the object lives.
/// - Objects may be nested (one per half-written thing); a signal runs the action of every live
///   object, the newest first. At most 8 are alive at once; a ninth throws `std::length_error`.
/// - A signal the process was started with ignored (`nohup`, a background job of a shell without
///   job control) stays ignored: the run was not meant to end on it. With SIGPIPE ignored, a
///   write to a closed pipe fails with EPIPE instead and the tool reports it.
/// - The destructor withdraws the action; when the last object goes, the handlers the process had
///   before the first one are restored.
/// - Construct and destroy on the thread that takes the signals (a tool's only thread).
///
/// \code
///   std::string path = ...;  // a file being written
///   Tool::SignalCleanup cleanup([](void* p) { ::unlink(static_cast<const char*>(p)); }, path.data());
/// \endcode
class SignalCleanup {
public:
    using Action = void (*)(void* context);

    SignalCleanup(Action action, void* context);
    ~SignalCleanup();

    SignalCleanup(const SignalCleanup&) = delete;
    SignalCleanup& operator=(const SignalCleanup&) = delete;
};

} // namespace Tool
