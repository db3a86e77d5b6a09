/*
 * Exercises StreamReader's line, character, whole-stream and copy reading over recording sources,
 * files and a missing file. It also checks that each TextWriter operation is exactly one
 * WriteChars call, and StreamReader's ownership of the stream it is given. RecordingWriter
 * captures output calls, and CountedStream counts its own destruction.
 */
#include <mivra/framework/textstreams/StreamReader.hpp>
#include <mivra/framework/textstreams/TextWriter.hpp>

#include <gtest/gtest.h>

#include <fstream>

#include <mivra/framework/streams/MemoryStream.hpp>
#include "support/FakeStreams.hpp"
#include "support/TempDir.hpp"

using namespace Orvane::Framework::TextStreams;
using Orvane::Framework::Streams::MemoryStream;
using Orvane::Framework::Streams::Stream;
using MivraTest::RecordingSource;

namespace {

// The string's bytes, unchanged.
std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

/// Records every `WriteChars` call.
class RecordingWriter : public TextWriter {
public:
    void WriteChars(const char* chars, size_t count) override { calls.emplace_back(chars, count); }
    std::vector<std::string> calls;
};

/// Counts its own destruction.
class CountedStream : public MemoryStream {
public:
    // Read-only and empty; the counter must outlive the stream.
    explicit CountedStream(int& destroyed) : MemoryStream(false), destroyed(destroyed) {}
    ~CountedStream() override { ++destroyed; }
    int& destroyed;
};

} // namespace

TEST(TextReaderLines, LineRulesForLineFeedsAndCarriageReturns) {
    struct Row {
        const char* name;
        std::string input;
        std::vector<std::string> lines;  // every line ReadLine returned true for
    };
    // A line feed ends a line, and a carriage return is dropped wherever it stands. Text without a
    // final line feed still forms a line, as "\nx" gives "" then "x", while a lone "\r" or empty
    // input gives no line. High bytes pass through.
    const std::vector<Row> rows = {
        {"crlf and lf", "ab\r\nc\n", {"ab", "c"}},
        {"leading line feed", "\nx", {"", "x"}},
        {"two empty crlf lines", "\r\n\r\ny", {"", "", "y"}},
        {"lone carriage return", "\r", {}},
        {"carriage return inside a line vanishes", "x\ry", {"xy"}},
        {"empty input", "", {}},
        {"high bytes kept", "\xE9\xFF\n", {"\xE9\xFF"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingSource source(Bytes(row.input));
        StreamReader reader(source);
        std::vector<std::string> lines;
        std::string line;
        while (reader.ReadLine(line)) {
            lines.push_back(line);
            // ReadLine appends to its argument, so the test clears it between calls.
            line.clear();
        }
        EXPECT_EQ(lines, row.lines);
        EXPECT_EQ(line, "");
        // Asking again after the end keeps returning false.
        EXPECT_FALSE(reader.ReadLine(line));  // stays at the end
    }
}

TEST(TextReaderLines, StringFormDropsTheResultAndLineDoesNotClear) {
    RecordingSource source(Bytes("\nx"));
    StreamReader reader(source);
    // The string form returns "" both for an empty line and at the end, so the two cannot be told
    // apart.
    EXPECT_EQ(reader.ReadLine(), "");
    EXPECT_EQ(reader.ReadLine(), "x");
    EXPECT_EQ(reader.ReadLine(), "");

    RecordingSource two(Bytes("a\nb\n"));
    StreamReader appending(two);
    std::string line;
    appending.ReadLine(line);
    appending.ReadLine(line);
    // "a" and then "b" are appended to the same string, giving "ab".
    EXPECT_EQ(line, "ab");
}

TEST(TextReaderChars, BytesAsUnsignedAndEndAsMinusOne) {
    RecordingSource source({0xE9});
    StreamReader reader(source);
    // 0xE9 is returned as 233, never as a negative char value.
    EXPECT_EQ(reader.ReadChar(), 233);
    EXPECT_EQ(reader.ReadChar(), -1);
}

TEST(TextReaderWhole, ReadToEndInBlocksOf1024) {
    RecordingSource empty({});
    EXPECT_EQ(StreamReader(empty).ReadToEnd(), "");

    RecordingSource source(std::vector<uint8_t>(3000, 'q'));
    StreamReader reader(source);
    EXPECT_EQ(reader.ReadToEnd(), std::string(3000, 'q'));
    // Blocks of 1024, 1024 and 952: the third block's loop asks for the 72 it lacks and finds
    // the end, and one more block finds nothing.
    EXPECT_EQ(source.readRequests, (std::vector<size_t>{1024, 1024, 1024, 72, 1024}));
}

TEST(TextReaderCopy, FullBlocksThenTheRestAndNothingForBlockSizeZero) {
    RecordingSource source(Bytes("abcdefg"));
    StreamReader reader(source);
    RecordingWriter writer;
    // Block size 3 over 7 bytes gives two full blocks and the remaining "g"; block size 0 writes
    // nothing.
    reader.CopyTo(writer, 3);
    EXPECT_EQ(writer.calls, (std::vector<std::string>{"abc", "def", "g"}));

    RecordingSource other(Bytes("abc"));
    StreamReader zero(other);
    RecordingWriter none;
    zero.CopyTo(none, 0);
    EXPECT_TRUE(none.calls.empty());
}

TEST(TextWriterCalls, EachOperationIsOneWriteCharsCall) {
    RecordingWriter writer;
    // WriteLine adds "\n" within the same call, and even an empty Write makes one call.
    writer.WriteLine("abc");
    writer.WriteLine();
    writer.Write("");
    EXPECT_EQ(writer.calls, (std::vector<std::string>{"abc\n", "\n", ""}));
}

TEST(StreamReaderOwnership, ReferenceLeavesTheStreamAndOwningPointerDeletesIt) {
    int destroyed = 0;
    CountedStream kept(destroyed);
    { StreamReader reader(kept); }
    EXPECT_EQ(destroyed, 0);
    { StreamReader reader(new CountedStream(destroyed), true); }
    EXPECT_EQ(destroyed, 1);
    CountedStream notOwned(destroyed);
    { StreamReader reader(&notOwned, false); }
    EXPECT_EQ(destroyed, 1);
}

TEST(StreamReaderPath, ReadsAFileAndAMissingFileThrowsOnFirstRead) {
    MivraTest::TempDir dir;
    std::ofstream(dir / "f", std::ios::binary) << "line\n";
    // The path form opens the file itself; for a missing file it fails only at the first read,
    // with the stream's own message.
    StreamReader reader(dir / "f");
    EXPECT_EQ(reader.ReadLine(), "line");

    StreamReader missing(dir / "missing");
    try {
        missing.ReadChar();
        FAIL() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "TextException: Cannot read from stream");
    }
}
