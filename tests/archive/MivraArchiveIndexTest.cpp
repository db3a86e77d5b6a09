/*
 * Tests of MivraArchiveIndex, which reads an image into an in-memory tree of nodes with names,
 * parents and resource locations, and writes no files. The main test extracts each image for real
 * into a fresh temporary directory. It then requires the index to describe exactly the tree the
 * extraction left, or to fail with the same text once both failures are formatted by `Described`.
 * The other tests cover tree order and lookups by path, skipping resource payloads by seeking, a
 * store callback that takes payloads from a non-seekable source, and where normalised paths land.
 */
#include <mivra/archive/MivraArchiveIndex.hpp>

#include <gtest/gtest.h>

#include <map>
#include <numeric>

#include <mivra/archive/MivraArchiveExtract.hpp>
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

namespace {

/// The tree an index describes, as `Snapshot` shows a directory: path -> "<dir>" or the bytes.
std::map<std::string, std::string> Described(const ArchiveIndex& index, const Bytes& image) {
    // A file's content is cut from `image` at the offset and size the index recorded. This is
    // valid only when the offsets point into the image, as they do without a store callback.
    std::map<std::string, std::string> tree;
    index.ForEachPath([&](NodeId node, std::string_view path) {
        if (index.IsDirectory(node)) {
            tree[std::string(path)] = "<dir>";
            return;
        }
        const ResourceLocation& where = index.Content(node);
        tree[std::string(path)] = std::string(image.begin() + where.offset, image.begin() + where.offset + where.size);
    });
    return tree;
}

/// A reader's failure as a tool reports it: the file concerned and the host's reason for a
/// `FileError`, the message otherwise.
std::string Described(const std::exception& failure) {
    // A FileError is formatted as action, name and host message, for example "cannot move resource
    // 0 to d: Is a directory"; any other exception gives its `what()` text.
    if (const auto* file = dynamic_cast<const FileError*>(&failure)) {
        return file->Action() + " " + file->Name() + ": " + file->code().message();
    }
    return failure.what();
}

/// The tree the extraction really leaves, or "" and the extraction's failure.
std::map<std::string, std::string> Extracted(const Bytes& image, std::string& failure) {
    // Each call gets its own temporary target, so one row's files never affect the next.
    TempDir target;
    LocalFilesystem host;
    SubdirFilesystem view(&host, VFSPath(target.Path().string()), false);
    RecordingSource source(image);
    // Cleared first, so a successful extraction reports "" whatever the caller passed in.
    failure.clear();
    try {
        MivraArchiveExtract(&source, &view);
    } catch (const std::exception& e) {
        failure = Described(e);
        return {};
    }
    return Snapshot(target.Path());
}

struct Row {
    const char* name;
    Bytes image;
    /// Empty when the extraction succeeds; otherwise its failure as `Described` puts it.
    std::string error;
};

// Lays out a strings section, then `resources` resources named "content 0", "content 1" and so on,
// then the tree section.
Bytes TreeImage(const std::vector<std::string>& strings, size_t resources, const Bytes& root) {
    std::vector<Section> sections{StringsSection(strings)};
    for (size_t r = 0; r < resources; ++r) sections.push_back(ResourceSection("content " + std::to_string(r)));
    sections.push_back(TreeSection(root));
    return Image(sections);
}

} // namespace

