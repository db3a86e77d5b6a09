/*
 * Tests of MivraArchiveExtract. Each test builds an image with the ArchiveBuilder helpers and
 * feeds it through a RecordingSource into a SubdirFilesystem rooted at `<temp>/target`, then
 * compares a snapshot of that directory with an expected map. The fixture keeps the read request
 * sizes of the last successful extraction. After an extraction, `ExpectOutsideUntouched` checks
 * that the temporary directory holds nothing beyond the target, the sentinel and the "outside"
 * folder. The cases cover tree shapes and path containment, malformed or truncated input, unknown
 * sections on non-seekable sources, the nesting limit and resources that cannot be written.
 */
#include <mivra/archive/MivraArchiveExtract.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <system_error>
#include <unistd.h>

#include <mivra/archive/VMException.hpp>
#include <mivra/framework/filesystem/FileError.hpp>
#include <mivra/framework/filesystem/LocalFilesystem.hpp>
#include <mivra/framework/filesystem/SubdirFilesystem.hpp>
#include "support/ArchiveBuilder.hpp"
#include "support/FakeStreams.hpp"
#include "support/Files.hpp"
#include "support/TempDir.hpp"

using namespace Orvane::MivraLang;
using namespace Orvane::Framework::Filesystem;
using namespace MivraTest;
namespace fs = std::filesystem;

namespace {

/// Every regular file and directory below `root`, as "path" -> content ("<dir>" for folders).
/// Extracts into <temp>/target beside a sentinel that must never change.
class ExtractionTest : public ::testing::Test {
protected:
    // Runs before every test; `ExpectOutsideUntouched` later requires exactly these two entries
    // beside the target, with the sentinel still reading "untouched".
    void SetUp() override {
        std::ofstream(temp / "sentinel", std::ios::binary) << "untouched";
        fs::create_directory(temp / "outside");
    }

    // The view confines every write to `target()`. `readRequests` is copied only when the
    // extraction returns, so after a throw it still holds the previous run's sizes.
    ArchiveSummary Extract(const Bytes& image, bool seekable = true) {
        RecordingSource source(image, seekable);
        SubdirFilesystem view(&host, VFSPath(target().string()), false);
        ArchiveSummary summary = MivraArchiveExtract(&source, &view);
        readRequests = source.readRequests;
        return summary;
    }

