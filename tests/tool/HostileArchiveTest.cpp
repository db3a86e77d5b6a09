// Archives made by strangers, run through the real command: each row names the defect it
// carries, the status and message it must end with, and nothing outside the target may change.

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <iostream>
#include <functional>
#include <map>

#include "support/ArchiveBuilder.hpp"
#include "support/Files.hpp"
#include "support/RunProcess.hpp"
#include "support/TempDir.hpp"

using namespace MivraTest;
namespace fs = std::filesystem;

namespace {

const fs::path Tool = MIVRA_EXTRACT_TOOL;

Bytes OneFile(const std::string& name, const std::string& content = "payload") {
    return Image({StringsSection({name}), ResourceSection(content), TreeSection(DirectoryEntry({{0, FileEntry(0)}}))});
}

Bytes Nested(int depth, const std::string& name) {
    ByteWriter tree;
    for (int i = 0; i < depth; ++i) tree.U8(1).U32(1).U32(0);
    tree.Raw(DirectoryEntry({}));
    return Image({StringsSection({name}), TreeSection(tree.Get())});
}

/// One 8 MiB string, then `sections` NAME sections naming it.
Bytes NamesOfOneHugeString(int sections) {
    std::vector<Section> all = {StringsSection({std::string(8 << 20, 'n')})};
    all.resize(1 + static_cast<size_t>(sections), NameSection(0));
    return Image(all);
}

/// A string table of `count` empty strings: four bytes each.
Bytes EmptyStrings(uint32_t count) {
    Bytes table(4 + 4 * size_t{count}, 0);
    table[0] = static_cast<uint8_t>(count >> 24);
    table[1] = static_cast<uint8_t>(count >> 16);
    table[2] = static_cast<uint8_t>(count >> 8);
    table[3] = static_cast<uint8_t>(count);
    return Image({Section{"STRS", std::move(table)}});
}

/// A root directory whose `children` children, all named by one 8 MiB string, are entries of
/// `kind` with no body (a directory gets a child count of 0).
Bytes ChildrenOfOneHugeName(uint32_t children, uint8_t kind) {
    ByteWriter tree;
    tree.U8(1).U32(children);
    for (uint32_t i = 0; i < children; ++i) {
        tree.U32(0).U8(kind);
        if (kind == 1) tree.U32(0);
    }
    return Image({StringsSection({std::string(8 << 20, 'n')}), TreeSection(tree.Get())});
}

std::string Repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

std::string EndOfFile(uint64_t requested, size_t length) {
    return "VMException: End of file, could not read " + std::to_string(requested) + " byte(s)., offset=" +
           std::to_string(length);
}

struct Row {
    const char* defect;
    Bytes archive;
    int status;
    /// Standard error after "mivraarchiveextract: ", matched from its start; "" for success.
    std::string message;
    /// The target afterwards, for the rows that unpack (scratch directory excluded).
    std::map<std::string, std::string> target = {};
    /// Prepares the target before the run.
    std::function<void(const fs::path&)> prepare = nullptr;
    bool viaPipe = false;
    /// Paths below the target a failing row must not have created.
    std::vector<std::string> absent = {};
};

class HostileArchive : public ::testing::Test {
protected:
    void Check(const Row& row) {
        SCOPED_TRACE(row.defect);
        TempDir dir;
        std::ofstream(dir / "sentinel") << "untouched";
        fs::create_directories(dir / "outside" / "deeper");
        std::ofstream(dir / "outside" / "deeper" / "x") << "keep";
        WriteFile(dir / "archive.mivm", row.archive);
        if (row.prepare) row.prepare(dir / "work" / "target");
        const auto before = Snapshot(dir.Path(), "work");

        const ProcessResult result =
            row.viaPipe ? RunProcess("/bin/sh", {"-c", "cat archive.mivm | '" + Tool.string() + "' /dev/stdin work/target"}, dir.Path())
                        : RunProcess(Tool, {"archive.mivm", "work/target"}, dir.Path());

        EXPECT_EQ(result.status, row.status) << result.err;
        if (row.status == 0) {
            EXPECT_EQ(result.err, "");
            auto target = Snapshot(dir / "work" / "target", "__resdir_tmp");
            EXPECT_EQ(target, row.target);
        } else {
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(result.err.rfind("mivraarchiveextract: " + row.message, 0), 0u) << result.err;
            for (const auto& path : row.absent) EXPECT_FALSE(fs::exists(dir / "work" / "target" / path)) << path;
            // A failed run removes its scratch directory; what it placed stays.
            EXPECT_FALSE(fs::exists(dir / "work" / "target" / "__resdir_tmp")) << "scratch directory left";
        }
        EXPECT_EQ(Snapshot(dir.Path(), "work"), before) << "something outside the target changed";
        if (fs::exists(dir / "work")) {
            for (const auto& entry : fs::directory_iterator(dir / "work")) EXPECT_EQ(entry.path().filename(), "target");
        }
    }
};

} // namespace

