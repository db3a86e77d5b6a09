/*
 * Gathers what the command-line tools share for output and failure: a guarded run that turns an
 * exception into one escaped line on standard error plus a status, the version and summary
 * printers, terminal escaping, and opening an archive with a buffer chosen for how it is read.
 * Every failure message passes through EscapeForTerminal, and a FileError's name is first cut by
 * NameForMessage. RunReportingFailures also checks standard output after the body returns, so a
 * write that fails only at the final flush still fails the run.
 */
#include "tool/ToolOutput.hpp"

#include <sys/stat.h>

#include <cstring>
#include <exception>

#include <mivra/framework/filesystem/FileError.hpp>

namespace Tool {

namespace {

// Writes by size rather than as a C string, so zero bytes inside `text` reach the output; the
// flush sends each line out before anything that follows it.
void PrintLine(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

/// Longest name a failure message repeats in full. A hostile archive may name an entry with
/// megabytes; the reader needs the start to recognise it, not a screenful per byte.
constexpr size_t MaxNameInMessage = 1024;

std::string NameForMessage(const std::string& name) {
    // A 5000-byte name becomes its first 1024 bytes followed by "... (5000 bytes)".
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
    // ferror also reports a write that failed earlier in the run even when this last flush
    // succeeds.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "%s: could not write to standard output\n", toolName);
        return FailureStatus;
    }
    return status;
}

void PrintToolVersion(const char* toolName) { std::printf("%s %s\n", toolName, MIVRA_PROJECT_VERSION); }

bool AsksForVersion(int argc, char** argv) { return argc == 2 && std::strcmp(argv[1], "--version") == 0; }

void PrintSummaryLines(const std::string& name, const std::string& version, const std::string& info) {
    PrintLine("Mivm Name: " + name);
    PrintLine("Mivm Version: " + version);
    PrintLine("Mivm Info: ");
    PrintLine(info);
}

std::string EscapeForTerminal(const std::string& text) {
    static const char hex[] = "0123456789abcdef";
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            escaped += "\\\\";
        } else if (c == '\t') {
            escaped += "\\t";
        } else if (c == '\n') {
            escaped += "\\n";
        } else if (c == '\r') {
            escaped += "\\r";
        } else if (byte < 0x20 || byte == 0x7F) {
            escaped += "\\x";
            escaped += hex[byte >> 4];
            escaped += hex[byte & 0xF];
        } else {
            escaped += c;
        }
    }
    return escaped;
}

void UseLargeBuffer(Orvane::Framework::Streams::FileStream& archive) { archive.SetBufferSize(256 * 1024); }

std::unique_ptr<Orvane::Framework::Streams::FileStream> OpenArchive(const char* path, ArchiveAccess access) {
    using Orvane::Framework::Streams::FileStream;
    FILE* handle = std::fopen(path, "rb");
    // A directory opens but every read fails; it is no more an archive than a missing file.
    struct stat status {};
    // fstat asks about the handle already opened, not the path again, so the check is about the
    // very file that will be read.
    if (handle != nullptr && (fstat(fileno(handle), &status) != 0 || S_ISDIR(status.st_mode))) {
        std::fclose(handle);
        handle = nullptr;
    }
    if (handle == nullptr) {
        std::printf("ERROR: could not open %s\n", EscapeForTerminal(path).c_str());
        return nullptr;
    }
    const bool seekable = FileStream::HandleCanSeek(handle);
    auto archive = std::make_unique<FileStream>(handle, true, "rb", seekable);
    // A pipe is read straight through whatever access was asked for, so it takes the large buffer
    // too.
    if (access == ArchiveAccess::Sequential || !seekable) UseLargeBuffer(*archive);
    return archive;
}

} // namespace Tool
