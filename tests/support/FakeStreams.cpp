/*
 * Implements the two recording streams: RecordingSource serves a vector through a cursor that Read
 * advances and Seek moves, and RecordingSink appends every buffer it gets. Both note each
 * request's count before acting on it, so tests can check how a caller chunks its reads and
 * writes.
 */
#include "support/FakeStreams.hpp"

#include <algorithm>
#include <cstring>

namespace MivraTest {

using Orvane::Framework::Streams::SeekOrigin;

RecordingSource::RecordingSource(std::vector<uint8_t> data, bool canSeek) : bytes(std::move(data)), seekable(canSeek) {}

size_t RecordingSource::Read(uint8_t* buffer, size_t count) {
    readRequests.push_back(count);
    if (position >= bytes.size()) return 0;
    // Example: 10 bytes, position 4, maxPerRead 3 and count 8 give n = 3.
    const size_t n = std::min({count, bytes.size() - position, maxPerRead});
    std::memcpy(buffer, bytes.data() + position, n);
    position += n;
    return n;
}

void RecordingSource::Seek(int64_t offset, SeekOrigin origin) {
    if (!seekable) return;
    int64_t base = 0;
    if (origin == SeekOrigin::Current) base = static_cast<int64_t>(position);
    if (origin == SeekOrigin::End) base = static_cast<int64_t>(bytes.size());
    // A negative result clamps to 0; a position past the end is kept, and Read then returns 0.
    position = static_cast<size_t>(std::max<int64_t>(0, base + offset));
}

size_t RecordingSink::Write(const uint8_t* buffer, size_t count) {
    writeRequests.push_back(count);
    bytes.insert(bytes.end(), buffer, buffer + count);
    return count;
}

} // namespace MivraTest
