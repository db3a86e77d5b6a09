/*
 * Checks MivraArchiveList against images built in memory: each test wraps bytes from the
 * ArchiveBuilder helpers in a RecordingSource, lists them, and compares either the flattened
 * listing or the VMException text. Lines turns every entry into one string so that a whole listing
 * compares as one vector, while the summary's name and info are checked on their own. The path
 * cases show where names containing ".." or a colon end up, and the failure cases show that
 * listing rejects these broken images with exact messages.
 */
#include <mivra/archive/MivraArchiveList.hpp>

#include <gtest/gtest.h>

#include <mivra/archive/VMException.hpp>
#include "support/ArchiveBuilder.hpp"
#include "support/FakeStreams.hpp"

using namespace Orvane::MivraLang;
using namespace MivraTest;

namespace {

std::vector<std::string> Lines(const ArchiveListing& listing) {
    std::vector<std::string> lines;
    for (const auto& e : listing.entries) {
        std::string line = e.path;
        // Directories end in a slash and files get a space and their size, so the root, whose path
        // is empty, reads "/" and a five-byte file a reads "a 5".
        line += e.directory ? std::string("/") : ' ' + std::to_string(e.size);
        lines.push_back(std::move(line));
    }
    return lines;
}

} // namespace

TEST(MivraArchiveListing, ListsTheTreeInOrderWithResourceSizes) {
    RecordingSource source(SampleImage());
    const auto listing = MivraArchiveList(&source);
    EXPECT_EQ(listing.summary.first.first, "demo");
    EXPECT_EQ(listing.summary.second, "hello");
    EXPECT_EQ(Lines(listing), (std::vector<std::string>{"/", "a 5", "d/", "d/b 5"}));
}

TEST(MivraArchiveListing, PathsAreWhereTheyWouldLand) {
    // The tree nests ".." at the root, "sub" inside it and "../../x" inside that. Each ".." climbs
    // at most to the root, so ".." lists as "/" and sub/../../x lands at "x", with size 2 from the
    // two-byte resource.
    const Bytes image = Image({StringsSection({"..", "../../x", "sub"}), ResourceSection(std::string("12")),
                               TreeSection(DirectoryEntry({{0, DirectoryEntry({{2, DirectoryEntry({{1, FileEntry(0)}})}})}}))});
    // The false argument makes the source non-seekable, matching the seekable parameter of ReadAll
    // in the reader tests.
    RecordingSource source(image, false);
    EXPECT_EQ(Lines(MivraArchiveList(&source)), (std::vector<std::string>{"/", "/", "sub/", "x 2"}));

    // A first part ending in ":" is a plain name below the target, not a drive.
    const Bytes drives = Image({StringsSection({"C:", "d:/f"}), ResourceSection(std::string("12")),
                                TreeSection(DirectoryEntry({{0, DirectoryEntry({})}, {1, FileEntry(0)}}))});
    RecordingSource driveSource(drives);
    EXPECT_EQ(Lines(MivraArchiveList(&driveSource)), (std::vector<std::string>{"/", "C:/", "d:/f 2"}));
}

TEST(MivraArchiveListing, FailsWhereExtractionWould) {
    struct Row {
        const char* name;
        Bytes image;
        std::string error;
    };
    // Each row pairs a broken image with the exact what() text. The truncated image is the sample
    // cut to 40 bytes, so a 4-byte read at offset 40 comes up short.
    const std::vector<Row> rows = {
        {"missing resource", Image({StringsSection({"f"}), TreeSection(DirectoryEntry({{0, FileEntry(3)}}))}),
         "VMException: File entry f names resource 3, which does not exist."},
        {"resource claimed twice",
         Image({StringsSection({"f", "g"}), ResourceSection(std::string()),
                TreeSection(DirectoryEntry({{0, FileEntry(0)}, {1, FileEntry(0)}}))}),
         "VMException: File entry g names resource 0, which an earlier entry took."},
        {"file at the root", Image({ResourceSection(std::string()), TreeSection(FileEntry(0))}),
         "VMException: File entry names the root of the tree."},
        {"truncated", [] { Bytes b = SampleImage(); b.resize(40); return b; }(),
         "VMException: End of file, could not read 4 byte(s)., offset=40"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingSource source(row.image);
        try {
            MivraArchiveList(&source);
            // This line is reached only when listing returned normally, and every row counts that
            // as a failure.
            ADD_FAILURE() << "listed without error";
        } catch (const VMException& e) {
            EXPECT_EQ(e.what(), row.error);
        }
    }
}