    /// Runs the extraction and returns the exception text, or "" on success.
    std::string ExtractError(const Bytes& image, bool seekable = true) {
        // Only `std::exception` and its subclasses are turned into text; anything else propagates
        // and fails the test.
        try {
            Extract(image, seekable);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }

    // Gives an empty map when the target was never created, so a failure before any directory is
    // made still compares equal to `{}`.
    std::map<std::string, std::string> Target() { return fs::exists(target()) ? Snapshot(target()) : decltype(Snapshot(""))(); }

    void ExpectOutsideUntouched() {
        const auto everything = Snapshot(temp.Path());
        for (const auto& [path, content] : everything) {
            // `rfind(x, 0) == 0` is a prefix test, so the target and everything below it are
            // skipped here.
            if (path.rfind("target", 0) == 0) continue;
            EXPECT_TRUE(path == "sentinel" || path == "outside") << "written outside the target: " << path;
        }
        // `at` throws if the sentinel is gone, which also fails the test.
        EXPECT_EQ(everything.at("sentinel"), "untouched");
    }

    fs::path target() const { return temp / "target"; }

    TempDir temp;
    LocalFilesystem host;
    std::vector<size_t> readRequests;
};

using Children = std::vector<std::pair<uint32_t, Bytes>>;

} // namespace

// The sample holds three resources, but its tree claims only "first" (as d/b) and "third" (as a);
// "second" is not extracted.
TEST_F(ExtractionTest, SampleArchiveUnpacksClaimedResourcesAndDropsTheRest) {
    const auto summary = Extract(SampleImage());
    EXPECT_EQ(summary.first.first, "demo");
    EXPECT_EQ(summary.first.second.ToString(), "1.2.3.4-beta");
    EXPECT_EQ(summary.second, "hello");
    const std::map<std::string, std::string> expected = {{"a", "third"}, {"d", "<dir>"}, {"d/b", "first"}};
    EXPECT_EQ(Target(), expected);
    ExpectOutsideUntouched();
}

// 2500 bytes are copied as 1024 + 1024 + 452, followed by a request of 0, and `std::search` looks
// for that exact run among the recorded sizes. The marked first and last bytes reveal a piece
// written at the wrong offset.
TEST_F(ExtractionTest, ResourcesStreamInPiecesOf1024) {
    std::string big(2500, 'x');
    big[0] = 'A';
    big[2499] = 'Z';
    const Bytes image = Image({
        StringsSection({"empty", "big"}),
        ResourceSection(std::string()),
        ResourceSection(big),
        TreeSection(DirectoryEntry({{0, FileEntry(0)}, {1, FileEntry(1)}})),
    });
    Extract(image);
    EXPECT_EQ(Target(), (std::map<std::string, std::string>{{"empty", ""}, {"big", big}}));
    const std::vector<size_t> bigPieces = {1024, 1024, 452, 0};
    EXPECT_NE(std::search(readRequests.begin(), readRequests.end(), bigPieces.begin(), bigPieces.end()),
              readRequests.end());
}

// Every row holds a single resource "r0". The expected maps show that "..", leading slashes and
// any number of dot-dots resolve inside the target, and that a root of kind 2 produces nothing.
TEST_F(ExtractionTest, TreeShapes) {
    struct Row {
        const char* name;
        std::vector<std::string> strings;
        Bytes tree;
        std::map<std::string, std::string> expected;
    };
    const std::vector<Row> rows = {
        {"empty tree section", {}, {}, {}},
        {"root of another kind", {}, {2}, {}},
        {"empty directory", {"e"}, DirectoryEntry({{0, DirectoryEntry({})}}), {{"e", "<dir>"}}},
        {"name with a slash descends", {"p/q", "f"}, DirectoryEntry({{0, DirectoryEntry({{1, FileEntry(0)}})}}),
         {{"p", "<dir>"}, {"p/q", "<dir>"}, {"p/q/f", "r0"}}},
        {"dot-dot directory is the target itself", {"..", "x"},
         DirectoryEntry({{0, DirectoryEntry({{1, FileEntry(0)}})}}), {{"x", "r0"}}},
        {"dot-dot dot-dot x lands at the top", {"../../x"}, DirectoryEntry({{0, FileEntry(0)}}), {{"x", "r0"}}},
        {"absolute name stays inside", {"/etc", "x"}, DirectoryEntry({{0, DirectoryEntry({{1, FileEntry(0)}})}}),
         {{"etc", "<dir>"}, {"etc/x", "r0"}}},
        {"deep dot-dots stay inside", {"a/../../../x"}, DirectoryEntry({{0, FileEntry(0)}}), {{"x", "r0"}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::error_code ignored;
        // The error_code overload keeps a missing target from throwing between rows.
        fs::remove_all(target(), ignored);
        Extract(Image({StringsSection(row.strings), ResourceSection(std::string("r0")), TreeSection(row.tree)}));
        EXPECT_EQ(Target(), row.expected);
        ExpectOutsideUntouched();
    }
}

// The tree is kind 1 with a count of 5 followed by only three children. Reading stops at the end
// of the section without an error, and the NAME section after it (string 3) still sets the archive
// name.
TEST_F(ExtractionTest, ShortChildCountEndsQuietlyAndReadingGoesOn) {
    // Five children declared, the section holds three; the NAME after it is still read.
    Bytes tree = ByteWriter().U8(1).U32(5).U32(0).Raw(FileEntry(0)).U32(1).Raw(FileEntry(1)).U32(2).Raw(DirectoryEntry({})).Get();
    const auto summary = Extract(Image({StringsSection({"a", "b", "c", "name"}), ResourceSection(std::string("A")),
                                        ResourceSection(std::string("B")), TreeSection(tree), NameSection(3)}));
    EXPECT_EQ(summary.first.first, "name");
    EXPECT_EQ(Target(), (std::map<std::string, std::string>{{"a", "A"}, {"b", "B"}, {"c", "<dir>"}}));
}

TEST_F(ExtractionTest, NamesWithZeroBytesNeverReachTheHostCut) {
    // The host would read "..\0x" as ".."; the path is refused before any host call.
    const std::string name("..\0x", 4);
    const Bytes image = Image({StringsSection({name}), ResourceSection(std::string("r")),
                               TreeSection(DirectoryEntry({{0, FileEntry(0)}}))});
    EXPECT_NE(ExtractError(image), "");
    ExpectOutsideUntouched();
}

// `errorPrefix` is matched as a prefix. The last row uses name index 1 against a table of one
// string, the first index out of range.
TEST_F(ExtractionTest, FailuresOfTheTreeAndTheirMessages) {
    struct Row {
        const char* name;
        std::vector<Section> sections;
        std::string errorPrefix;
    };
    const std::vector<Row> rows = {
        {"file entry as the root", {ResourceSection(std::string("x")), TreeSection(FileEntry(0))}, "filesystem error"},
        {"resource claimed twice",
         {StringsSection({"a", "b"}), ResourceSection(std::string("x")),
          TreeSection(DirectoryEntry({{0, FileEntry(0)}, {1, FileEntry(0)}}))},
         "filesystem error"},
        {"resource index never produced", {StringsSection({"a"}), TreeSection(DirectoryEntry({{0, FileEntry(7)}}))},
         "filesystem error"},
        {"name index equal to the table size", {StringsSection({"a"}), TreeSection(DirectoryEntry({{1, FileEntry(0)}}))},
         "VMException: String does not exist in OMivraVM file, expected string index: 1, total strings: 1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::error_code ignored;
        fs::remove_all(target(), ignored);
        // gtest evaluates the streamed message only on failure, so the second extraction runs only
        // to show the text that did not match.
        EXPECT_EQ(ExtractError(Image(row.sections)).rfind(row.errorPrefix, 0), 0u) << ExtractError(Image(row.sections));
        ExpectOutsideUntouched();
    }
}

// The directory entry is its kind byte and count, then the child's name index (4 bytes) and its
// 5-byte file entry. Cutting 5 bytes leaves the image ending exactly where the child's kind byte
// would start, so the reported offset equals the cut size.
TEST_F(ExtractionTest, EndOfDataWhereAKindByteMustBeIsAnError) {
    // The tree section promises 10 bytes but the file ends after the root's child count and
    // first name: the child's kind byte is missing.
    Bytes image = Image({StringsSection({"a"}), Section{"ARCV", DirectoryEntry({{0, FileEntry(0)}}), 100}});
    image.resize(image.size() - 5);
    EXPECT_EQ(ExtractError(image), "VMException: End of file, could not read 1 byte(s)., offset=" + std::to_string(image.size()));
}

// Every proper prefix, from 0 bytes to one byte short of the whole, must fail and must not write
// outside the target.
TEST_F(ExtractionTest, EveryTruncationOfASmallArchiveFails) {
    const Bytes whole = SampleImage();
    for (size_t length = 0; length < whole.size(); ++length) {
        SCOPED_TRACE("cut at " + std::to_string(length));
        std::error_code ignored;
        fs::remove_all(target(), ignored);
        EXPECT_NE(ExtractError(Bytes(whole.begin(), whole.begin() + static_cast<long>(length))), "");
        ExpectOutsideUntouched();
    }
}

// The 3000-byte unknown section must be skipped by seeking on one run and by reading through it on
// the pipe run; both give the same tree and name.
TEST_F(ExtractionTest, UnknownSectionsAreSkippedOnPipesToo) {
    Bytes image = Image({CodeSection(), Section{"ZZZZ", Bytes(3000, 7)}, StringsSection({"f", "n"}),
                         ResourceSection(std::string("data")), TreeSection(DirectoryEntry({{0, FileEntry(0)}})), NameSection(1)});
    for (bool seekable : {true, false}) {
        SCOPED_TRACE(seekable ? "seekable" : "pipe");
        std::error_code ignored;
        fs::remove_all(target(), ignored);
        EXPECT_EQ(Extract(image, seekable).first.first, "n");
        EXPECT_EQ(Target(), (std::map<std::string, std::string>{{"f", "data"}}));
    }
}

// With no sections the name is empty and the target exists. Its snapshot being empty shows that no
// scratch directory is left behind.
TEST_F(ExtractionTest, ZeroSectionsStillCreateAndRemoveTheScratchDirectory) {
    const auto summary = Extract(Image({}));
    EXPECT_EQ(summary.first.first, "");
    EXPECT_TRUE(fs::is_directory(target()));
    EXPECT_TRUE(Target().empty());
}

// This runtime version is rejected while the header is read, before the target directory is
// created.
TEST_F(ExtractionTest, HeaderFailuresTouchNothing) {
    ImageOptions options;
    options.runtime = {1, 0, 0, 0, 1};
    EXPECT_EQ(ExtractError(Image({}, options)), "VMException: Runtime is too old.");
    EXPECT_FALSE(fs::exists(target()));
}

// Each level is kind 1, one child, name 0 ("."), so the levels never leave the target and only the
// depth check can stop the walk.
TEST_F(ExtractionTest, DeepNestingEndsWithAClearErrorNotACrash) {
    // 200,000 directories named "." collapse to the target itself, so no host limit stops them.
    constexpr int depth = 200000;
    ByteWriter tree;
    for (int i = 0; i < depth; ++i) tree.U8(1).U32(1).U32(0);
    tree.Raw(DirectoryEntry({}));
    const std::string error = ExtractError(Image({StringsSection({"."}), TreeSection(tree.Get())}));
    EXPECT_EQ(error, "VMException: Archive tree is nested deeper than " + std::to_string(MaxTreeDepth) + " levels.");
    ExpectOutsideUntouched();
}

// The loop writes MaxTreeDepth - 1 directory headers, the root among them, and the final entry is
// the last level. With a limit of 3, for example, that is the root, one "." level and the
// directory holding f.
TEST_F(ExtractionTest, NestingUpToTheLimitUnpacks) {
    // MaxTreeDepth open directories: the root and the "." levels below it, the last holding f.
    ByteWriter tree;
    for (size_t i = 0; i + 1 < MaxTreeDepth; ++i) tree.U8(1).U32(1).U32(0);
    tree.Raw(DirectoryEntry({{1, FileEntry(0)}}));
    Extract(Image({StringsSection({".", "f"}), ResourceSection(std::string("deep")), TreeSection(tree.Get())}));
    EXPECT_EQ(Target(), (std::map<std::string, std::string>{{"f", "deep"}}));
}

// Each row blocks the scratch file of resource 0 in advance and expects a FileError that names
// that file relative to the target, with the host's error code.
TEST_F(ExtractionTest, AResourceThatCannotBeWrittenIsAnErrorNamingItsFile) {
    struct Row {
        const char* name;
        /// Puts something where the scratch file of resource 0 belongs; false when refused.
        std::function<bool(const fs::path&)> block;
        std::string content;
        std::errc error;
    };
    const std::vector<Row> rows = {
        // No byte is ever written for an empty resource; creating its file must still succeed.
        {"empty resource, a directory in the way", [](const fs::path& file) { return fs::create_directory(file); }, "",
         std::errc::is_a_directory},
        {"device that is always full", [](const fs::path& file) { return MakeCharacterDevice(file, 1, 7); },
         std::string(5000, 'x'), std::errc::no_space_on_device},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::error_code ignored;
        fs::remove_all(target(), ignored);
        // The scratch directory is made beforehand so the blocker can sit inside it; extraction
        // goes on into the existing directory and fails only at the file.
        fs::create_directories(target() / "__resdir_tmp");
        // The device row needs privileges to create a device node; when that is refused, the row
        // is reported as skipped rather than failed.
        if (!row.block(target() / "__resdir_tmp" / "0")) {
            std::cout << "skipped \"" << row.name << "\": making device nodes needs root\n";
            continue;
        }
        try {
            Extract(Image({StringsSection({"f"}), ResourceSection(row.content), TreeSection(DirectoryEntry({{0, FileEntry(0)}}))}));
            ADD_FAILURE() << "extracted without error";
        } catch (const FileError& e) {
            EXPECT_EQ(e.Name(), "__resdir_tmp/0");
            EXPECT_EQ(e.code(), row.error);
        }
        // A resource that failed to be written must not show up under its final name.
        EXPECT_FALSE(fs::exists(target() / "f"));
    }
}
