#include "tool/ToolOutput.hpp"

#include <exception>

namespace Tool {

namespace {

void PrintLine(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int RunReportingFailures(const char* toolName, const std::function<int()>& body) {
    int status = FailureStatus;
    try {
        status = body();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", toolName, e.what());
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

void PrintSummaryLines(const std::string& name, const std::string& version, const std::string& info) {
    PrintLine("Mivm Name: " + name);
    PrintLine("Mivm Version: " + version);
    PrintLine("Mivm Info: ");
    PrintLine(info);
}

void UseLargeBuffer(FILE* handle) { std::setvbuf(handle, nullptr, _IOFBF, 256 * 1024); }

} // namespace Tool
