/*
 * Gives a base stream whose operations do nothing, read nothing and claim no capability. It also
 * provides helpers built only on Read, Write, Seek and GetPosition, so a derived stream gets them
 * by overriding those.
 */
#include <mivra/framework/streams/Stream.hpp>

#include <algorithm>
#include <memory>

namespace Orvane::Framework::Streams {

bool Stream::EndOfStream() { return false; }
size_t Stream::Read(uint8_t*, size_t) { return 0; }
size_t Stream::Write(const uint8_t*, size_t) { return 0; }
bool Stream::CanRead() { return false; }
bool Stream::CanWrite() { return false; }
bool Stream::CanSeek() { return false; }
int64_t Stream::GetPosition() { return 0; }

int64_t Stream::GetLength() {
    // The length is found by seeking to the end and back, which works only through a derived
    // class's Seek and GetPosition, and a stream that cannot seek reports 0.
    if (!CanSeek()) return 0;
    const int64_t position = GetPosition();
    Seek(0, SeekOrigin::End);
    const int64_t length = GetPosition();
    Seek(position, SeekOrigin::Begin);
    return length;
}

void Stream::Flush() {}
void Stream::Seek(int64_t, SeekOrigin) {}
void Stream::Close() {}

int32_t Stream::ReadByte() {
    uint8_t byte = 0;
    // A byte of 255 stays 255; only a read that yields nothing returns -1.
    return Read(&byte, 1) == 0 ? -1 : byte;
}

void Stream::WriteByte(uint8_t byte) { Write(&byte, 1); }

size_t Stream::ReadBlock(uint8_t* buffer, size_t count) {
    size_t total = 0;
    for (;;) {
        // Reads go in pieces of at most BlockPieceSize, and the loop ends at the first piece that
        // yields nothing, so a count of 0 returns 0 without calling Read.
        size_t piece = std::min(count, BlockPieceSize);
        if (piece != 0) piece = Read(buffer, piece);
        buffer += piece;
        count -= piece;
        total += piece;
        if (piece == 0) return total;
    }
}

void Stream::WriteBlock(const uint8_t* buffer, size_t count) {
    for (;;) {
        size_t piece = std::min(count, BlockPieceSize);
        if (piece != 0) piece = Write(buffer, piece);
        buffer += piece;
        count -= piece;
        if (piece == 0) return;
    }
}

void Stream::CopyTo(Stream& destination, size_t bufferSize) {
    // On the heap: a caller may ask for a buffer far larger than a stack frame.
    const auto scratch = std::make_unique_for_overwrite<uint8_t[]>(std::max<size_t>(bufferSize, 1));
    for (;;) {
        const size_t n = Read(scratch.get(), bufferSize);
        destination.WriteBlock(scratch.get(), n);
        if (n == 0) break;
    }
    destination.Flush();
}

void Stream::CopyTo(Stream* destination, size_t bufferSize) {
    if (destination != nullptr) CopyTo(*destination, bufferSize);
}

} // namespace Orvane::Framework::Streams
