#pragma once

// Small streams for tests: a byte source that records every Read request, and a sink that
// keeps what it is given.

#include <cstdint>
#include <vector>

#include <mivra/framework/streams/Stream.hpp>

namespace MivraTest {

/// Reads from a byte vector; seekable or not, as the test chooses. Records the count of
/// every `Read` call.
class RecordingSource : public Orvane::Framework::Streams::Stream {
public:
    explicit RecordingSource(std::vector<uint8_t> bytes, bool seekable = true);

    size_t Read(uint8_t* buffer, size_t count) override;
    bool CanRead() override { return true; }
    bool CanSeek() override { return seekable; }
    int64_t GetPosition() override { return static_cast<int64_t>(position); }
    void Seek(int64_t offset, Orvane::Framework::Streams::SeekOrigin origin) override;

    std::vector<size_t> readRequests;
    /// At most this many bytes per `Read`, to exercise partial reads.
    size_t maxPerRead = SIZE_MAX;

private:
    std::vector<uint8_t> bytes;
    size_t position = 0;
    bool seekable;
};

/// Accepts every byte; records the count of every `Write` and how often it was flushed.
class RecordingSink : public Orvane::Framework::Streams::Stream {
public:
    size_t Write(const uint8_t* buffer, size_t count) override;
    bool CanWrite() override { return true; }
    void Flush() override { ++flushes; }

    std::vector<uint8_t> bytes;
    std::vector<size_t> writeRequests;
    int flushes = 0;
};

} // namespace MivraTest
