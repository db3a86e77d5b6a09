#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace MivraTest {

class TempDir;

struct ProcessResult {
    int status = -1;  ///< exit status, or 128 + signal number when killed by a signal
    std::string out;
    std::string err;
};

/// Runs `program` with `args` (not including the program name) in `workingDirectory`, standard
/// input from `stdinPath` (or /dev/null when empty), and collects both output streams.
ProcessResult RunProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const std::filesystem::path& workingDirectory = std::filesystem::current_path(),
                         const std::filesystem::path& stdinPath = "");

/// A process started and not yet waited for, so that a test can signal it, or feed a FIFO it
/// writes to, while it runs. Arguments as for `RunProcess`. Destroyed while the process still
/// runs, it kills the process and waits for it.
class StartedProcess {
public:
    StartedProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                   const std::filesystem::path& workingDirectory = std::filesystem::current_path(),
                   const std::filesystem::path& stdinPath = "");
    ~StartedProcess();
    StartedProcess(const StartedProcess&) = delete;
    StartedProcess& operator=(const StartedProcess&) = delete;

    int Pid() const { return pid; }
    /// Waits for the process to end and collects its output.
    ProcessResult Wait();

private:
    std::unique_ptr<TempDir> capture;
    int pid = -1;
};

} // namespace MivraTest
