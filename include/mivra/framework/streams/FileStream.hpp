#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include <mivra/framework/streams/Stream.hpp>

namespace Orvane::Framework::Streams {

/// A stream over a C standard I/O handle. It adds no buffering of its own and relies on the
/// C library's buffering of the handle, whose size `SetBufferSize` can raise.
///
/// A failed open is not an exception: the stream then holds no handle, reports no capability,
/// is at its end, and throws `TextException` on the first `Read` or `Write`.
///
/// \code
///   FileStream in("archive.mivm", "rb");
///   if (!in.CanRead()) { /* could not open */ }
/// \endcode
class FileStream : public Stream {
public:
    /// Opens `path` with the C mode string; seekable and owning.
    FileStream(const std::filesystem::path& path, const std::string& mode);
    /// Adopts `file` unchanged; `canSeek` overrides what the mode implies. When `file` is null
    /// because an open failed, `openError` is the `errno` of that open, for `Close` to report.
    FileStream(FILE* file, bool owns, const std::string& mode, bool canSeek, int openError = 0);
    ~FileStream() override;

    bool EndOfStream() override;
    /// Reads up to `count` bytes; fewer only at the end of the file. A read the host refuses
    /// (an I/O error, say) is not taken for the end: it throws `Filesystem::FileError`
    /// "cannot read <name>" with the host's reason (see `SetName`).
    size_t Read(uint8_t* buffer, size_t count) override;
    size_t Write(const uint8_t* buffer, size_t count) override;
    bool CanRead() override;
    bool CanWrite() override;
    bool CanSeek() override;
    int64_t GetPosition() override;
    /// As `Stream::GetLength`. For a regular file opened read-only, with no end of file seen
    /// yet, the size comes from one status query of the open file instead of the seeks, which
    /// would find the same size and leave nothing a caller could notice.
    int64_t GetLength() override;
    void Flush() override;
    void Seek(int64_t offset, SeekOrigin origin) override;

    /// Flushes, and closes the handle when the stream owns it. Throws `std::system_error`
    /// naming the system error when any earlier write, the flush or the close failed, and
    /// when a stream opened for writing never got its file (with the open's error, so a file
    /// that could not even be created is no more a success than one whose bytes were lost).
    /// A stream with a name (see `SetName`) throws `Filesystem::FileError` "cannot write <name>",
    /// which is such a `std::system_error`. After it the stream holds no handle.
    void Close() override;

    /// Gives the handle a fully buffered C-library buffer of `size` bytes, owned by the stream
    /// and freed only after the handle is closed. Call before the first read, write or seek on
    /// the handle. Without a handle, or for a handle the stream does not own (which outlives
    /// it), it does nothing. Reads and writes in small pieces then reach the system in large
    /// ones. The buffer starts on a page boundary.
    void SetBufferSize(size_t size);

    /// The name read and write failures are reported under: the path for a stream that opened
    /// one, otherwise none ("an open file" for a read) until set.
    void SetName(std::string text) { name = std::move(text); }

    /// Why the open failed (an `errno` value); 0 when it did not.
    int OpenError() const { return openError; }

    /// Derives the read, write and seek flags from a C `fopen` mode string.
    void SetMode(const std::string& mode);

    /// True when the handle can really be positioned (a regular file, not a pipe or terminal).
    /// Asks the system about the descriptor and leaves the handle itself untouched, so a buffer
    /// can still be set afterwards.
    static bool HandleCanSeek(FILE* file);

private:
    /// Forward seeks on a read-only handle up to this many bytes read through the buffer.
    static constexpr size_t ShortSkip = 4096;

    bool canRead = false;
    bool canWrite = false;
    bool canSeek = true;
    bool owns = true;
    FILE* file = nullptr;
    int firstWriteError = 0;
    /// Why the open failed, when it did; 0 otherwise.
    int openError = 0;
    std::string name;
    /// The memory of the handle's buffer when `SetBufferSize` gave one; it outlives the handle.
    std::unique_ptr<char[]> buffer;
};

} // namespace Orvane::Framework::Streams
