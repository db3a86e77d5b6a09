#include <mivra/archive/MivraArchiveCreate.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <unistd.h>

#include <mivra/archive/MivraArchiveExtract.hpp>
#include <mivra/archive/OVMImageReader.hpp>
#include <mivra/archive/VMException.hpp>
#include <mivra/framework/filesystem/LocalFilesystem.hpp>
#include <mivra/framework/filesystem/SubdirFilesystem.hpp>
#include <mivra/framework/streams/FileStream.hpp>
#include <mivra/framework/streams/MemoryStream.hpp>
#include "support/ArchiveBuilder.hpp"
#include "support/FakeFilesystem.hpp"
#include "support/FakeStreams.hpp"
#include "support/Files.hpp"
#include "support/TempDir.hpp"

using namespace Orvane::MivraLang;
using namespace Orvane::Framework::Filesystem;
using namespace Orvane::Framework::Streams;
using namespace MivraTest;
namespace fs = std::filesystem;

namespace {

const std::string Stub =
    "You are trying to run a mivm archive, stop it you won't get anywhere!\nUse mivraarchiveextract instead.";
const OVMVersion Version(1, 2, 3, 4, OVMVersionStage::Beta);

class CreationTest : public ::testing::Test {
protected:
    Bytes Pack(const std::string& extra = "", VFS* parent = nullptr) {
        SubdirFilesystem source(parent != nullptr ? parent : &host, VFSPath(src().string()), false);
        RecordingSink sink;
        MivraArchiveCreate(&source, &sink, "name", Version, "info", extra);
        return sink.bytes;
    }

    struct Failure {
        std::string message;
        Bytes written;  ///< what reached the output before the failure
    };

    Failure PackFailure(VFS* parent = nullptr) {
        SubdirFilesystem source(parent != nullptr ? parent : &host, VFSPath(src().string()), false);
        RecordingSink sink;
        try {
            MivraArchiveCreate(&source, &sink, "name", Version, "info", "");
        } catch (const std::exception& e) {
            return {e.what(), sink.bytes};
        }
        ADD_FAILURE() << "packing did not fail";
        return {};
    }

    /// The failure of a walk that cannot finish: nothing may have been written.
    std::string PackError(VFS* parent = nullptr) {
        const Failure failure = PackFailure(parent);
        EXPECT_TRUE(failure.written.empty()) << "bytes were written before the failure";
        return failure.message;
    }

    std::map<std::string, std::string> RoundTrip() {
        const Bytes image = Pack();
        RecordingSource archive(image);
        const fs::path out = temp / ("out" + std::to_string(++rounds));
        SubdirFilesystem target(&host, VFSPath(out.string()), false);
        const auto summary = MivraArchiveExtract(&archive, &target);
        EXPECT_EQ(summary.first.first, "name");
        EXPECT_EQ(summary.first.second.ToString(), "1.2.3.4-beta");
        EXPECT_EQ(summary.second, "info");
        return Snapshot(out);
    }

    static std::vector<std::string> StringTable(const Bytes& image) {
        RecordingSource source(image);
        OVMImageReader reader(source);
        reader.ReadHeader();
        reader.ReadSections({});
        std::vector<std::string> entries;
        for (size_t i = 0; i < reader.Strings().Size(); ++i) entries.emplace_back(reader.Strings()[i]);
        return entries;
    }

    fs::path src() const { return temp / "src"; }

    TempDir temp;
    LocalFilesystem host;
    int rounds = 0;
};

ImageOptions WriterHeader() {
    ImageOptions options;
    options.version = {1, 2, 3, 0, 0x12};
    return options;
}

} // namespace

TEST_F(CreationTest, EmptySourceGivesTheFiveFixedSections) {
    fs::create_directories(src());
    const Bytes expected = Image({StringsSection({"name", "info", "Console", "WriteLine", Stub}), NameSection(0),
                                  InfoSection(1), CodeSection(), TreeSection({1, 0, 0, 0, 0})},
                                 WriterHeader());
    EXPECT_EQ(Pack(), expected);
}

TEST_F(CreationTest, OneFileSourceByteForByte) {
    WriteFile(src() / "a.txt", "hello");
    const Bytes expected = Image({StringsSection({"name", "info", "Console", "WriteLine", Stub, "a.txt"}), NameSection(0),
                                  InfoSection(1), CodeSection(), ResourceSection(std::string("hello")),
                                  TreeSection({1, 0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0, 0, 0})},
                                 WriterHeader());
    EXPECT_EQ(Pack(), expected);
}

