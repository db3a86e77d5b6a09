#include "toolsupport/ToolMain.hpp"

#include <cstdio>
#include <exception>
#include <cstring>
#include <string>

#include <mivra/framework/filesystem/FileError.hpp>
#include "toolsupport/Messages.hpp"

namespace Tool {

namespace {

/// Longest name a failure message repeats in full. A hostile archive may name an entry with
/// megabytes; the reader needs the start to recognise it, not a screenful per byte.
constexpr size_t MaxNameInMessage = 1024;

std::string NameForMessage(const std::string& name) {
    if (name.size() <= MaxNameInMessage) return name;
    return name.substr(0, MaxNameInMessage) + "... (" + std::to_string(name.size()) + " bytes)";
}

void PrintFailure(const char* toolName, const std::string& message) {
    const std::string line = std::string(toolName) + ": " + EscapeForTerminal(message) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

} // namespace

int RunReportingFailures(const char* toolName, const std::function<int()>& body) {
    int status = FailureStatus;
    try {
        status = body();
    } catch (const UsageError& e) {
        PrintFailure(toolName, e.what());
        return 1;
    } catch (const Orvane::Framework::Filesystem::FileError& e) {
        PrintFailure(toolName, e.Action() + " " + NameForMessage(e.Name()) + ": " + e.code().message());
        return FailureStatus;
    } catch (const std::exception& e) {
        PrintFailure(toolName, e.what());
        return FailureStatus;
    } catch (...) {
        std::fprintf(stderr, "%s: unknown failure\n", toolName);
        return FailureStatus;
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "%s: could not write to standard output\n", toolName);
        return FailureStatus;
    }
    return status;
}

void PrintToolVersion(const char* toolName) { std::printf("%s %s\n", toolName, MIVRA_PROJECT_VERSION); }

bool AsksForVersion(int argc, char** argv) { return argc == 2 && std::strcmp(argv[1], "--version") == 0; }

} // namespace Tool
