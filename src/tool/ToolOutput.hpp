#pragma once

// What the command-line tools share: their result lines, buffering, and how a failure ends a run.

#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include <mivra/framework/streams/FileStream.hpp>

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

/// Prints "Mivm Name: ", "Mivm Version: ", "Mivm Info: " and the information text, each with
/// a line end, flushing after every line. Texts are written as they are, zero bytes included.
void PrintSummaryLines(const std::string& name, const std::string& version, const std::string& info);

/// `text` with every byte that could drive a terminal written as an escape: control bytes and
/// DEL as \xHH (\t, \n and \r by name), the backslash doubled. Other bytes, UTF-8 included,
/// pass unchanged.
std::string EscapeForTerminal(const std::string& text);

/// Gives an archive's stream a large C-library buffer, before its first read or write:
/// archives are read and written in pieces of at most 1024 bytes.
void UseLargeBuffer(Orvane::Framework::Streams::FileStream& archive);

/// How a tool reads an archive: straight through, or in a few short pieces between seeks.
enum class ArchiveAccess { Sequential, Sparse };

/// Opens an archive for reading. The stream is seekable only when the handle really seeks: on
/// a pipe, sections are read through rather than seeked past. It gets a large buffer, unless
/// it is read `Sparse` and seeks: a large buffer would be refilled whole after every seek. When
/// the file cannot be opened, or is a directory (which the host opens but cannot read), prints
/// "ERROR: could not open <path>" on standard output (the path escaped) and returns null.
std::unique_ptr<Orvane::Framework::Streams::FileStream> OpenArchive(const char* path,
                                                                    ArchiveAccess access = ArchiveAccess::Sequential);

} // namespace Tool
