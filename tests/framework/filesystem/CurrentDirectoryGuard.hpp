#pragma once

#include <filesystem>
#include <system_error>

namespace Orvane::Framework::Filesystem::Testing {

/// Restores the process's current directory when it goes, so a test that changes it cannot
/// disturb the tests after it.
class CurrentDirectoryGuard {
public:
    CurrentDirectoryGuard() : saved(std::filesystem::current_path()) {}
    ~CurrentDirectoryGuard() {
        std::error_code ignored;
        std::filesystem::current_path(saved, ignored);
    }
    CurrentDirectoryGuard(const CurrentDirectoryGuard&) = delete;
    CurrentDirectoryGuard& operator=(const CurrentDirectoryGuard&) = delete;

private:
    std::filesystem::path saved;
};

} // namespace Orvane::Framework::Filesystem::Testing
