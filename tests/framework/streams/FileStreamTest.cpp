/*
 * Exercises FileStream over real files, adopted C handles, a pipe and cookie-backed handles that
 * fail on read. The tests check how a mode string sets the read, write and seek flags, and that a
 * missing file gives an inert stream that throws only when read. They also cover seeking and live
 * length measurement, handle ownership, buffer size, and errors raised at Close. Reads the host
 * refuses must surface as FileError, both directly and through the archive index reader, and never
 * as an end of file. MessageOf turns an expected throw into a comparable string.
 */
#include <mivra/framework/streams/FileStream.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <system_error>
#include <unistd.h>

#include <mivra/framework/filesystem/FileError.hpp>
#include <mivra/framework/streams/TextException.hpp>
#include <mivra/archive/MivraArchiveIndex.hpp>
#include "support/ArchiveBuilder.hpp"
#include "support/Files.hpp"
#include "support/TempDir.hpp"

using namespace Orvane::Framework::Streams;
using MivraTest::ReadFile;
using MivraTest::TempDir;
using MivraTest::WriteFile;

namespace {

// Runs the action and returns the what() text of the std::exception it throws; "<nothing thrown>"
// makes a comparison against an expected message fail visibly when nothing is thrown, while
// exceptions not derived from std::exception still propagate.
std::string MessageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<nothing thrown>";
}

} // namespace

TEST(FileStreamMode, FlagsFollowTheModeString) {
    struct Row {
        std::string mode;
        bool read, write, seek;
    };
    // Odd strings are pinned too: "" and "x" grant neither read nor write yet still seek, "b+"
    // counts as read-write, "rbx+" stays read-only despite its '+', and every 'a' mode turns
    // seeking off.
    const std::vector<Row> rows = {
        {"r", true, false, true},     {"rb", true, false, true},   {"w", false, true, true},
        {"wb", false, true, true},    {"a", false, true, false},   {"ab", false, true, false},
        {"r+", true, true, true},     {"rb+", true, true, true},   {"r+b", true, true, true},
        {"w+", true, true, true},     {"wb+", true, true, true},   {"a+", true, true, false},
        {"ab+", true, true, false},   {"", false, false, true},    {"x", false, false, true},
        {"rbx+", true, false, true},  {"b+", true, true, true},
    };
    TempDir dir;
    for (const auto& row : rows) {
        SCOPED_TRACE("mode '" + row.mode + "'");
        // Flags are derived from the mode alone; a real handle makes the queries report them.
        FILE* handle = std::fopen((dir / "f").c_str(), "a+");
        ASSERT_NE(handle, nullptr);
        // The constructor's "r" and seek flag are placeholders; SetMode recomputes all three
        // flags, including seek, from the row's string.
        FileStream stream(handle, true, "r", true);
        stream.SetMode(row.mode);
        EXPECT_EQ(stream.CanRead(), row.read);
        EXPECT_EQ(stream.CanWrite(), row.write);
        EXPECT_EQ(stream.CanSeek(), row.seek);
    }
}

TEST(FileStreamMode, AdoptedHandleTakesTheCallersSeekFlag) {
    TempDir dir;
    WriteFile(dir / "f", "abc");
    // The last argument false makes the stream unseekable even over a regular file, so GetLength
    // returns 0 rather than measuring the 3 bytes.
    FileStream stream(std::fopen((dir / "f").c_str(), "r"), true, "r", false);
    EXPECT_TRUE(stream.CanRead());
    EXPECT_FALSE(stream.CanSeek());
    EXPECT_EQ(stream.GetLength(), 0);
}

TEST(FileStreamOpen, MissingFileIsAnInertStreamThatThrowsOnUse) {
    TempDir dir;
    // Opening a missing file does not throw; the stream reports no capabilities and sits at its
    // end.
    FileStream stream(dir / "missing", "rb");
    EXPECT_FALSE(stream.CanRead());
    EXPECT_TRUE(stream.EndOfStream());
    EXPECT_EQ(stream.GetPosition(), 0);
    EXPECT_EQ(stream.GetLength(), 0);
    uint8_t byte;
    // Only Read throws here; Flush, Seek and Close on the absent handle do nothing.
    EXPECT_EQ(MessageOf([&] { stream.Read(&byte, 1); }), "TextException: Cannot read from stream");
    EXPECT_NO_THROW(stream.Flush());
    EXPECT_NO_THROW(stream.Seek(3, SeekOrigin::Begin));
    EXPECT_NO_THROW(stream.Close());
}

