/*
 * Keeps a stream's bytes in a growable vector with one shared read and write position. Reads stop
 * at the vector's end, writes past it grow it, and Seek sets the position without checking it.
 */
#include <mivra/framework/streams/MemoryStream.hpp>

#include <algorithm>
#include <cstring>
#include <limits>

namespace Orvane::Framework::Streams {

MemoryStream::MemoryStream(bool canWrite) : writable(canWrite) {}

// Hands out the vector itself, so changes made through it are seen by later reads and by
// GetLength.
std::vector<uint8_t>& MemoryStream::GetBuffer() { return buffer; }

size_t MemoryStream::Read(uint8_t* destination, size_t count) {
    if (position >= buffer.size()) return 0;
    const size_t n = std::min(count, buffer.size() - position);
    if (n != 0) std::memcpy(destination, buffer.data() + position, n);
    position += n;
    return n;
}

size_t MemoryStream::Write(const uint8_t* source, size_t count) {
    if (!writable) return 0;
    // A position that wrapped below the start cannot be extended: refuse rather than let the
    // end wrap around into the vector.
    if (count > std::numeric_limits<size_t>::max() - position) return 0;
    // Writing after a seek past the end grows the vector, and resize fills the gap with zeros:
    // with size 4 and position 10, writing two bytes gives size 12 with bytes 4 to 9 zero.
    if (position + count > buffer.size()) buffer.resize(position + count);
    if (count != 0) std::memcpy(buffer.data() + position, source, count);
    position += count;
    return count;
}

bool MemoryStream::CanRead() { return true; }
bool MemoryStream::CanWrite() { return writable; }
bool MemoryStream::CanSeek() { return true; }
int64_t MemoryStream::GetPosition() { return static_cast<int64_t>(position); }
int64_t MemoryStream::GetLength() { return static_cast<int64_t>(buffer.size()); }

void MemoryStream::Seek(int64_t offset, SeekOrigin origin) {
    // A negative offset becomes a huge unsigned value, so adding it wraps around: Current with -3
    // from position 10 lands on 7.
    const auto delta = static_cast<size_t>(offset);
    switch (origin) {
    case SeekOrigin::Begin: position = delta; break;
    case SeekOrigin::Current: position += delta; break;
    case SeekOrigin::End: position = buffer.size() + delta; break;
    default: break;
    }
}

} // namespace Orvane::Framework::Streams
