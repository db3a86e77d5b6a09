#pragma once

// Where a tool writes the one file it produces (an archive, a converted archive).

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <mivra/framework/filesystem/UniqueID.hpp>
#include <mivra/framework/streams/FileStream.hpp>
#include "toolsupport/SignalCleanup.hpp"

namespace Tool {

using Orvane::Framework::Filesystem::UniqueID;

/// One output file of a tool. The bytes go to `Output()`; nothing is final until `Commit()`.
/// Destroyed without a commit, it leaves no trace of the run under the destination's name.
///
/// The argument decides how the bytes travel, as they would for a shell redirection:
/// - "-" is standard output, refused (`UsageError`) when that is a terminal;
/// - an existing node that is not a regular file once links are followed (a device, a FIFO, a
///   socket) is opened and written straight through; it is never replaced, renamed over or
///   removed, not even on a failure;
/// - a symbolic link (dangling or not, through any chain of links, relative ones taken from
///   the link's directory) stays a link: the file it finally points to gets the output;
/// - a regular file or a missing name gets it atomically: the bytes go to a hidden temporary
///   file in the same directory, which is flushed, synced and renamed onto the name, and the
///   directory is synced after the rename. On a failure the temporary is removed and the
///   previous file is untouched. An existing file is replaced only where the effective ids may
///   write it, as for `>`: otherwise `FileError` "cannot write" (EACCES) and it is untouched.
///   A replaced file's permission bits carry over, and its owner and group where the caller
///   may give them; a new file gets the bits of the `umask`. SIGINT, SIGTERM, SIGHUP and
///   SIGPIPE before the commit remove the temporary file, then end the run as the signal
///   would (see `SignalCleanup`).
class OutputDestination {
public:
    /// Opens the destination named by a tool's argument. Throws `UsageError` for "-" on a
    /// terminal, `FileError` naming the argument when the destination cannot be opened (a
    /// directory, a missing parent directory, a loop of links, a refusal of the host).
    explicit OutputDestination(const std::string& argument);
    ~OutputDestination();

    OutputDestination(const OutputDestination&) = delete;
    OutputDestination& operator=(const OutputDestination&) = delete;

    Orvane::Framework::Streams::Stream& Output();

    /// Delivers the output; throws `FileError` naming the destination when any byte did not
    /// arrive (or, for a replaced file, was not synced or renamed into place).
    void Commit();

    /// The host nodes this run writes to or replaces, so that a tool packing a tree that holds
    /// them can leave them out: the temporary file and the regular file it will replace, or the
    /// regular file standard output was redirected to. A device or FIFO written through is
    /// not listed (it is no regular file a tree would pack).
    std::vector<UniqueID> OwnNodes() const;

    /// Regular files beside a replaced destination named as this run's temporary file is
    /// (".<name>.partial-" and six more characters), other than this run's own: left by a run
    /// that was killed outright or lost its power, or being written by one still running.
    /// Empty for a destination that is not replaced.
    std::vector<std::filesystem::path> OtherPartialFiles() const;
    /// This run's temporary file; empty when the destination is not replaced.
    const std::filesystem::path& PartialPath() const { return partial; }
    /// The file the output lands in: the argument, or where its links finally point.
    const std::filesystem::path& FinalPath() const { return finalPath; }

    /// The destination as messages name it: the argument, or "standard output".
    std::string Name() const { return argument == "-" ? "standard output" : argument; }

private:
    /// How the bytes travel.
    enum class Kind {
        StandardOutput,
        WrittenThrough,
        Replaced,
    };

    void OpenStandardOutput();
    void OpenThrough();
    void OpenBeside();
    /// The `FileError` for a host failure with `error` on this destination.
    [[noreturn]] void Fail(const std::string& action, int error) const;

    std::string argument;
    Kind kind = Kind::Replaced;
    /// The file the output lands in: the argument, or where its links finally point.
    std::filesystem::path finalPath;
    std::filesystem::path partial;
    /// The temporary file's name as the signal handler removes it; set once, never moved.
    std::string partialName;
    /// Removes the temporary file when a signal ends the run before the commit.
    std::optional<SignalCleanup> removeOnSignal;
    /// The descriptor under the stream, for syncing the temporary before it is renamed.
    int descriptor = -1;
    std::vector<UniqueID> ownNodes;
    std::unique_ptr<Orvane::Framework::Streams::FileStream> stream;
    bool committed = false;
};

} // namespace Tool
