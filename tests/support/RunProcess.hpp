#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace MivraTest {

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

} // namespace MivraTest
