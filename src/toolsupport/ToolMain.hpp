#pragma once

// How a tool's run ends: its status, its failure message, its answer to --version.

#include <functional>
#include <stdexcept>

namespace Tool {

/// Status of a run that failed inside the library.
constexpr int FailureStatus = 2;

/// A request the tool refuses before doing any work (writing an archive to a terminal): like a
/// usage error, it ends the run with status 1 and its one-line reason.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Runs `body` and returns its status. Any exception ends the run with "<tool>: <message>" on
/// standard error and `FailureStatus` (1 for a `UsageError`); so does output that could not be
/// delivered, since a result nobody received is not a success. The message is the exception's
/// `what()`, or for a `FileError` its action, name and the host's reason, the name kept whole
/// up to 1024 bytes (a longer one is cut there and its length given);
/// either way escaped as `EscapeForTerminal` does, so a hostile name can neither cut the
/// message nor drive the terminal.
int RunReportingFailures(const char* toolName, const std::function<int()>& body);

/// Prints "<tool> <project version>" on standard output: the answer to `--version`.
void PrintToolVersion(const char* toolName);

/// True when `argv` holds exactly one argument and it is "--version".
bool AsksForVersion(int argc, char** argv);

} // namespace Tool
