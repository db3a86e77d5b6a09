/*
 * Exercises the base Stream: its do-nothing defaults, GetLength measured by seeking, ReadByte, the
 * ReadBlock and WriteBlock loops that work in pieces of at most 1024 bytes, and CopyTo.
 * RecordingSource and RecordingSink record each request size so the tests can check exactly how
 * the loops split the work.
 */
#include <mivra/framework/streams/Stream.hpp>

#include <gtest/gtest.h>

#include <numeric>

#include "support/FakeStreams.hpp"

using namespace Orvane::Framework::Streams;
using MivraTest::RecordingSink;
using MivraTest::RecordingSource;

namespace {

// Bytes 0, 1, 2 and so on, wrapping at 256, so each byte shows its offset modulo 256.
std::vector<uint8_t> Sequence(size_t n) {
    std::vector<uint8_t> bytes(n);
    std::iota(bytes.begin(), bytes.end(), uint8_t{0});
    return bytes;
}

/// A sink that never takes a byte, counting how often it is asked.
class RefusingSink : public Stream {
public:
    // Takes nothing and counts the calls, to show the loop gives up rather than retrying.
    size_t Write(const uint8_t*, size_t) override {
        ++writes;
        return 0;
    }
    int writes = 0;
};

} // namespace

TEST(StreamDefaults, PlainStreamReportsNothingAndMovesNothing) {
    Stream stream;
    uint8_t byte = 7;
    EXPECT_FALSE(stream.EndOfStream());
    EXPECT_EQ(stream.Read(&byte, 1), 0u);
    EXPECT_EQ(stream.Write(&byte, 1), 0u);
    EXPECT_FALSE(stream.CanRead());
    EXPECT_FALSE(stream.CanWrite());
    EXPECT_FALSE(stream.CanSeek());
    EXPECT_EQ(stream.GetPosition(), 0);
    EXPECT_EQ(stream.GetLength(), 0);
    // With Read returning 0, ReadByte reports -1.
    EXPECT_EQ(stream.ReadByte(), -1);
    EXPECT_NO_THROW(stream.Close());
}

TEST(StreamDefaults, GetLengthMeasuresThroughSeekAndRestoresPosition) {
    RecordingSource source(Sequence(300));
    uint8_t buffer[10];
    source.ReadBlock(buffer, 10);
    // Measuring seeks to the end, reads 300 and seeks back to 10; a source that cannot seek gives
    // 0.
    EXPECT_EQ(source.GetLength(), 300);
    EXPECT_EQ(source.GetPosition(), 10);
    RecordingSource unseekable(Sequence(300), false);
    EXPECT_EQ(unseekable.GetLength(), 0);
}

TEST(StreamByteAccess, ReadByteDistinguishesByte255FromEnd) {
    RecordingSource source({0xFF, 0x00});
    // 0xFF comes back as 255, so only a true end gives -1.
    EXPECT_EQ(source.ReadByte(), 255);
    EXPECT_EQ(source.ReadByte(), 0);
    EXPECT_EQ(source.ReadByte(), -1);
}

TEST(StreamBlockLoops, ReadBlockAsksInPiecesOf1024) {
    struct Row {
        const char* name;
        size_t available;
        size_t requested;
        size_t maxPerRead;
        std::vector<size_t> expectedRequests;
        size_t expectedTotal;
    };
    // Each request is min(1024, bytes still wanted). The short stream's first request yields 1000
    // and the second yields 0, which stops the loop. With 700 per read the requests are 1024, 1024
    // and 1024 (700 each), then the remaining 400.
    const std::vector<Row> rows = {
        {"zero count reads nothing", 100, 0, SIZE_MAX, {}, 0},
        {"2500 bytes", 2500, 2500, SIZE_MAX, {1024, 1024, 452}, 2500},
        {"short stream", 1000, 2500, SIZE_MAX, {1024, 1024}, 1000},
        {"partial reads continue", 2500, 2500, 700, {1024, 1024, 1024, 400}, 2500},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingSource source(Sequence(row.available));
        source.maxPerRead = row.maxPerRead;
        std::vector<uint8_t> buffer(row.requested);
        EXPECT_EQ(source.ReadBlock(buffer.data(), row.requested), row.expectedTotal);
        EXPECT_EQ(source.readRequests, row.expectedRequests);
        // Only the bytes actually read are compared.
        buffer.resize(row.expectedTotal);
        auto expected = Sequence(row.available);
        expected.resize(row.expectedTotal);
        EXPECT_EQ(buffer, expected);
    }
}

TEST(StreamBlockLoops, WriteBlockSplitsAndStopsAtARefusingSink) {
    RecordingSink sink;
    const auto data = Sequence(2500);
    sink.WriteBlock(data.data(), data.size());
    EXPECT_EQ(sink.writeRequests, (std::vector<size_t>{1024, 1024, 452}));
    EXPECT_EQ(sink.bytes, data);

    RefusingSink refusing;
    const auto big = Sequence(3000);
    // The first write returns 0, so the loop stops after one call.
    refusing.WriteBlock(big.data(), big.size());
    EXPECT_EQ(refusing.writes, 1);
}

TEST(StreamCopy, CopiesEverythingLeftThenFlushesOnce) {
    RecordingSource source(Sequence(2100));
    uint8_t skipped[100];
    // CopyTo starts from the current position, so only the last 2000 bytes are copied.
    source.ReadBlock(skipped, 100);
    source.readRequests.clear();
    RecordingSink sink;
    source.CopyTo(sink, 1024);
    // Requests yield 1024, 976 and then 0, which ends the copy.
    EXPECT_EQ(source.readRequests, (std::vector<size_t>{1024, 1024, 1024}));
    const auto all = Sequence(2100);
    EXPECT_EQ(sink.bytes, std::vector<uint8_t>(all.begin() + 100, all.end()));
    EXPECT_EQ(sink.flushes, 1);
}

TEST(StreamCopy, EmptySourceStillFlushesAndNullDestinationReadsNothing) {
    RecordingSource empty({});
    RecordingSink sink;
    // An empty source still flushes the sink once.
    empty.CopyTo(sink, 1024);
    EXPECT_TRUE(sink.bytes.empty());
    EXPECT_EQ(sink.flushes, 1);

    RecordingSource source(Sequence(10));
    // A null destination returns before any read.
    source.CopyTo(nullptr, 1024);
    EXPECT_TRUE(source.readRequests.empty());
}