TEST_F(HostileArchive, TraversalNamesStayInside) {
    const std::map<std::string, std::string> landsAtX = {{"x", "payload"}};
    const std::vector<Row> rows = {
        // The move onto the target itself fails.
        {"dot-dot file name", OneFile(".."), 2, "cannot move resource 0 to .: "},
        {"dot-dot dot-dot x", OneFile("../../x"), 0, "", landsAtX},
        {"absolute name", OneFile("/x"), 0, "", landsAtX},
        {"name climbing past a directory", OneFile("a/../../../x"), 0, "", landsAtX},
        {"forty levels of dot-dot", OneFile(Repeat("../", 40) + "x"), 0, "", landsAtX},
        {"forty levels naming the sentinel", OneFile(Repeat("../", 40) + "sentinel", "overwritten?"), 0, "",
         {{"sentinel", "overwritten?"}}},
        // Names are printed whole and escaped: the zero byte neither cuts the message nor hides.
        {"zero byte after dot-dot", OneFile(std::string("..\0x\x1b[2J", 8)), 2,
         "cannot move resource 0 to ..\\x00x\\x1b[2J: Invalid argument\n"},
        {"zero-byte part removed by a later dot-dot", OneFile(std::string("..\0/../x", 8)), 0, "", landsAtX},
        {"zero byte in a directory name",
         Image({StringsSection({std::string("..\0", 3), "x"}), ResourceSection(std::string("p")),
                TreeSection(DirectoryEntry({{0, DirectoryEntry({{1, FileEntry(0)}})}}))}),
         2, "cannot create the directory ..\\x00: Invalid argument\n"},
    };
    for (const auto& row : rows) Check(row);
}

TEST_F(HostileArchive, HugeDeclaredSizesInTinyFiles) {
    const Bytes hugeString = Image({Section{"STRS", ByteWriter().U32(1).U32(0xFFFFFFFF).Text("abc").Get()}});
    ImageOptions manySections;
    manySections.sectionCount = 0xFFFFFFFF;
    const Bytes hugeSectionCount = Image({StringsSection({"a"})}, manySections);
    const Bytes hugeSkipped = Image({Section{"CHKS", Bytes(10, 0), 0xFFFFFFF0}});
    const Bytes hugeResource = Image({Section{"RESO", Bytes(10, 'r'), 0xFFFFFFF0}});
    const Bytes hugeChildCount = Image({StringsSection({"a"}), ResourceSection(std::string("r")),
                                        Section{"ARCV", ByteWriter().U8(1).U32(0xFFFFFFFF).U32(0).Raw(FileEntry(0)).Get(), 0xFFFFFFF0}});
    const Bytes hugeStringTable = Image({Section{"STRS", ByteWriter().U32(0xFFFFFFFF).U32(0).U32(0).Get()}});
    const std::vector<Row> rows = {
        {"4 GiB string", hugeString, 2, EndOfFile(0xFFFFFFFF, hugeString.size())},
        {"4 billion sections", hugeSectionCount, 2, EndOfFile(4, hugeSectionCount.size())},
        {"4 billion strings", hugeStringTable, 2, EndOfFile(4, hugeStringTable.size())},
        {"last skipped section runs past the end", hugeSkipped, 2, "VMException: End of file, could not read "},
        {"last resource runs past the end", hugeResource, 2, EndOfFile(0xFFFFFFF0 - 10, hugeResource.size())},
        {"4 billion children", hugeChildCount, 2, EndOfFile(4, hugeChildCount.size())},
    };
    for (const auto& row : rows) Check(row);
}