TEST(FileStreamOpen, WritingAReadOnlyStreamThrows) {
    TempDir dir;
    WriteFile(dir / "f", "abc");
    FileStream stream(dir / "f", "rb");
    const uint8_t byte = 1;
    EXPECT_EQ(MessageOf([&] { stream.Write(&byte, 1); }), "TextException: Cannot write to stream");
    // A refused write leaves the stream intact, so the first byte is still there to read.
    EXPECT_EQ(stream.ReadByte(), 'a');  // still usable
}

TEST(FileStreamIo, WritesReadsAndMeasuresWithoutMoving) {
    TempDir dir;
    {
        // The scope closes the writer so all 2500 bytes are on disk before the file is reopened.
        FileStream out(dir / "f", "wb");
        const std::string text(2500, 'x');
        out.WriteBlock(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    }
    FileStream in(dir / "f", "rb");
    // GetLength must put the position back where the seek left it, at 100.
    in.Seek(100, SeekOrigin::Begin);
    EXPECT_EQ(in.GetLength(), 2500);
    EXPECT_EQ(in.GetPosition(), 100);
    // Offset -10 from the end of 2500 gives 2490, then +5 from Current gives 2495, leaving 5
    // bytes, so a request for 10 yields 5 and sets the end flag.
    in.Seek(-10, SeekOrigin::End);
    EXPECT_EQ(in.GetPosition(), 2490);
    in.Seek(5, SeekOrigin::Current);
    EXPECT_EQ(in.GetPosition(), 2495);
    uint8_t buffer[10];
    EXPECT_EQ(in.ReadBlock(buffer, 10), 5u);
    EXPECT_TRUE(in.EndOfStream());
}

TEST(FileStreamIo, MeasuringAtTheEndClearsTheEndAsASeekDoes) {
    TempDir dir;
    WriteFile(dir / "f", "abcdef");
    FileStream in(dir / "f", "rb");
    uint8_t buffer[10];
    EXPECT_EQ(in.ReadBlock(buffer, sizeof buffer), 6u);
    EXPECT_TRUE(in.EndOfStream());
    // Measuring seeks, and a seek clears the end flag, so EndOfStream turns false while the
    // position stays at 6.
    EXPECT_EQ(in.GetLength(), 6);
    EXPECT_FALSE(in.EndOfStream());
    EXPECT_EQ(in.GetPosition(), 6);
}

TEST(FileStreamIo, LengthFollowsTheFileAsItGrows) {
    TempDir dir;
    WriteFile(dir / "f", "abc");
    FileStream in(dir / "f", "rb");
    EXPECT_EQ(in.GetLength(), 3);
    // Another writer appends 4 bytes; length is measured afresh on each call, 3 + 4 = 7, and the
    // read position is untouched at 0.
    std::ofstream(dir / "f", std::ios::app) << "defg";
    EXPECT_EQ(in.GetLength(), 7);
    EXPECT_EQ(in.ReadByte(), 'a');
}

TEST(FileStreamIo, LengthCountsBytesStillInTheWriteBuffer) {
    TempDir dir;
    FileStream stream(dir / "f", "w+b");
    // With a 64 KiB buffer the 3000 bytes can still sit in memory, yet both length and position
    // count them.
    stream.SetBufferSize(64 * 1024);
    const std::string text(3000, 'x');
    stream.WriteBlock(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    EXPECT_EQ(stream.GetLength(), 3000);
    EXPECT_EQ(stream.GetPosition(), 3000);
}

TEST(FileStreamIo, AppendModeCannotSeekYetSeekReachesTheLibrary) {
    TempDir dir;
    WriteFile(dir / "f", "abc");
    // Append mode reports no seeking, so GetLength gives 0 without measuring, but Seek is still
    // passed through and lands on the existing end, 3.
    FileStream stream(dir / "f", "a");
    EXPECT_FALSE(stream.CanSeek());
    EXPECT_EQ(stream.GetLength(), 0);
    stream.Seek(0, SeekOrigin::End);
    EXPECT_EQ(stream.GetPosition(), 3);
}

TEST(FileStreamOwnership, NonOwningStreamLeavesTheHandleOpen) {
    TempDir dir;
    FILE* handle = std::fopen((dir / "f").c_str(), "w+");
    ASSERT_NE(handle, nullptr);
    { FileStream stream(handle, false, "w+", true); }
    EXPECT_EQ(std::fputs("still open", handle), 1);  // fputs returns a non-negative value on success
    EXPECT_EQ(std::fclose(handle), 0);
    EXPECT_EQ(ReadFile(dir / "f"), "still open");
}

TEST(FileStreamBuffer, LargeBufferHoldsSmallWritesUntilClose) {
    TempDir dir;
    FileStream stream(dir / "f", "wb");
    // 64 KiB exceeds the 10000 bytes, so none of them reach the file before Close.
    stream.SetBufferSize(64 * 1024);
    const std::string text(10000, 'q');
    stream.WriteBlock(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    // The library's default buffer (one disk block) would have passed most of it on already.
    EXPECT_EQ(std::filesystem::file_size(dir / "f"), 0u);
    // Close flushes the buffer, after which the whole text is on disk.
    stream.Close();
    EXPECT_EQ(ReadFile(dir / "f"), text);
}

TEST(FileStreamBuffer, HandleNotOwnedKeepsItsOwnBuffer) {
    TempDir dir;
    FILE* handle = std::fopen((dir / "f").c_str(), "w");
    ASSERT_NE(handle, nullptr);
    {
        FileStream stream(handle, false, "w", true);
        stream.SetBufferSize(64 * 1024);  // would leave the handle with freed memory
        // The final "abc" shows the stream's byte and the caller's later "bc" still land in order
        // through the handle.
        stream.WriteByte('a');
    }
    EXPECT_GE(std::fputs("bc", handle), 0);
    EXPECT_EQ(std::fclose(handle), 0);
    EXPECT_EQ(ReadFile(dir / "f"), "abc");
}

TEST(FileStreamSeekable, RegularFilesSeekPipesDoNotAndNothingIsConsumed) {
    TempDir dir;
    WriteFile(dir / "f", "file");
    FILE* file = std::fopen((dir / "f").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    // The probe must not consume input: fgetc afterwards still returns the first byte.
    EXPECT_TRUE(FileStream::HandleCanSeek(file));
    EXPECT_EQ(std::fgetc(file), 'f');
    std::fclose(file);

    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // The write end is closed after two bytes, so the pipe holds exactly "pi" and then ends.
    ASSERT_EQ(write(ends[1], "pi", 2), 2);
    close(ends[1]);
    FILE* pipeHandle = fdopen(ends[0], "rb");
    ASSERT_NE(pipeHandle, nullptr);
    EXPECT_FALSE(FileStream::HandleCanSeek(pipeHandle));
    EXPECT_EQ(std::fgetc(pipeHandle), 'p');
    std::fclose(pipeHandle);

    // A null handle reports no seeking instead of being dereferenced.
    EXPECT_FALSE(FileStream::HandleCanSeek(nullptr));
}

TEST(FileStreamClose, ReportsAWriteThatNeverReachedTheDisk) {
    TempDir dir;
    // Making the device node may be refused; the test is skipped then rather than failed.
    if (!MivraTest::MakeCharacterDevice(dir / "full", 1, 7)) GTEST_SKIP() << "making a device node needs root";
    FileStream stream(dir / "full", "wb");
    const std::string text(5000, 'x');
    // The 5000 bytes stay buffered, so the failure shows only when Close flushes, as a
    // system_error.
    stream.WriteBlock(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    try {
        stream.Close();
        FAIL() << "Close reported success";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), std::errc::no_space_on_device);
    }
    EXPECT_FALSE(stream.CanWrite());  // the handle is gone either way
}

TEST(FileStreamClose, SucceedsAndClosesAfterGoodWrites) {
    TempDir dir;
    FileStream stream(dir / "f", "wb");
    stream.WriteByte('z');
    EXPECT_NO_THROW(stream.Close());
    EXPECT_EQ(ReadFile(dir / "f"), "z");
}

TEST(TextExceptionText, PrefixesTheClassName) {
    // The prefix is added even to an empty message.
    EXPECT_STREQ(TextException("Cannot read from stream").what(), "TextException: Cannot read from stream");
    EXPECT_STREQ(TextException("").what(), "TextException: ");
}

namespace {

/// A C handle over `good` bytes that then fails every read with EIO, as a disk with a bad
/// sector would.
struct FailingSource {
    // The bytes served before the failure; position counts how many have been handed out.
    std::string good;
    size_t position = 0;
};

// Cookie read callback: returns up to size good bytes, and once they run out sets errno to EIO and
// returns -1, which stdio records as an error, not as end of file (that would be a return of 0).
ssize_t ReadFailing(void* cookie, char* buffer, size_t size) {
    auto* source = static_cast<FailingSource*>(cookie);
    if (source->position == source->good.size()) {
        errno = EIO;
        return -1;
    }
    // For example, with 10 good bytes, position 8 and a request of 64, n = min(64, 2) = 2.
    const size_t n = std::min(size, source->good.size() - source->position);
    std::memcpy(buffer, source->good.data() + source->position, n);
    source->position += n;
    return static_cast<ssize_t>(n);
}

FILE* OpenFailing(FailingSource& source) {
    // Only read is set; the value-initialised struct leaves the other callbacks null. The cookie
    // pointer is kept by the handle, so the source must outlive it.
    cookie_io_functions_t functions{};
    functions.read = ReadFailing;
    return fopencookie(&source, "rb", functions);
}

} // namespace

// A read the host refuses is no end of file: the caller learns why, and which file.
TEST(FileStreamIo, AHostReadErrorIsReportedNotTakenForTheEnd) {
    FailingSource source{"0123456789"};
    // Seek flag false: the cookie handle has no seek callback.
    FileStream stream(OpenFailing(source), true, "rb", false);
    // The name is handed back in the FileError unchanged, control character included.
    stream.SetName("bad\x1b.mivm");
    uint8_t buffer[4];
    ASSERT_EQ(stream.Read(buffer, 4), 4u);
    // Eight of the ten good bytes are now consumed, leaving 2 before the failure.
    ASSERT_EQ(stream.ReadBlock(buffer, 4), 4u);
    uint8_t more[64];
    try {
        stream.Read(more, sizeof more);  // the last 2 good bytes, then the failure
        FAIL() << "the failure was taken for the end of the file";
    } catch (const Orvane::Framework::Filesystem::FileError& e) {
        EXPECT_EQ(e.Action(), "cannot read");
        EXPECT_EQ(e.Name(), "bad\x1b.mivm");
        EXPECT_EQ(e.code().value(), EIO);
    }
    // After the error the end flag stays false, which is what tells a failure from a real end.
    EXPECT_FALSE(stream.EndOfStream());

    // Without a name, the stream still says what failed; and a plain end of file is no failure.
    FailingSource unnamed{""};
    FileStream anonymous(OpenFailing(unnamed), true, "rb", false);
    // With no good bytes the first read fails at once, and the message says "an open file" where a
    // name would go.
    EXPECT_EQ(MessageOf([&] { anonymous.Read(more, 1); }).find("an open file") != std::string::npos, true);
    TempDir dir;
    WriteFile(dir / "short", "ab");
    FileStream plain(dir / "short", "rb");
    // A plain short file gives its 2 bytes, then 0 with the end flag set, and never throws.
    EXPECT_EQ(plain.Read(more, sizeof more), 2u);
    EXPECT_EQ(plain.Read(more, sizeof more), 0u);
    EXPECT_TRUE(plain.EndOfStream());
}

// The reader meets the same failure: a disk error half-way through an archive is reported as
// what it is, never as an archive cut short.
TEST(FileStreamIo, TheArchiveReaderReportsTheHostReadError) {
    const MivraTest::Bytes image = MivraTest::SampleImage();
    // Only the first half of the sample image is served, so the reader hits EIO part-way through
    // the archive.
    FailingSource source{std::string(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(image.size() / 2))};
    FileStream stream(OpenFailing(source), true, "rb", false);
    stream.SetName("sample.mivm");
    try {
        // Constructing the index reads the archive through the stream; the host error must escape
        // as FileError carrying the stream's name.
        Orvane::MivraLang::MivraArchiveIndex(&stream);
        FAIL() << "no failure";
    } catch (const Orvane::Framework::Filesystem::FileError& e) {
        // Action, name and the system message for EIO join into one line, exactly as a user would
        // be shown it.
        EXPECT_EQ(e.Action() + " " + e.Name() + ": " + e.code().message(), "cannot read sample.mivm: Input/output error");
    }
}
