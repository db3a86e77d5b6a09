#pragma once

#include <cstddef>
#include <cstdint>

namespace Orvane::Framework::Streams {

/// Where a seek offset counts from. Values fit in one byte.
enum class SeekOrigin : uint8_t {
    Begin = 0,
    Current = 1,
    End = 2,
};

/// A byte stream. Every virtual operation has a working default, so a subclass overrides only
/// what it supports: a plain `Stream` reads and writes nothing and reports no capability.
///
/// End of data is a value, never an exception: `Read` returns 0, `ReadByte` returns -1.
/// Reads come in two kinds, named for what they promise:
///   - `Read` is partial: it may return fewer bytes than asked even before the end;
///   - `ReadBlock` is complete: it keeps calling `Read` until the count arrives or `Read`
///     returns 0, so a short result means the stream ran out.
///
/// \code
///   uint8_t header[18];
///   if (stream.ReadBlock(header, sizeof header) != sizeof header) { /* truncated */ }
/// \endcode
class Stream {
public:
    Stream() = default;
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    virtual ~Stream() = default;

    virtual bool EndOfStream();
    /// Partial read: up to `count` bytes into `buffer`; 0 only at the end of data.
    virtual size_t Read(uint8_t* buffer, size_t count);
    /// Partial write: returns how many bytes were taken; 0 means nothing more can be written.
    virtual size_t Write(const uint8_t* buffer, size_t count);
    virtual bool CanRead();
    virtual bool CanWrite();
    virtual bool CanSeek();
    virtual int64_t GetPosition();
    /// Measures by seeking to the end and back; 0 when the stream cannot seek.
    virtual int64_t GetLength();
    virtual void Flush();
    virtual void Seek(int64_t offset, SeekOrigin origin);

    /// Completes every pending write and releases what the stream holds, reporting a write
    /// that did not reach its destination as `std::system_error`. Writers that must not
    /// report success after a lost write (a full disk) call this before they let go of the
    /// stream; the destructor alone finishes silently. The base has nothing to finish.
    virtual void Close();

    /// One `Read` of one byte: 0..255, or -1 at the end of data.
    int32_t ReadByte();
    /// One `Write` of one byte; the count written is not looked at.
    void WriteByte(uint8_t byte);
    /// Complete read in pieces of at most 1024 bytes; fewer than `count` only at the end.
    size_t ReadBlock(uint8_t* buffer, size_t count);
    /// Writes in pieces of at most 1024 bytes until done or a `Write` returns 0.
    /// Reports nothing: a sink that stops taking bytes silently drops the rest.
    void WriteBlock(const uint8_t* buffer, size_t count);
    /// Copies what this stream still yields into `destination`, `bufferSize` bytes per
    /// `Read`, then flushes the destination.
    void CopyTo(Stream& destination, size_t bufferSize);
    /// As above; a null destination does nothing and reads nothing.
    void CopyTo(Stream* destination, size_t bufferSize);

    /// The piece size of the block loops.
    static constexpr size_t BlockPieceSize = 1024;
};

} // namespace Orvane::Framework::Streams
