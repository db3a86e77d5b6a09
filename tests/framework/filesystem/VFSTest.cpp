/*
 * Tests the default operations of the VFS interface through a fake that implements only the
 * abstract operations over an in-memory map from path text to node kind. FileExists,
 * SpecialFileExists, recursive deletion, directory moves, link and date defaults and the default
 * identity then run against that map. The fake logs every change it is asked for, so the tests can
 * check the order of calls. Two subclasses add symlink detection or answer each type test from a
 * set, to show which tests the defaults ask and in what order.
 */
#include <mivra/framework/filesystem/VFS.hpp>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Orvane::Framework::Filesystem {
namespace {

// LinkToDirectory counts as a directory for DirectoryExists, and as a symlink only in the linking
// subclass.
enum class Kind { File, Directory, LinkToDirectory };

/// An in-memory tree that implements only the abstract operations, so every other operation
/// runs the interface's defaults. It logs the changes it is asked for, and notes how many
/// listings of a directory were still open when that directory was removed.
class MemoryFilesystem : public VFS {
public:
    // Keyed by rendered path; std::map keeps keys sorted, which fixes the order in which listings
    // return children and so the order in the expected logs.
    std::map<std::string, Kind> nodes;
    std::vector<std::string> log;
    // Per directory, the number of listings created and not yet released: EnumeratePaths raises it
    // and the destroy callable lowers it.
    std::map<std::string, int> openListings;

    void Add(const std::string& path, Kind kind) { nodes[path] = kind; }
    bool Has(const std::string& path) const { return nodes.count(path) != 0; }

    // Returns an empty stream; no test here reads file contents.
    std::unique_ptr<Streams::Stream> OpenFile(VFSPath, const std::string&) override {
        return std::make_unique<Streams::Stream>();
    }
    void CreateDirectory(VFSPath path) override {
        log.push_back("CreateDirectory " + path.ToString());
        nodes[path.ToString()] = Kind::Directory;
    }
    void DeleteDirectory(VFSPath path) override {
        // The log records how many listings of this directory were still open, so open=0 shows the
        // caller released its enumerator before removing the directory.
        log.push_back("DeleteDirectory " + path.ToString() + " open=" + std::to_string(openListings[path.ToString()]));
        nodes.erase(path.ToString());
    }
    bool RegularFileExists(VFSPath path) override { return Is(path, Kind::File); }
    bool DirectoryExists(VFSPath path) override {
        return Is(path, Kind::Directory) || Is(path, Kind::LinkToDirectory);
    }
    void DeleteFile(VFSPath path) override {
        log.push_back("DeleteFile " + path.ToString());
        nodes.erase(path.ToString());
    }
    VFSPathEnumerator EnumeratePaths(VFSPath directory) override {
        auto children = std::make_shared<std::vector<VFSPath>>();
        for (const auto& [name, kind] : nodes) {
            VFSPath path(name);
            // A direct child has exactly one more part and this directory as its parent; deeper
            // entries are left out.
            if (path.parts.size() == directory.parts.size() + 1 && path.GetParent() == directory) {
                children->push_back(path);
            }
        }
        std::string key = directory.ToString();
        ++openListings[key];
        // The position is held behind a shared pointer so every copy of the move-next callable
        // advances the same counter, just as all share one children list.
        auto next = std::make_shared<size_t>(0);
        return VFSPathEnumerator(
            [children, next](VFSPath& out) {
                if (*next == children->size()) return false;
                out = (*children)[(*next)++];
                return true;
            },
            [this, key] { --openListings[key]; });
    }
    // Only logs: nodes stay put, so existence checks made afterwards still see the source.
    void MoveFile(VFSPath source, VFSPath destination) override {
        log.push_back("MoveFile " + source.ToString() + " -> " + destination.ToString());
    }
    std::string VFSPathToSystem(VFSPath path) override { return path.ToString(); }
    VFSPath SystemToVFSPath(const std::string& text) override { return VFSPath(text); }

protected:
    // Matches on rendered text, so two paths count as the same node when they render alike.
    bool Is(const VFSPath& path, Kind kind) const {
        auto found = nodes.find(path.ToString());
        return found != nodes.end() && found->second == kind;
    }
};

/// The same tree, now able to tell a link from what it points to.
class LinkingMemoryFilesystem : public MemoryFilesystem {
public:
    // Only this subclass reports links; the base fake leaves SymlinkExists at the interface's
    // default.
    bool SymlinkExists(VFSPath path) override { return Is(path, Kind::LinkToDirectory); }
};

/// Answers the type tests from a set of names and logs the order in which they are asked.
class TypeProbeFilesystem : public MemoryFilesystem {
public:
    std::set<std::string> trueTests;
    std::vector<std::string> asked;