TEST_F(HostileArchive, BrokenReferencesAndShapes) {
    const Bytes claimedTwice = Image({StringsSection({"a", "b"}), ResourceSection(std::string("r")),
                                      TreeSection(DirectoryEntry({{0, FileEntry(0)}, {1, FileEntry(0)}}))});
    const std::vector<Row> rows = {
        {"name index equal to the table size",
         Image({StringsSection({"a"}), TreeSection(DirectoryEntry({{1, DirectoryEntry({})}}))}), 2,
         "VMException: String does not exist in OMivraVM file, expected string index: 1, total strings: 1"},
        {"resource claimed twice", claimedTwice, 2, "cannot move resource 0 to b: No such file or directory\n"},
        {"resource that was never stored", Image({StringsSection({"a"}), TreeSection(DirectoryEntry({{0, FileEntry(9)}}))}),
         2, "cannot move resource 9 to a: No such file or directory\n"},
        {"100,000 levels of nesting", Nested(100000, "d"), 2, "VMException: Archive tree is nested deeper than 1024 levels."},
        {"100,000 levels of dot", Nested(100000, "."), 2, "VMException: Archive tree is nested deeper than 1024 levels."},
        // Shapes that would multiply work if a name were copied per use, or memory per entry.
        {"20,000 NAME sections naming one 8 MiB string", NamesOfOneHugeString(20000), 0, ""},
        {"10 MB of empty strings", EmptyStrings(2500000), 0, ""},
        {"20,000 children of an unknown kind named by one 8 MiB string", ChildrenOfOneHugeName(20000, 7), 0, ""},
        {"20,000 directories named by one 8 MiB string", ChildrenOfOneHugeName(20000, 1), 2,
         // The message repeats only the start of a name that long.
         "cannot create the directory " + std::string(1024, 'n') + "... (8388608 bytes): File name too long\n"},
    };
    for (const auto& row : rows) Check(row);
}

TEST_F(HostileArchive, EveryCutOfASmallArchiveFails) {
    const Bytes whole = SampleImage();
    for (size_t length = 0; length < whole.size(); ++length) {
        Row row{"cut", Bytes(whole.begin(), whole.begin() + static_cast<long>(length)), 2, ""};
        const std::string name = "cut at " + std::to_string(length);
        row.defect = name.c_str();
        Check(row);
    }
}

TEST_F(HostileArchive, UnwritableResourceAndPipes) {
    Bytes cut = SampleImage();
    cut.resize(100);
    std::vector<Row> rows = {
        {"archive on a pipe", SampleImage(), 0, "", {{"a", "third"}, {"d", "<dir>"}, {"d/b", "first"}}, nullptr, true},
        {"cut archive on a pipe", cut, 2, "VMException: End of file", {}, nullptr, true},
    };
    // A directory where the scratch file of an empty resource belongs: no byte is written, yet
    // the run fails before the tree could move the directory into the file's place.
    rows.push_back({"empty resource whose file cannot be created", OneFile("f", ""), 2,
                    "cannot create __resdir_tmp/0: Is a directory\n", {},
                    [](const fs::path& target) { fs::create_directories(target / "__resdir_tmp" / "0"); }, false, {"f"}});
    TempDir probe;
    if (MakeCharacterDevice(probe / "full", 1, 7)) {
        rows.push_back({"resource on a full disk", OneFile("f", std::string(100000, 'x')), 2,
                        "cannot write __resdir_tmp/0: No space left on device\n", {},
                        [](const fs::path& target) {
                            fs::create_directories(target / "__resdir_tmp");
                            ASSERT_TRUE(MakeCharacterDevice(target / "__resdir_tmp" / "0", 1, 7));
                        }, false, {"f"}});
    } else {
        std::cout << "skipped \"resource on a full disk\": making device nodes needs root\n";
    }
    for (const auto& row : rows) Check(row);
}

TEST(HostileArchiveMemory, DeclaredSizesDoNotDriveMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more memory than the limit allows";
#else
    // Under a 64 MiB data limit, archives declaring 4 GiB of string, resource or skipped
    // section end with the end-of-file message, never with an allocation failure.
    struct Case {
        const char* name;
        Bytes archive;
        bool pipe;
    };
    const std::vector<Case> cases = {
        {"4 GiB string", Image({Section{"STRS", ByteWriter().U32(1).U32(0xFFFFFFFF).Text("abc").Get()}}), false},
        {"4 GiB resource", Image({Section{"RESO", Bytes(10, 'r'), 0xFFFFFFFF}}), false},
        {"4 GiB section read through on a pipe", Image({Section{"ZZZZ", Bytes(10, 0), 0xFFFFFFFF}}), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteFile(dir / "a.mivm", c.archive);
        const std::string input = c.pipe ? "cat a.mivm | " : "";
        const std::string archive = c.pipe ? "/dev/stdin" : "a.mivm";
        const auto result =
            RunProcess("/bin/sh", {"-c", "ulimit -d 65536; " + input + "'" + Tool.string() + "' " + archive + " out"}, dir.Path());
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err.rfind("mivraarchiveextract: VMException: End of file, could not read ", 0), 0u) << result.err;
    }
#endif
}
