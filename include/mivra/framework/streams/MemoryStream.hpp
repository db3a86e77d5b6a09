#pragma once

#include <cstdint>
#include <vector>

#include <mivra/framework/streams/Stream.hpp>

namespace Orvane::Framework::Streams {

/// A stream over a growable byte vector it owns.
///
/// Writes overwrite in place and grow the vector as needed; a write beyond the end leaves
/// zero bytes in the gap. Positions are unsigned: a negative seek wraps around, and a write at
/// a position that cannot be extended by its count writes nothing.
///
/// \code
///   MemoryStream tree(true);
///   tree.WriteByte(1);                      // contents 01
///   tree.Seek(4, SeekOrigin::Begin);
///   tree.WriteByte(2);                      // contents 01 00 00 00 02
/// \endcode
class MemoryStream : public Stream {
public:
    explicit MemoryStream(bool writable);

    /// The contents themselves; changing them does not adjust the position.
    std::vector<uint8_t>& GetBuffer();

    size_t Read(uint8_t* buffer, size_t count) override;
    /// Returns 0 when the stream is read-only.
    size_t Write(const uint8_t* buffer, size_t count) override;
    bool CanRead() override;
    bool CanWrite() override;
    bool CanSeek() override;
    int64_t GetPosition() override;
    /// The vector's size; does not seek.
    int64_t GetLength() override;
    /// No range check: any position is stored, reads there return 0.
    void Seek(int64_t offset, SeekOrigin origin) override;

private:
    std::vector<uint8_t> buffer;
    size_t position = 0;
    bool writable;
};

} // namespace Orvane::Framework::Streams