    bool RegularFileExists(VFSPath) override { return Answer("Regular"); }
    bool SymlinkExists(VFSPath) override { return Answer("Symlink"); }
    bool CharacterDeviceExists(VFSPath) override { return Answer("Character"); }
    bool BlockDeviceExists(VFSPath) override { return Answer("Block"); }
    bool SocketFileExists(VFSPath) override { return Answer("Socket"); }
    bool FIFOFileExists(VFSPath) override { return Answer("FIFO"); }

private:
    // Records each question before answering, so the log shows how far the default got before
    // stopping.
    bool Answer(const std::string& test) {
        asked.push_back(test);
        return trueTests.count(test) != 0;
    }
};

// Without type overrides the special-type defaults all report false, which leaves FileExists equal
// to RegularFileExists even for directories and links.
TEST(VFSTest, FileTestsWithoutTypeOverridesFollowRegularFileExists) {
    MemoryFilesystem fs;
    fs.Add("/file", Kind::File);
    fs.Add("/dir", Kind::Directory);
    fs.Add("/link", Kind::LinkToDirectory);
    for (const char* path : {"/file", "/dir", "/link", "/missing"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(fs.FileExists(VFSPath(path)), fs.RegularFileExists(VFSPath(path)));
        EXPECT_FALSE(fs.SpecialFileExists(VFSPath(path)));
        EXPECT_FALSE(fs.SymlinkExists(VFSPath(path)));
        EXPECT_FALSE(fs.CharacterDeviceExists(VFSPath(path)));
        EXPECT_FALSE(fs.BlockDeviceExists(VFSPath(path)));
        EXPECT_FALSE(fs.SocketFileExists(VFSPath(path)));
        EXPECT_FALSE(fs.FIFOFileExists(VFSPath(path)));
    }
}

// Once SymlinkExists is overridden, a link to a directory counts as a file and a special file,
// while a plain directory counts as neither.
TEST(VFSTest, LinkToDirectoryCountsAsFileThroughTheOverride) {
    LinkingMemoryFilesystem fs;
    fs.Add("/dir", Kind::Directory);
    fs.Add("/link", Kind::LinkToDirectory);
    EXPECT_FALSE(fs.FileExists(VFSPath("/dir")));
    EXPECT_TRUE(fs.FileExists(VFSPath("/link")));
    EXPECT_TRUE(fs.SpecialFileExists(VFSPath("/link")));
}

TEST(VFSTest, TypeTestsRunInOrderAndStopAtTheFirstTrue) {
    struct Row {
        std::string name;
        std::set<std::string> trueTests;
        bool fileExists;
        std::vector<std::string> asked;
    };
    // The expected order is regular, symlink, block, character, socket, FIFO, stopping at the
    // first true, so FIFO is never asked once socket has answered true.
    const std::vector<Row> rows = {
        {"regular file asks nothing more", {"Regular"}, true, {"Regular"}},
        {"nothing", {}, false, {"Regular", "Symlink", "Block", "Character", "Socket", "FIFO"}},
        {"symlink", {"Symlink"}, true, {"Regular", "Symlink"}},
        {"socket", {"Socket", "FIFO"}, true, {"Regular", "Symlink", "Block", "Character", "Socket"}},
        {"fifo", {"FIFO"}, true, {"Regular", "Symlink", "Block", "Character", "Socket", "FIFO"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TypeProbeFilesystem fs;
        fs.trueTests = row.trueTests;
        EXPECT_EQ(fs.FileExists(VFSPath("/x")), row.fileExists);
        EXPECT_EQ(fs.asked, row.asked);
    }
}

// Children come in the map's sorted order, and each file is deleted before its directory. The link
// is deleted as a file and never entered, and open=0 on each DeleteDirectory shows the listing was
// released first.
TEST(VFSTest, DeleteDirectoryRecurseRemovesChildrenFirstAndNeverFollowsLinks) {
    LinkingMemoryFilesystem fs;
    fs.Add("/t", Kind::Directory);
    fs.Add("/t/a", Kind::File);
    fs.Add("/t/link", Kind::LinkToDirectory);
    fs.Add("/t/sub", Kind::Directory);
    fs.Add("/t/sub/b", Kind::File);
    fs.Add("/elsewhere", Kind::Directory);
    fs.Add("/elsewhere/keep", Kind::File);

    fs.DeleteDirectoryRecurse(VFSPath("/t"));

    EXPECT_EQ(fs.log, (std::vector<std::string>{
                          "DeleteFile /t/a",
                          "DeleteFile /t/link",
                          "DeleteFile /t/sub/b",
                          "DeleteDirectory /t/sub open=0",
                          "DeleteDirectory /t open=0",
                      }));
    EXPECT_TRUE(fs.Has("/elsewhere/keep"));
}

// A link given as the root is removed as a file; nothing beneath it is listed or deleted.
TEST(VFSTest, DeleteDirectoryRecurseOfALinkRemovesOnlyTheLink) {
    LinkingMemoryFilesystem fs;
    fs.Add("/link", Kind::LinkToDirectory);
    fs.Add("/link/inside", Kind::File);
    fs.DeleteDirectoryRecurse(VFSPath("/link"));
    EXPECT_EQ(fs.log, std::vector<std::string>{"DeleteFile /link"});
    EXPECT_TRUE(fs.Has("/link/inside"));
}

// Missing paths and plain files aren't directories, so no call is made at all.
TEST(VFSTest, DeleteDirectoryRecurseLeavesNonDirectoriesAlone) {
    for (const char* path : {"/missing", "/file"}) {
        SCOPED_TRACE(path);
        LinkingMemoryFilesystem fs;
        fs.Add("/file", Kind::File);
        fs.DeleteDirectoryRecurse(VFSPath(path));
        EXPECT_TRUE(fs.log.empty());
        EXPECT_TRUE(fs.Has("/file"));
    }
}

// Moving recurses like deletion: each file and link goes to MoveFile at the matching destination
// path, and each source directory is deleted after its contents, with no CreateDirectory even
// though the destination is missing.
TEST(VFSTest, MoveDirectoryHandsEveryEntryToMoveFileWithoutCreatingDirectories) {
    LinkingMemoryFilesystem fs;
    fs.Add("/s", Kind::Directory);
    fs.Add("/s/d", Kind::Directory);
    fs.Add("/s/d/g", Kind::File);
    fs.Add("/s/f", Kind::File);
    fs.Add("/s/link", Kind::LinkToDirectory);

    fs.MoveDirectory(VFSPath("/s"), VFSPath("/missing"));

    EXPECT_EQ(fs.log, (std::vector<std::string>{
                          "MoveFile /s/d/g -> /missing/d/g",
                          "DeleteDirectory /s/d open=0",
                          "MoveFile /s/f -> /missing/f",
                          "MoveFile /s/link -> /missing/link",
                          "DeleteDirectory /s open=0",
                      }));
}

TEST(VFSTest, LinkDefaultsDoNothing) {
    MemoryFilesystem fs;
    fs.Add("/file", Kind::File);
    // The default link operations leave the tree unchanged, and ReadLink gives the root for
    // absolute and relative input alike.
    fs.CreateSymlink(VFSPath("/file"), VFSPath("/link"));
    fs.CreateHardlink(VFSPath("/file"), VFSPath("/hard"));
    EXPECT_FALSE(fs.Has("/link"));
    EXPECT_FALSE(fs.Has("/hard"));
    EXPECT_EQ(fs.ReadLink(VFSPath("/file")), VFSPath());
    EXPECT_EQ(fs.ReadLink(VFSPath("relative/x")), VFSPath());
}

TEST(VFSTest, DateDefaultsLeaveValuesAlone) {
    MemoryFilesystem fs;
    fs.Add("/file", Kind::File);
    // The last argument makes the value local, as the IsLocal check below confirms.
    Date::DateTime write(2024, 3, 5, 7, 8, 9, true);
    Date::DateTime access(123456789);
    // The default SetDate ignores the epoch-zero values and GetDate leaves both outputs, local
    // flag included, as they were.
    fs.SetDate(VFSPath("/file"), Date::DateTime(0), Date::DateTime(0));
    fs.GetDate(VFSPath("/file"), write, access);
    EXPECT_EQ(write.ToString(), "2024/03/05 07:08:09");
    EXPECT_TRUE(write.IsLocal());
    EXPECT_EQ(access.ToEpoch(), 123456789);
}

// One node, one path: the default identity is the path, `.` and `..` resolved, and asks nothing.
TEST(VFSTest, IdentityDefaultIsTheResolvedPath) {
    MemoryFilesystem fs;
    const std::optional<UniqueID> plain = fs.GetUniqueID(VFSPath("/a/c"));
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(fs.GetUniqueID(VFSPath("/a/./b/../c")), plain);
    // A child and a parent of /a/c get other identities, so equality is on the whole resolved
    // path.
    EXPECT_NE(fs.GetUniqueID(VFSPath("/a/c/d")), plain);
    EXPECT_NE(fs.GetUniqueID(VFSPath("/a")), plain);
    // An empty log shows that computing identities made no changes to the tree.
    EXPECT_TRUE(fs.log.empty());
}

} // namespace
} // namespace Orvane::Framework::Filesystem
