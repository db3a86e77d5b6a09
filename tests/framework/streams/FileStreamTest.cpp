#include <mivra/framework/streams/FileStream.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <system_error>
#include <unistd.h>

#include <mivra/framework/streams/TextException.hpp>
#include "support/Files.hpp"
#include "support/TempDir.hpp"

using namespace Orvane::Framework::Streams;
using MivraTest::ReadFile;
using MivraTest::TempDir;
using MivraTest::WriteFile;

namespace {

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
    FileStream stream(std::fopen((dir / "f").c_str(), "r"), true, "r", false);
    EXPECT_TRUE(stream.CanRead());
    EXPECT_FALSE(stream.CanSeek());
    EXPECT_EQ(stream.GetLength(), 0);
}

TEST(FileStreamOpen, MissingFileIsAnInertStreamThatThrowsOnUse) {
    TempDir dir;
    FileStream stream(dir / "missing", "rb");
    EXPECT_FALSE(stream.CanRead());
    EXPECT_TRUE(stream.EndOfStream());
    EXPECT_EQ(stream.GetPosition(), 0);
    EXPECT_EQ(stream.GetLength(), 0);
    uint8_t byte;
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
    EXPECT_EQ(stream.ReadByte(), 'a');  // still usable
}

TEST(FileStreamIo, WritesReadsAndMeasuresWithoutMoving) {
    TempDir dir;
    {
        FileStream out(dir / "f", "wb");
        const std::string text(2500, 'x');
        out.WriteBlock(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    }
    FileStream in(dir / "f", "rb");
    in.Seek(100, SeekOrigin::Begin);
    EXPECT_EQ(in.GetLength(), 2500);
    EXPECT_EQ(in.GetPosition(), 100);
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
    EXPECT_EQ(in.GetLength(), 6);
    EXPECT_FALSE(in.EndOfStream());
    EXPECT_EQ(in.GetPosition(), 6);
}

TEST(FileStreamIo, LengthFollowsTheFileAsItGrows) {
    TempDir dir;
    WriteFile(dir / "f", "abc");
    FileStream in(dir / "f", "rb");
    EXPECT_EQ(in.GetLength(), 3);
    std::ofstream(dir / "f", std::ios::app) << "defg";
    EXPECT_EQ(in.GetLength(), 7);
    EXPECT_EQ(in.ReadByte(), 'a');
}

TEST(FileStreamIo, LengthCountsBytesStillInTheWriteBuffer) {
    TempDir dir;
    FileStream stream(dir / "f", "w+b");
    stream.SetBufferSize(64 * 1024);
    const std::string text(3000, 'x');
    stream.WriteBlock(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    EXPECT_EQ(stream.GetLength(), 3000);
    EXPECT_EQ(stream.GetPosition(), 3000);
}

TEST(FileStreamIo, AppendModeCannotSeekYetSeekReachesTheLibrary) {
    TempDir dir;
    WriteFile(dir / "f", "abc");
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
    stream.SetBufferSize(64 * 1024);
    const std::string text(10000, 'q');
    stream.WriteBlock(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    // The library's default buffer (one disk block) would have passed most of it on already.
    EXPECT_EQ(std::filesystem::file_size(dir / "f"), 0u);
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
    EXPECT_TRUE(FileStream::HandleCanSeek(file));
    EXPECT_EQ(std::fgetc(file), 'f');
    std::fclose(file);

    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(write(ends[1], "pi", 2), 2);
    close(ends[1]);
    FILE* pipeHandle = fdopen(ends[0], "rb");
    ASSERT_NE(pipeHandle, nullptr);
    EXPECT_FALSE(FileStream::HandleCanSeek(pipeHandle));
    EXPECT_EQ(std::fgetc(pipeHandle), 'p');
    std::fclose(pipeHandle);

    EXPECT_FALSE(FileStream::HandleCanSeek(nullptr));
}

TEST(FileStreamClose, ReportsAWriteThatNeverReachedTheDisk) {
    TempDir dir;
    if (!MivraTest::MakeCharacterDevice(dir / "full", 1, 7)) GTEST_SKIP() << "making a device node needs root";
    FileStream stream(dir / "full", "wb");
    const std::string text(5000, 'x');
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
    EXPECT_STREQ(TextException("Cannot read from stream").what(), "TextException: Cannot read from stream");
    EXPECT_STREQ(TextException("").what(), "TextException: ");
}