// For each row, the index must fail exactly when the extraction fails, with the same formatted
// text, and must otherwise describe the same paths and bytes.
TEST(MivraArchiveIndex, DescribesExactlyWhatTheExtractionLeaves) {
    const std::vector<Row> rows = {
        {"sample", SampleImage(), ""},
        {"a later file on the same path replaces the earlier",
         TreeImage({"x", "./x"}, 2, DirectoryEntry({{0, FileEntry(0)}, {1, FileEntry(1)}})), ""},
        {"dot-dot names stay below the root",
         TreeImage({"..", "../../up", "d"}, 1, DirectoryEntry({{2, DirectoryEntry({{0, DirectoryEntry({{1, FileEntry(0)}})}})}})), ""},
        {"a name with slashes creates its parents",
         TreeImage({"p/q", "f"}, 1, DirectoryEntry({{0, DirectoryEntry({{1, FileEntry(0)}})}})), ""},
        {"directories merge", TreeImage({"d", "a", "b"}, 2,
                                        DirectoryEntry({{0, DirectoryEntry({{1, FileEntry(0)}})}, {0, DirectoryEntry({{2, FileEntry(1)}})}})),
         ""},
        {"what lands in the scratch directory goes with it",
         TreeImage({"__resdir_tmp", "x", "kept"}, 2, DirectoryEntry({{0, DirectoryEntry({{1, FileEntry(0)}})}, {2, FileEntry(1)}})), ""},
        {"unclaimed resources are not entries", TreeImage({"only"}, 3, DirectoryEntry({{0, FileEntry(1)}})), ""},
        {"a file onto a directory", TreeImage({"d", "e"}, 1, DirectoryEntry({{0, DirectoryEntry({})}, {0, FileEntry(0)}})),
         "cannot move resource 0 to d: Is a directory"},
        {"a directory onto a file", TreeImage({"f", "g"}, 1, DirectoryEntry({{0, FileEntry(0)}, {0, DirectoryEntry({})}})),
         "cannot create the directory f: Not a directory"},
        {"a directory below a file", TreeImage({"f", "f/g"}, 1, DirectoryEntry({{0, FileEntry(0)}, {1, DirectoryEntry({})}})),
         "cannot create the directory f/g: Not a directory"},
        {"a file without a directory to land in", TreeImage({"p/q"}, 1, DirectoryEntry({{0, FileEntry(0)}})),
         "cannot move resource 0 to p/q: No such file or directory"},
        {"a file on the scratch directory", TreeImage({"__resdir_tmp"}, 1, DirectoryEntry({{0, FileEntry(0)}})),
         "cannot move resource 0 to __resdir_tmp: Directory not empty"},
        {"a name holding a zero byte", TreeImage({std::string("a\0b", 3)}, 1, DirectoryEntry({{0, FileEntry(0)}})),
         std::string("cannot move resource 0 to a\0b: Invalid argument", 47)},
        {"a resource that does not exist", TreeImage({"f"}, 1, DirectoryEntry({{0, FileEntry(1)}})),
         "cannot move resource 1 to f: No such file or directory"},
        {"a resource claimed twice", TreeImage({"f", "g"}, 1, DirectoryEntry({{0, FileEntry(0)}, {1, FileEntry(0)}})),
         "cannot move resource 0 to g: No such file or directory"},
        {"a file at the root", TreeImage({}, 1, FileEntry(0)), "cannot move resource 0 to .: Directory not empty"},
        {"a resource moved onto a waiting one is found there",
         TreeImage({"__resdir_tmp/1", "x"}, 2, DirectoryEntry({{0, FileEntry(0)}, {1, FileEntry(1)}})), ""},
        {"a path longer than any host takes",
         TreeImage({std::string(250, 'p')}, 0, [] {
             // Starting from an empty innermost directory, 17 wrappings give a root plus 17 nested
             // directories, each named by the 250-character string 0.
             Bytes entry = DirectoryEntry({});
             for (int level = 0; level < 17; ++level) entry = DirectoryEntry({{0, entry}});
             return entry;
         }()),
         [] {
             // The expected path joins 17 names of 250 characters with 16 slashes, 4266 characters
             // in all: the innermost directory, the first one the host refuses.
             std::string path = std::string(250, 'p');
             for (int level = 1; level < 17; ++level) path += "/" + std::string(250, 'p');
             return "cannot create the directory " + path + ": File name too long";
         }()},
        {"a name too long for any host", TreeImage({std::string(256, 'n')}, 0, DirectoryEntry({{0, DirectoryEntry({})}})),
         "cannot create the directory " + std::string(256, 'n') + ": File name too long"},
        {"a cut archive", [] { Bytes b = SampleImage(); b.resize(b.size() - 20); return b; }(),
         "VMException: End of file, could not read 4 byte(s)., offset=" + std::to_string(SampleImage().size() - 20)},
    };
    // An index that does not throw passes only if the row expects no error; a throw passes only if
    // its formatted text equals the row's error.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string extractionFailure;
        const auto extracted = Extracted(row.image, extractionFailure);
        EXPECT_EQ(extractionFailure, row.error);
        RecordingSource source(row.image);
        try {
            const ArchiveIndex index = MivraArchiveIndex(&source);
            EXPECT_EQ(row.error, "");
            EXPECT_EQ(Described(index, row.image), extracted);
        } catch (const std::exception& e) {
            EXPECT_EQ(Described(e), row.error);
        }
    }
}

