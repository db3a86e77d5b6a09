#include <mivra/archive/MivraArchiveIndex.hpp>

#include <gtest/gtest.h>

#include <map>
#include <numeric>

#include <mivra/archive/VMException.hpp>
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
    std::map<std::string, std::string> tree;
    for (const auto& entry : index.entries) {
        if (entry.directory) {
            tree[entry.path] = "<dir>";
            continue;
        }
        const ResourceLocation& where = index.resources[entry.resource];
        tree[entry.path] = std::string(image.begin() + where.offset, image.begin() + where.offset + where.size);
    }
    return tree;
}

/// The tree the extraction really leaves, or the extraction's failure.
std::map<std::string, std::string> Extracted(const Bytes& image, bool& failed) {
    TempDir target;
    LocalFilesystem host;
    SubdirFilesystem view(&host, VFSPath(target.Path().string()), false);
    RecordingSource source(image);
    failed = false;
    try {
        MivraArchiveExtract(&source, &view);
    } catch (const std::exception&) {
        failed = true;
        return {};
    }
    return Snapshot(target.Path());
}

struct Row {
    const char* name;
    Bytes image;
    /// Empty when the index is made; otherwise its `VMException` text.
    std::string error;
};

Bytes TreeImage(const std::vector<std::string>& strings, size_t resources, const Bytes& root) {
    std::vector<Section> sections{StringsSection(strings)};
    for (size_t r = 0; r < resources; ++r) sections.push_back(ResourceSection("content " + std::to_string(r)));
    sections.push_back(TreeSection(root));
    return Image(sections);
}

} // namespace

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
         "VMException: File entry d lands on a directory."},
        {"a directory onto a file", TreeImage({"f", "g"}, 1, DirectoryEntry({{0, FileEntry(0)}, {0, DirectoryEntry({})}})),
         "VMException: Directory entry f lands on the file f."},
        {"a directory below a file", TreeImage({"f", "f/g"}, 1, DirectoryEntry({{0, FileEntry(0)}, {1, DirectoryEntry({})}})),
         "VMException: Directory entry f/g lands on the file f."},
        {"a file without a directory to land in", TreeImage({"p/q"}, 1, DirectoryEntry({{0, FileEntry(0)}})),
         "VMException: File entry p/q has no directory to land in."},
        {"a file on the scratch directory", TreeImage({"__resdir_tmp"}, 1, DirectoryEntry({{0, FileEntry(0)}})),
         "VMException: File entry __resdir_tmp lands on a directory."},
        {"a name holding a zero byte", TreeImage({std::string("a\0b", 3)}, 1, DirectoryEntry({{0, FileEntry(0)}})),
         "VMException: Entry name holds a zero byte: a"},
        {"a resource that does not exist", TreeImage({"f"}, 1, DirectoryEntry({{0, FileEntry(1)}})),
         "VMException: File entry f names resource 1, which does not exist."},
        {"a resource claimed twice", TreeImage({"f", "g"}, 1, DirectoryEntry({{0, FileEntry(0)}, {1, FileEntry(0)}})),
         "VMException: File entry g names resource 0, which an earlier entry took."},
        {"a file at the root", TreeImage({}, 1, FileEntry(0)), "VMException: File entry names the root of the tree."},
        {"a cut archive", [] { Bytes b = SampleImage(); b.resize(b.size() - 20); return b; }(),
         "VMException: End of file, could not read 4 byte(s)., offset=" + std::to_string(SampleImage().size() - 20)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        bool extractionFailed = false;
        const auto extracted = Extracted(row.image, extractionFailed);
        EXPECT_EQ(extractionFailed, !row.error.empty());
        RecordingSource source(row.image);
        try {
            const ArchiveIndex index = MivraArchiveIndex(&source);
            EXPECT_EQ(row.error, "");
            EXPECT_EQ(Described(index, row.image), extracted);
        } catch (const VMException& e) {
            EXPECT_EQ(e.what(), row.error);
        }
    }
}

TEST(MivraArchiveIndex, EntriesComeInTreeOrderAndAreFoundByPath) {
    const Bytes image = SampleImage();
    RecordingSource source(image);
    const ArchiveIndex index = MivraArchiveIndex(&source);
    std::vector<std::string> order;
    for (const auto& entry : index.entries) order.push_back(entry.path + (entry.directory ? "/" : ""));
    EXPECT_EQ(order, (std::vector<std::string>{"a", "d/", "d/b"}));
    EXPECT_EQ(index.summary.first.first, "demo");
    EXPECT_EQ(index.summary.second, "hello");
    ASSERT_NE(index.Find("d/b"), nullptr);
    EXPECT_EQ(index.Find("d/b")->resource, 0u);
    EXPECT_EQ(index.Find("a")->resource, 2u);
    EXPECT_TRUE(index.Find("d")->directory);
    EXPECT_EQ(index.Find("/a"), nullptr);
    EXPECT_EQ(index.Find(""), nullptr);
}

TEST(MivraArchiveIndex, ResourcesAreSeekedPastNotRead) {
    const std::string big(200000, 'r');
    const Bytes image = Image({StringsSection({"big", "small"}), ResourceSection(big), ResourceSection(std::string("s")),
                               TreeSection(DirectoryEntry({{0, FileEntry(0)}, {1, FileEntry(1)}}))});
    RecordingSource source(image);
    const ArchiveIndex index = MivraArchiveIndex(&source);
    const size_t read = std::accumulate(source.readRequests.begin(), source.readRequests.end(), size_t{0});
    EXPECT_LT(read, image.size() - big.size());
    ASSERT_EQ(index.resources.size(), 2u);
    EXPECT_EQ(index.resources[0].size, big.size());
    EXPECT_EQ(image[index.resources[1].offset], 's');
}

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
    ASSERT_NE(index.Find("a"), nullptr);
    EXPECT_EQ(index.resources[index.Find("a")->resource].offset, 2);
    EXPECT_EQ(index.entries.size(), 3u);
}