TEST_F(CreationTest, NamesAreInternedOnce) {
    WriteFile(src() / "x" / "same", "1");
    WriteFile(src() / "y" / "same", "2");
    WriteFile(src() / "Console", "3");
    const auto strings = StringTable(Pack());
    EXPECT_EQ(std::count(strings.begin(), strings.end(), "same"), 1);
    EXPECT_EQ(std::count(strings.begin(), strings.end(), "Console"), 1);  // reuses index 2
    EXPECT_EQ(strings.size(), 5u + 3u);                                    // x, y, same
}

TEST_F(CreationTest, NameEqualToInfoIsStoredTwiceAndTheTreeTakesTheFirst) {
    WriteFile(src() / "dup", "z");
    SubdirFilesystem source(&host, VFSPath(src().string()), false);
    RecordingSink sink;
    MivraArchiveCreate(&source, &sink, "dup", Version, "dup", "");
    const Bytes expected = Image({StringsSection({"dup", "dup", "Console", "WriteLine", Stub}), NameSection(0),
                                  InfoSection(1), CodeSection(), ResourceSection(std::string("z")),
                                  TreeSection({1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
                                 WriterHeader());
    EXPECT_EQ(sink.bytes, expected);
}

TEST_F(CreationTest, ManyNamesAreInternedOnceEach) {
    // Enough names to make the index grow several times; the second folder repeats them all.
    std::map<std::string, std::string> expected = {{"a", "<dir>"}, {"b", "<dir>"}};
    for (int i = 0; i < 1500; ++i) {
        const std::string number = std::to_string(i);
        const std::string name = "f" + number;
        WriteFile(src() / "a" / name, "a" + number);
        WriteFile(src() / "b" / name, "b" + number);
        expected["a/" + name] = "a" + number;
        expected["b/" + name] = "b" + number;
    }
    const auto strings = StringTable(Pack());
    EXPECT_EQ(strings.size(), 5u + 2u + 1500u);
    EXPECT_EQ(std::set<std::string>(strings.begin() + 5, strings.end()).size(), 2u + 1500u);
    EXPECT_EQ(RoundTrip(), expected);
}

TEST_F(CreationTest, IgnoreFileRules) {
    WriteFile(src() / ".mivraarchiveignore", "# build is a comment here\n\nbuild\r\nnotes.txt\ntrailing \n");
    WriteFile(src() / "build" / "out.o", "o");
    WriteFile(src() / "deep" / "build", "file named build");
    WriteFile(src() / "deep" / "notes.txt", "n");
    WriteFile(src() / "deep" / "keep.txt", "k");
    WriteFile(src() / "trailing", "no blank, kept");
    WriteFile(src() / "trailing ", "blank, ignored");
    WriteFile(src() / "sub" / ".mivraarchiveignore", "archived below the root");
    WriteFile(src() / "__resdir_tmp" / "0", "never archived at the root");
    WriteFile(src() / "sub" / "__resdir_tmp", "kept below the root");
    const std::map<std::string, std::string> expected = {
        {"deep", "<dir>"},
        {"deep/keep.txt", "k"},
        {"trailing", "no blank, kept"},
        {"sub", "<dir>"},
        {"sub/.mivraarchiveignore", "archived below the root"},
        {"sub/__resdir_tmp", "kept below the root"},
    };
    EXPECT_EQ(RoundTrip(), expected);
}

TEST_F(CreationTest, RoundTripKeepsEveryByte) {
    std::string binary;
    for (int i = 0; i < 70000; ++i) binary.push_back(static_cast<char>((i * 7919) % 256));
    WriteFile(src() / "bin" / "blob", binary);
    WriteFile(src() / "empty", "");
    WriteFile(src() / "a" / "b" / "c" / "d.txt", "deep");
    fs::create_directories(src() / "hollow" / "inner");
    fs::create_symlink("../a", src() / "bin" / "link-to-a");  // followed: packed as a directory
    const std::map<std::string, std::string> expected = {
        {"bin", "<dir>"},          {"bin/blob", binary},      {"empty", ""},
        {"a", "<dir>"},            {"a/b", "<dir>"},          {"a/b/c", "<dir>"},
        {"a/b/c/d.txt", "deep"},   {"hollow", "<dir>"},       {"hollow/inner", "<dir>"},
        {"bin/link-to-a", "<dir>"}, {"bin/link-to-a/b", "<dir>"}, {"bin/link-to-a/b/c", "<dir>"},
        {"bin/link-to-a/b/c/d.txt", "deep"},
    };
    EXPECT_EQ(RoundTrip(), expected);
}

TEST_F(CreationTest, ExtraResourceIsStoredOnceAndLast) {
    WriteFile(src() / "a", "A");
    WriteFile(src() / "outside-tree.bin", "X");
    const Bytes plain = Pack();
    EXPECT_EQ(Pack("/a"), plain);  // already in the tree: nothing added

    // Ignored by name, so only the extra path brings it in.
    WriteFile(src() / ".mivraarchiveignore", "outside-tree.bin\n");
    const Bytes withExtra = Pack("/outside-tree.bin");
    RecordingSource source(withExtra);
    OVMImageReader reader(source);
    reader.ReadHeader();
    std::vector<std::string> tags;
    reader.ReadSections([&](const OVMSectionHeader& section) {
        tags.emplace_back(section.tag.begin(), section.tag.end());
        return false;
    });
    EXPECT_EQ(reader.SectionCount(), 7u);
    EXPECT_EQ(tags, (std::vector<std::string>{"CHKS", "RESO", "RESO", "ARCV"}));
}

TEST_F(CreationTest, LoopThroughALinkIsReported) {
    fs::create_directories(src() / "a" / "b");
    fs::create_symlink("../..", src() / "a" / "b" / "up");
    const std::string error = PackError();
    EXPECT_EQ(error.rfind("VMException: Directory loop: /a/b/up leads back to", 0), 0u) << error;
}

// A filesystem of its own whose paths happen to spell host paths: the host has a loop of links
// there, the source has none, and the source alone says which directories are the same.
TEST_F(CreationTest, SourceWhosePathsLookLikeHostPathsHasNoHostLoop) {
    const fs::path here = fs::absolute(src());
    fs::create_directories(here / "x");
    fs::create_symlink("..", here / "x" / "up");

    FakeFilesystem source;
    std::string path;
    for (const auto& part : here / "x" / "up") {
        if (part == "/") continue;
        path += "/" + part.string();
        source.AddDirectory(path);
    }
    source.AddFile(path + "/f", "F");
    RecordingSink sink;
    EXPECT_NO_THROW(MivraArchiveCreate(&source, &sink, "name", Version, "info", ""));
    EXPECT_EQ(std::count(source.calls.begin(), source.calls.end(), "GetUniqueID " + path), 1);
}

namespace {

/// A file's section as far as it may be written when the file fails: everything up to its
/// tag, nothing of its size field.
bool EndsInsideASectionTag(const Bytes& written) {
    return written.size() >= 4 && std::string(written.end() - 4, written.end()) == "RESO";
}

/// The sections that precede the resources, for a source holding only the file "a".
Bytes SectionsBeforeTheResources() {
    ImageOptions options = WriterHeader();
    options.sectionCount = 6;  // that of the whole archive
    return Image({StringsSection({"name", "info", "Console", "WriteLine", Stub, "a"}), NameSection(0), InfoSection(1),
                  CodeSection()},
                 options);
}

} // namespace

// A file is measured when it is opened for copying: one too large for its size field fails
// there, after the sections before it, and before a size field that would lie.
TEST_F(CreationTest, FileOfFourGibibytesIsRefusedBeforeItsSizeField) {
    fs::create_directories(src());
    {
        std::ofstream(src() / "a");
    }
    fs::resize_file(src() / "a", 4ull << 30);  // sparse: costs no disk
    const Failure failure = PackFailure();
    EXPECT_EQ(failure.message, "VMException: File is too large for an archive (4 GiB or more): /a");
    Bytes expected = SectionsBeforeTheResources();
    for (const char c : std::string("RESO")) expected.push_back(static_cast<uint8_t>(c));
    EXPECT_EQ(failure.written, expected);
}
namespace {
/// Hands back a stream that did not open for one path, as the host does for a file it may
/// not read.
class UnreadableFileFilesystem : public LocalFilesystem {
public:
    explicit UnreadableFileFilesystem(std::string hostPath) : unreadable(std::move(hostPath)) {}
    std::unique_ptr<Stream> OpenFile(VFSPath path, const std::string& mode) override {
        if (path.ToString() == unreadable) return std::make_unique<FileStream>("/nonexistent/file", mode);
        return LocalFilesystem::OpenFile(path, mode);
    }
    std::string unreadable;
};
} // namespace

TEST_F(CreationTest, UnreadableFileIsAnErrorNotAnEmptyFile) {
    WriteFile(src() / "secret", "s");
    UnreadableFileFilesystem host((src() / "secret").string());
    const Failure failure = PackFailure(&host);
    // The host's reason comes with the name.
    EXPECT_EQ(failure.message, "VMException: Cannot open a file to pack it: /secret: No such file or directory");
    EXPECT_TRUE(EndsInsideASectionTag(failure.written));
}

namespace {
/// A file stream that loses all but one byte of its file right after it was measured, as if
/// someone truncated the file while it was being packed.
class ShrinkingFile : public Stream {
public:
    ShrinkingFile(std::unique_ptr<Stream> file, std::string hostPath) : file(std::move(file)), hostPath(std::move(hostPath)) {}
    size_t Read(uint8_t* buffer, size_t count) override { return file->Read(buffer, count); }
    bool CanRead() override { return file->CanRead(); }
    int64_t GetLength() override {
        const int64_t length = file->GetLength();
        fs::resize_file(hostPath, 1);
        return length;
    }

private:
    std::unique_ptr<Stream> file;
    std::string hostPath;
};

class ShrinkingFilesystem : public LocalFilesystem {
public:
    std::unique_ptr<Stream> OpenFile(VFSPath path, const std::string& mode) override {
        ++opens;
        return std::make_unique<ShrinkingFile>(LocalFilesystem::OpenFile(path, mode), path.ToString());
    }
    int opens = 0;
};
} // namespace

TEST_F(CreationTest, FileThatShrinksWhilePackingFails) {
    WriteFile(src() / "f", "0123456789");
    ShrinkingFilesystem shrinking;
    SubdirFilesystem source(&shrinking, VFSPath(src().string()), false);
    RecordingSink sink;
    try {
        MivraArchiveCreate(&source, &sink, "n", Version, "i", "");
        FAIL() << "a short file was packed";
    } catch (const VMException& e) {
        EXPECT_STREQ(e.what(), "VMException: File shrank while it was being packed: /f");
    }
    EXPECT_EQ(shrinking.opens, 1);  // measured and copied through one opening
}

// What the writer asks of its source, in order: the ignore file, then per directory its kind,
// its listing and the kind of each entry taken, the identity query of the loop check, then
// the kind of each child as it is visited; finally each file is opened once, to be copied.
// Children keep the source's order: nothing is sorted.
TEST_F(CreationTest, CallsOnTheSourceAndTheSourcesOrder) {
    FakeFilesystem source;
    source.AddFile("/.mivraarchiveignore", "skip\n");
    source.AddFile("/b.txt", "B");
    source.AddDirectory("/a");
    source.AddFile("/a/z", "Z");
    source.AddFile("/a/y", "Y");
    source.AddFile("/skip", "never");
    RecordingSink sink;
    MivraArchiveCreate(&source, &sink, "name", Version, "info", "");

    const std::vector<std::string> expectedCalls = {
        "FileExists /.mivraarchiveignore", "OpenFile /.mivraarchiveignore rb",
        "DirectoryExists /", "EnumeratePaths /",
        "DirectoryExists /b.txt", "RegularFileExists /b.txt", "DirectoryExists /a",
        "GetUniqueID /",
        "DirectoryExists /b.txt", "RegularFileExists /b.txt",
        "DirectoryExists /a", "EnumeratePaths /a",
        "DirectoryExists /a/z", "RegularFileExists /a/z", "DirectoryExists /a/y", "RegularFileExists /a/y",
        "GetUniqueID /a",
        "DirectoryExists /a/z", "RegularFileExists /a/z", "DirectoryExists /a/y", "RegularFileExists /a/y",
        "OpenFile /b.txt rb", "OpenFile /a/z rb", "OpenFile /a/y rb",
    };
    EXPECT_EQ(source.calls, expectedCalls);

    const Bytes tree = {1, 0, 0, 0, 2,                       // root: two children
                        0, 0, 0, 5, 0, 0, 0, 0, 0,           // b.txt -> resource 0
                        0, 0, 0, 6, 1, 0, 0, 0, 2,           // a/, two children
                        0, 0, 0, 7, 0, 0, 0, 0, 1,           // z -> resource 1
                        0, 0, 0, 8, 0, 0, 0, 0, 2};          // y -> resource 2
    const Bytes expected = Image({StringsSection({"name", "info", "Console", "WriteLine", Stub, "b.txt", "a", "z", "y"}),
                                  NameSection(0), InfoSection(1), CodeSection(), ResourceSection(std::string("B")),
                                  ResourceSection(std::string("Z")), ResourceSection(std::string("Y")), TreeSection(tree)},
                                 WriterHeader());
    EXPECT_EQ(sink.bytes, expected);
}

TEST_F(CreationTest, OversizedFileOfAnySourceFailsAfterTheFilesBeforeIt) {
    FakeFilesystem source;
    source.AddFile("/first", "1");
    source.AddFile("/huge", "only a little", int64_t{1} << 32);
    RecordingSink sink;
    try {
        MivraArchiveCreate(&source, &sink, "name", Version, "info", "");
        FAIL() << "a file of 4 GiB was packed";
    } catch (const VMException& e) {
        EXPECT_STREQ(e.what(), "VMException: File is too large for an archive (4 GiB or more): /huge");
    }
    const std::string firstSection = std::string("RESO") + std::string("\0\0\0\1", 4) + "1";
    const std::string written(sink.bytes.begin(), sink.bytes.end());
    EXPECT_TRUE(written.ends_with(firstSection + "RESO")) << "the file before it is complete, then only the tag";
}
