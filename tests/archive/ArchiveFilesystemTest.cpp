/*
 * Tests ArchiveFilesystem, a read-only filesystem over an archive image: it must show the same
 * tree that MivraArchiveExtract writes to disk, answer kind queries on normalized paths, and serve
 * seekable file windows that share one source. Every change must be refused with a system_error
 * code, and truncated images, unseekable sources and null sources must be refused at construction.
 * Walk rebuilds a tree through the filesystem's own listings, and Extracted builds the same kind
 * of map from a real extraction into a temporary directory, so the two can be compared as maps.
 */
#include <mivra/archive/ArchiveFilesystem.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <system_error>

#include <mivra/archive/MivraArchiveExtract.hpp>
#include <mivra/archive/VMException.hpp>
#include <mivra/framework/filesystem/LocalFilesystem.hpp>
#include <mivra/framework/filesystem/SubdirFilesystem.hpp>
#include "support/ArchiveBuilder.hpp"
#include "support/FakeStreams.hpp"
#include "support/Files.hpp"
#include "support/TempDir.hpp"

using namespace Orvane::MivraLang;
using namespace Orvane::Framework::Filesystem;
using namespace Orvane::Framework::Streams;
using namespace MivraTest;

namespace {

// The seekable flag lets one test hand the filesystem a pipe-like source.
std::unique_ptr<Stream> Source(const Bytes& image, bool seekable = true) { return std::make_unique<RecordingSource>(image, seekable); }

std::string ReadAll(Stream& stream) {
    std::string text;
    uint8_t buffer[3];  // small pieces: every read is a separate trip to the archive
    for (size_t n; (n = stream.Read(buffer, sizeof buffer)) > 0;) text.append(reinterpret_cast<char*>(buffer), n);
    return text;
}

/// The tree as `Snapshot` shows a directory, walked through the filesystem's own listings.
void Walk(ArchiveFilesystem& archive, const VFSPath& directory, const std::string& prefix, std::map<std::string, std::string>& tree) {
    // Directories become "<dir>" and files their whole contents, keyed by slash-joined names
    // relative to the starting directory, so the map can be compared directly with Snapshot's.
    for (VFSPath& entry : archive.EnumeratePaths(directory)) {
        const std::string name = prefix + entry.GetFileName();
        if (archive.DirectoryExists(entry)) {
            tree[name] = "<dir>";
            Walk(archive, entry, name + "/", tree);
        } else {
            EXPECT_TRUE(archive.RegularFileExists(entry)) << name;
            tree[name] = ReadAll(*archive.OpenFile(entry, "rb"));
        }
    }
}

std::map<std::string, std::string> Extracted(const Bytes& image) {
    TempDir target;
    LocalFilesystem host;
    // The extraction is confined to the temporary directory, which disappears when target goes out
    // of scope, after Snapshot has copied the tree.
    SubdirFilesystem view(&host, VFSPath(target.Path().string()), false);
    RecordingSource source(image);
    MivraArchiveExtract(&source, &view);
    return Snapshot(target.Path());
}

} // namespace

TEST(ArchiveFilesystem, ShowsExactlyTheExtractedTree) {
    // Strings: 0 name, 1 a, 2 d, 3 b, 4 c, 5 e.
    const std::vector<std::string> strings = {"name", "a", "d", "b", "c", "e"};
    // Every row shares these sections and differs only in its tree: resource 0 holds "zero", 1
    // holds "one" and 2 is empty.
    auto image = [&](const Bytes& root) {
        return Image({StringsSection(strings), NameSection(0), ResourceSection(std::string("zero")), ResourceSection(std::string("one")),
                      ResourceSection(std::string("")), TreeSection(root)});
    };
    // The expectation is whatever extraction produces, so the view's rules for duplicate names,
    // merged directories and empty directories are tied to extraction's rather than written out
    // here. For example, the second row names "a" twice, with resources 0 and 1.
    const std::vector<std::pair<const char*, Bytes>> rows = {
        {"sample", SampleImage()},
        {"a later file replaces an earlier one", image(DirectoryEntry({{1, FileEntry(0)}, {1, FileEntry(1)}}))},
        {"a directory met twice gathers both", image(DirectoryEntry({{2, DirectoryEntry({{3, FileEntry(0)}})}, {2, DirectoryEntry({{4, FileEntry(2)}})}}))},
        {"nesting and an empty directory", image(DirectoryEntry({{2, DirectoryEntry({{5, DirectoryEntry({{1, FileEntry(1)}})}, {4, DirectoryEntry({})}})}}))},
        {"an empty tree", image(DirectoryEntry({}))},
    };
    for (const auto& [name, bytes] : rows) {
        SCOPED_TRACE(name);
        ArchiveFilesystem archive(Source(bytes));
        std::map<std::string, std::string> tree;
        Walk(archive, VFSPath("/"), "", tree);
        // A fresh extraction per row keeps the rows from seeing each other's files.
        EXPECT_EQ(tree, Extracted(bytes));
    }
}

