/*
 * Exercises MemoryStream: writing that appends, overwrites and zero-fills gaps, seeking past the
 * end or wrapping around the unsigned position, and read-only streams. The Write helper writes a
 * block and returns the full buffer, so each check sees the whole contents at once.
 */
#include <mivra/framework/streams/MemoryStream.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

using namespace Orvane::Framework::Streams;

namespace {
// Takes the bytes by value so brace lists can be passed, and returns GetBuffer after the write.
std::vector<uint8_t> Write(MemoryStream& stream, std::vector<uint8_t> bytes) {
    stream.WriteBlock(bytes.data(), bytes.size());
    return stream.GetBuffer();
}
} // namespace

TEST(MemoryStreamBasics, NewStreamCapabilities) {
    for (bool writable : {true, false}) {
        // The constructor flag changes only CanWrite; reading and seeking are always on.
        MemoryStream stream(writable);
        EXPECT_EQ(stream.GetLength(), 0);
        EXPECT_EQ(stream.GetPosition(), 0);
        EXPECT_TRUE(stream.CanRead());
        EXPECT_TRUE(stream.CanSeek());
        EXPECT_EQ(stream.CanWrite(), writable);
        EXPECT_FALSE(stream.EndOfStream());
    }
}

TEST(MemoryStreamBasics, WritesAppendThenReadBackInOrder) {
    MemoryStream stream(true);
    Write(stream, {1, 2, 3});
    Write(stream, {4, 5});
    EXPECT_EQ(stream.GetLength(), 5);
    EXPECT_EQ(stream.GetPosition(), 5);
    // Sitting at the end is not EndOfStream; the flag is set only by a read that finds nothing.
    EXPECT_FALSE(stream.EndOfStream());
    stream.Seek(0, SeekOrigin::Begin);
    for (int expected = 1; expected <= 5; ++expected) EXPECT_EQ(stream.ReadByte(), expected);
    EXPECT_EQ(stream.ReadByte(), -1);
}

TEST(MemoryStreamBasics, OverwritesExtendsAndFillsGapsWithZeros) {
    MemoryStream stream(true);
    Write(stream, {1, 2, 3});
    stream.Seek(1, SeekOrigin::Begin);
    // Writing inside the data overwrites in place: {1,2,3} at position 1 becomes {1,9,3} with
    // position 2, and the next two bytes overwrite the 3 and extend to {1,9,7,8}.
    EXPECT_EQ(Write(stream, {9}), (std::vector<uint8_t>{1, 9, 3}));
    EXPECT_EQ(stream.GetPosition(), 2);
    EXPECT_EQ(Write(stream, {7, 8}), (std::vector<uint8_t>{1, 9, 7, 8}));

    MemoryStream gap(true);
    // Seeking past the end of an empty stream and writing pads offsets 0 to 3 with zeros, giving
    // length 6.
    gap.Seek(4, SeekOrigin::Begin);
    EXPECT_EQ(Write(gap, {170, 187}), (std::vector<uint8_t>{0, 0, 0, 0, 170, 187}));
    EXPECT_EQ(gap.GetPosition(), 6);
}

TEST(MemoryStreamSeek, OffsetsWrapAndReadsBeyondTheEndReturnNothing) {
    MemoryStream stream(true);
    Write(stream, std::vector<uint8_t>(10, 1));
    // Offset -1 from the end of 10 gives 9; +5 then gives 14, beyond the data, and the seek
    // neither clamps nor grows the buffer.
    stream.Seek(-1, SeekOrigin::End);
    EXPECT_EQ(stream.GetPosition(), 9);
    stream.Seek(5, SeekOrigin::Current);
    EXPECT_EQ(stream.GetPosition(), 14);
    uint8_t byte;
    // A read past the end returns 0 and leaves the position at 14.
    EXPECT_EQ(stream.Read(&byte, 1), 0u);
    EXPECT_EQ(stream.GetPosition(), 14);
    EXPECT_EQ(stream.GetLength(), 10);  // measuring does not move the position
    EXPECT_EQ(stream.GetPosition(), 14);
}

TEST(MemoryStreamSeek, WrappedPositionNeverWritesOutsideTheVector) {
    MemoryStream stream(true);
    Write(stream, {1, 2, 3});
    // -2 from Begin wraps the unsigned position to two below its maximum; the write must return 0
    // and leave the buffer as it was instead of trying to grow to that size.
    stream.Seek(-2, SeekOrigin::Begin);  // near the top of the size type
    const uint8_t bytes[4] = {9, 9, 9, 9};
    EXPECT_EQ(stream.Write(bytes, sizeof bytes), 0u);
    EXPECT_EQ(stream.GetBuffer(), (std::vector<uint8_t>{1, 2, 3}));
}

TEST(MemoryStreamReadOnly, AcceptsNoWrites) {
    MemoryStream stream(false);
    const uint8_t byte = 1;
    // Write returns 0 and WriteBlock stops silently; neither throws.
    EXPECT_EQ(stream.Write(&byte, 1), 0u);
    stream.WriteBlock(&byte, 1);
    EXPECT_EQ(stream.GetLength(), 0);
}