// The sample's index gives its nodes in tree order: "a", then "d", then "d/b". NodeCount is 4
// because the root is counted.
TEST(MivraArchiveIndex, EntriesComeInTreeOrderAndAreFoundByPath) {
    const Bytes image = SampleImage();
    RecordingSource source(image);
    const ArchiveIndex index = MivraArchiveIndex(&source);
    std::vector<std::string> order;
    index.ForEachPath([&](NodeId node, std::string_view path) {
        order.push_back(std::string(path) + (index.IsDirectory(node) ? "/" : ""));
        EXPECT_EQ(index.Path(node), path);
        EXPECT_EQ(index.Find(path), node);
    });
    EXPECT_EQ(order, (std::vector<std::string>{"a", "d/", "d/b"}));
    EXPECT_EQ(index.NodeCount(), 4u);
    EXPECT_EQ(index.Summary().first.first, "demo");
    EXPECT_EQ(index.Summary().second, "hello");
    const NodeId b = index.Find("d/b");
    ASSERT_NE(b, NoNode);
    // d/b is backed by resource 0 and a by resource 2, matching the contents "first" and "third"
    // in the extraction test.
    EXPECT_EQ(index.Content(b).offset, index.Resources()[0].offset);
    EXPECT_EQ(index.Content(index.Find("a")).offset, index.Resources()[2].offset);
    EXPECT_TRUE(index.IsDirectory(index.Find("d")));
    EXPECT_EQ(index.Parent(b), index.Find("d"));
    EXPECT_EQ(index.Child(index.Find("d"), "b"), b);
    EXPECT_EQ(index.Name(b), "b");
    // Find takes only the normalised form: a leading slash, a trailing slash or a "." part makes
    // the lookup fail instead of being resolved.
    EXPECT_EQ(index.Find("/a"), NoNode);
    EXPECT_EQ(index.Find("d/"), NoNode);
    EXPECT_EQ(index.Find("d/./b"), NoNode);
    EXPECT_EQ(index.Child(ArchiveIndex::Root, ".."), NoNode);
    // The empty path names the root, the root is its own parent and it has an empty name.
    EXPECT_EQ(index.Find(""), ArchiveIndex::Root);
    EXPECT_EQ(index.Parent(ArchiveIndex::Root), ArchiveIndex::Root);
    EXPECT_EQ(index.Name(ArchiveIndex::Root), "");
}

// The total of all read requests stays below the image size minus the 200000-byte payload, which
// is only possible if that payload was sought past. Its size and offset are still recorded.
TEST(MivraArchiveIndex, ResourcesAreSeekedPastNotRead) {
    const std::string big(200000, 'r');
    const Bytes image = Image({StringsSection({"big", "small"}), ResourceSection(big), ResourceSection(std::string("s")),
                               TreeSection(DirectoryEntry({{0, FileEntry(0)}, {1, FileEntry(1)}}))});
    RecordingSource source(image);
    const ArchiveIndex index = MivraArchiveIndex(&source);
    const size_t read = std::accumulate(source.readRequests.begin(), source.readRequests.end(), size_t{0});
    EXPECT_LT(read, image.size() - big.size());
    ASSERT_EQ(index.Resources().size(), 2u);
    EXPECT_EQ(index.Resources()[0].size, big.size());
    EXPECT_EQ(image[index.Resources()[1].offset], 's');
}

// On a pipe the store callback has to consume exactly `size` bytes itself. The offset it returns
// is its own index, so "a", the third payload, gets offset 2, and these offsets do not point into
// the image.
TEST(MivraArchiveIndex, AStoreReceivesEveryPayloadFromAPipe) {
    const Bytes image = SampleImage();
    RecordingSource source(image, false);
    std::vector<std::string> stored;
    const ArchiveIndex index = MivraArchiveIndex(&source, [&](OVMImageReader& reader, uint32_t size) {
        std::string payload(size, '\0');
        reader.ReadExact(reinterpret_cast<uint8_t*>(payload.data()), size);
        stored.push_back(payload);
        return ResourceLocation{static_cast<int64_t>(stored.size() - 1), size};
    });
    EXPECT_EQ(stored, (std::vector<std::string>{"first", "second", "third"}));
    ASSERT_NE(index.Find("a"), NoNode);
    EXPECT_EQ(index.Content(index.Find("a")).offset, 2);
    EXPECT_EQ(index.NodeCount(), 4u);
}

TEST(MivraArchiveIndex, PathsAreWhereTheyWouldLand) {
    // Lists directories with a trailing slash and files followed by their size, in tree order.
    const auto paths = [](const Bytes& image) {
        RecordingSource source(image, false);
        const ArchiveIndex index = MivraArchiveIndex(&source);
        std::vector<std::string> lines;
        index.ForEachPath([&](NodeId node, std::string_view path) {
            lines.push_back(std::string(path) + (index.IsDirectory(node) ? "/" : " " + std::to_string(index.Content(node).size)));
        });
        return lines;
    };
    // ".." and "../../x" both resolve to the root, so "sub" sits directly below it and x lands at
    // the top with its 2 bytes "12".
    EXPECT_EQ(paths(Image({StringsSection({"..", "../../x", "sub"}), ResourceSection(std::string("12")),
                           TreeSection(DirectoryEntry({{0, DirectoryEntry({{2, DirectoryEntry({{1, FileEntry(0)}})}})}}))})),
              (std::vector<std::string>{"sub/", "x 2"}));
    // A first part ending in ":" is a plain name below the target, not a drive.
    EXPECT_EQ(paths(Image({StringsSection({"C:", "d:/f", "d:"}), ResourceSection(std::string("12")),
                           TreeSection(DirectoryEntry({{0, DirectoryEntry({})}, {2, DirectoryEntry({})}, {1, FileEntry(0)}}))})),
              (std::vector<std::string>{"C:/", "d:/", "d:/f 2"}));
}