TEST(ArchiveFilesystem, AnswersKindsAndListsInExtractionOrder) {
    ArchiveFilesystem archive(Source(SampleImage()));
    EXPECT_EQ(archive.Summary().first.first, "demo");
    EXPECT_EQ(archive.Summary().second, "hello");
    EXPECT_EQ(archive.Index().Path(archive.Index().Find("d/b")), "d/b");
    struct Row {
        const char* path;
        bool file;
        bool directory;
    };
    // Paths are normalized before lookup: "d/b" is read from the root, "/d/../a" is "/a", and
    // "/../d" stays inside the root. A name under a file, as in "/a/x", is no node, and neither is
    // "/__resdir_tmp". FileExists matches RegularFileExists, so it is false for directories.
    const std::vector<Row> rows = {
        {"/", false, true},       {"/a", true, false},      {"/d", false, true},  {"/d/b", true, false},
        {"d/b", true, false},     {"/d/../a", true, false}, {"/../d", false, true}, {"/b", false, false},
        {"/a/x", false, false},   {"/__resdir_tmp", false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(archive.RegularFileExists(VFSPath(row.path)), row.file);
        EXPECT_EQ(archive.FileExists(VFSPath(row.path)), row.file);
        EXPECT_EQ(archive.DirectoryExists(VFSPath(row.path)), row.directory);
    }
    std::vector<std::string> listed;
    for (VFSPath& entry : archive.EnumeratePaths(VFSPath("/"))) listed.push_back(entry.ToString());
    // Listings come in extraction order and give full paths, not bare names.
    EXPECT_EQ(listed, (std::vector<std::string>{"/a", "/d"}));
    listed.clear();
    for (VFSPath& entry : archive.EnumeratePaths(VFSPath("/d"))) listed.push_back(entry.ToString());
    EXPECT_EQ(listed, (std::vector<std::string>{"/d/b"}));
}

TEST(ArchiveFilesystem, FilesAreSeekableWindowsThatInterleave) {
    ArchiveFilesystem archive(Source(SampleImage()));
    auto a = archive.OpenFile(VFSPath("/a"), "rb");  // "third"
    auto b = archive.OpenFile(VFSPath("/d/b"), "r");  // "first"
    EXPECT_TRUE(a->CanRead());
    EXPECT_FALSE(a->CanWrite());
    EXPECT_TRUE(a->CanSeek());
    EXPECT_EQ(a->GetLength(), 5);

    uint8_t two[2];
    ASSERT_EQ(a->Read(two, 2), 2u);
    EXPECT_EQ(std::string(two, two + 2), "th");
    // Reading b moves the shared source, yet a continues with "ird" below, so each opened file
    // keeps its own position. Mode "r" is accepted like "rb".
    ASSERT_EQ(b->Read(two, 2), 2u);  // moves the shared archive elsewhere
    EXPECT_EQ(std::string(two, two + 2), "fi");
    EXPECT_EQ(ReadAll(*a), "ird");
    EXPECT_TRUE(a->EndOfStream());
    EXPECT_EQ(a->Read(two, 2), 0u);

    // The stream's length is 5, so four bytes back from the end is position 1, which reads "hird".
    a->Seek(-4, SeekOrigin::End);
    EXPECT_EQ(a->GetPosition(), 1);
    EXPECT_EQ(ReadAll(*a), "hird");
    a->Seek(10, SeekOrigin::Begin);  // past the end: nothing to read, never the next file
    EXPECT_EQ(a->Read(two, 2), 0u);
    // b resumes after its "fi" despite all the seeks on a.
    EXPECT_EQ(ReadAll(*b), "rst");
}

TEST(ArchiveFilesystem, RefusesChangesAndMissingNodes) {
    ArchiveFilesystem archive(Source(SampleImage()));
    struct Row {
        const char* name;
        std::function<void()> call;
        std::errc error;
    };
    // A mutating call fails with read_only_file_system even on a missing path ("/new"). Only the
    // reading calls report a missing node, a directory opened as a file, or a file listed as a
    // directory.
    const std::vector<Row> rows = {
        {"open for writing", [&] { archive.OpenFile(VFSPath("/a"), "wb"); }, std::errc::read_only_file_system},
        {"open for update", [&] { archive.OpenFile(VFSPath("/a"), "r+b"); }, std::errc::read_only_file_system},
        {"open to append", [&] { archive.OpenFile(VFSPath("/new"), "ab"); }, std::errc::read_only_file_system},
        {"create a directory", [&] { archive.CreateDirectory(VFSPath("/x")); }, std::errc::read_only_file_system},
        {"delete a directory", [&] { archive.DeleteDirectory(VFSPath("/d")); }, std::errc::read_only_file_system},
        {"delete a file", [&] { archive.DeleteFile(VFSPath("/a")); }, std::errc::read_only_file_system},
        {"delete recursively", [&] { archive.DeleteDirectoryRecurse(VFSPath("/d")); }, std::errc::read_only_file_system},
        {"move", [&] { archive.MoveFile(VFSPath("/a"), VFSPath("/z")); }, std::errc::read_only_file_system},
        {"link", [&] { archive.CreateSymlink(VFSPath("/a"), VFSPath("/l")); }, std::errc::read_only_file_system},
        {"hard link", [&] { archive.CreateHardlink(VFSPath("/a"), VFSPath("/l")); }, std::errc::read_only_file_system},
        {"set dates", [&] { archive.SetDate(VFSPath("/a"), {}, {}); }, std::errc::read_only_file_system},
        {"open a missing file", [&] { archive.OpenFile(VFSPath("/nope"), "rb"); }, std::errc::no_such_file_or_directory},
        {"open a directory", [&] { archive.OpenFile(VFSPath("/d"), "rb"); }, std::errc::is_a_directory},
        {"list a missing directory", [&] { archive.EnumeratePaths(VFSPath("/nope")); }, std::errc::no_such_file_or_directory},
        {"list a file", [&] { archive.EnumeratePaths(VFSPath("/a")); }, std::errc::not_a_directory},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            row.call();
            ADD_FAILURE() << "no exception";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code(), std::make_error_code(row.error)) << e.what();
        }
    }
    // Nothing changed.
    std::map<std::string, std::string> tree;
    Walk(archive, VFSPath("/"), "", tree);
    // After all the refused calls, the tree is the sample's as first read.
    EXPECT_EQ(tree, (std::map<std::string, std::string>{{"a", "third"}, {"d", "<dir>"}, {"d/b", "first"}}));
}

TEST(ArchiveFilesystem, RefusesWhatExtractionRefusesAndPipes) {
    Bytes cut = SampleImage();
    cut.resize(cut.size() - 20);
    // Cutting 20 bytes makes construction throw, so the image is checked as a whole before any
    // file is opened.
    EXPECT_THROW(ArchiveFilesystem archive(Source(cut)), VMException);
    // An unseekable source and a null source are both refused with std::invalid_argument.
    EXPECT_THROW(ArchiveFilesystem archive(Source(SampleImage(), false)), std::invalid_argument);
    EXPECT_THROW(ArchiveFilesystem archive(nullptr), std::invalid_argument);
}
