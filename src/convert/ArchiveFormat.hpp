#pragma once

// The archive formats mivraarchiveconvert writes, and the libarchive handles it reads and
// writes them through, bound to the library's streams.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <mivra/framework/streams/Stream.hpp>

struct archive;

namespace Tool {

/// One output format: its name for --format and how libarchive writes it.
struct ArchiveFormat {
    std::string name;
    /// Whether this is the .mivm format itself (written by the library, not by libarchive).
    bool mivm = false;
};

/// The format called `name` ("tar", "tar.gz", "tgz", "tar.xz", "tar.zst", "zip", "cpio", "mivm").
std::optional<ArchiveFormat> FormatByName(const std::string& name);
/// The format a file name asks for by its extension (".tar.gz", ".zip", ...), case ignored.
std::optional<ArchiveFormat> FormatByExtension(const std::string& fileName);
/// The names --format accepts, for messages: "mivm, tar, ...".
std::string FormatNames();
/// `fileName`'s last part without any of the formats' extensions: "src" for "dir/src.tar.gz".
std::string BaseNameWithoutFormat(const std::string& fileName);

/// Frees a libarchive handle, reader or writer.
struct ArchiveReadFree {
    void operator()(struct archive* handle) const;
};
struct ArchiveWriteFree {
    void operator()(struct archive* handle) const;
};
using ArchiveWriter = std::unique_ptr<struct archive, ArchiveWriteFree>;

/// A libarchive reader for every format and filter it knows, taking its bytes from a stream.
class ArchiveReader {
public:
    /// `input` must outlive the reader. Throws `std::runtime_error` with libarchive's reason
    /// when it cannot start (no format recognised, among others).
    explicit ArchiveReader(Orvane::Framework::Streams::Stream& input);
    ~ArchiveReader();
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;

    struct archive* get() const { return handle.get(); }

    /// What libarchive's read callback hands out: the stream and one piece of its bytes.
    struct Source;

private:
    // Declared first so that it outlives the handle reading from it.
    std::unique_ptr<Source> source;
    std::unique_ptr<struct archive, ArchiveReadFree> handle;
};

/// A writer of `format` (not mivm) into `output`, which must outlive it. The output is the
/// same bytes on every run: compressors store no time stamp. Throws `std::runtime_error` when
/// this libarchive cannot write the format.
ArchiveWriter OpenArchiveWriter(const ArchiveFormat& format, Orvane::Framework::Streams::Stream& output);

/// What a libarchive call's status leaves the caller with when it does not throw.
enum class ArchiveOutcome {
    /// ARCHIVE_OK, or a count of bytes.
    Done,
    /// ARCHIVE_WARN: the call did its work, and `archive_error_string` says what was wrong.
    Warned,
};

/// The one reading of libarchive's statuses: OK and counts are `Done`, WARN is `Warned`;
/// RETRY (the call may work if repeated, so it did not), FAILED (this entry or call failed)
/// and FATAL (the handle is unusable) throw `std::runtime_error` with "`what`: " and
/// libarchive's reason.
ArchiveOutcome CheckArchive(struct archive* handle, int64_t status, const std::string& what);

/// Throws `std::runtime_error` with "`what`: " and libarchive's reason for the last failure;
/// when libarchive gave none, the status says what kind of failure it was.
[[noreturn]] void ThrowArchiveError(struct archive* handle, const std::string& what, int64_t status = -30);

/// libarchive's reason for the latest warning or failure of `handle`, never empty.
std::string ArchiveReason(struct archive* handle, int64_t status);

} // namespace Tool
