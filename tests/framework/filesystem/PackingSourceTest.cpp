// The create tool's view of its source directory: sorted listings, kind tests answered from
// the listing, confinement, and its own output left out.

#include <mivra/framework/filesystem/PackingSource.hpp>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

#include <mivra/framework/filesystem/LocalFilesystem.hpp>
#include <mivra/framework/filesystem/SubdirFilesystem.hpp>
#include <mivra/framework/streams/FileStream.hpp>
#include "support/Files.hpp"
#include "support/TempDir.hpp"

using namespace Orvane::Framework::Filesystem;
using namespace MivraTest;
using Orvane::Framework::Filesystem::UniqueID;
using Orvane::Framework::Filesystem::PackingSource;
namespace fs = std::filesystem;

namespace {

class PackingSourceTest : public ::testing::Test {
protected:
    fs::path root() const { return temp / "root"; }

    static std::vector<std::string> List(VFS& source, const VFSPath& directory) {
        std::vector<std::string> paths;
        VFSPathEnumerator listing = source.EnumeratePaths(directory);
        for (const VFSPath& entry : listing) paths.push_back(entry.ToString());
        return paths;
    }

    static UniqueID IdentityOf(const fs::path& path) {
        struct stat status {};
        EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
        return {status.st_dev, status.st_ino, {}};
    }

    TempDir temp;
};

/// One kind test's answer, or "throws".
std::string Answer(const std::function<bool()>& test) {
    try {
        return test() ? "true" : "false";
    } catch (const fs::filesystem_error&) {
        return "throws";
    }
}

} // namespace

// Every kind test of a listed entry answers what the host view answers, though most are
// answered from the listing.
TEST_F(PackingSourceTest, KindTestsOfListedEntriesAnswerAsTheHostDoes) {
    WriteFile(root() / "file", "f");
    fs::create_directories(root() / "dir");
    fs::create_symlink("file", root() / "link-to-file");
    fs::create_symlink("dir", root() / "link-to-dir");
    fs::create_symlink("missing", root() / "dangling");
    fs::create_symlink("loop", root() / "loop");
    ASSERT_EQ(::mkfifo((root() / "fifo").c_str(), 0600), 0);

    LocalFilesystem host;
    SubdirFilesystem reference(&host, VFSPath(root().string()), false);
    PackingSource source(root().string(), {}, nullptr);
    EXPECT_EQ(List(source, VFSPath("/")).size(), 7u);

    using Test = bool (VFS::*)(VFSPath);
    const std::vector<std::pair<const char*, Test>> tests = {
        {"RegularFileExists", &VFS::RegularFileExists},   {"DirectoryExists", &VFS::DirectoryExists},
        {"SymlinkExists", &VFS::SymlinkExists},           {"CharacterDeviceExists", &VFS::CharacterDeviceExists},
        {"BlockDeviceExists", &VFS::BlockDeviceExists},   {"SocketFileExists", &VFS::SocketFileExists},
        {"FIFOFileExists", &VFS::FIFOFileExists},         {"FileExists", &VFS::FileExists},
        {"SpecialFileExists", &VFS::SpecialFileExists},
    };
    for (const char* name : {"file", "dir", "link-to-file", "link-to-dir", "dangling", "loop", "fifo", "not-there"}) {
        for (const auto& row : tests) {
            SCOPED_TRACE(std::string(name) + " " + row.first);
            const Test test = row.second;
            const VFSPath path = VFSPath("/") / name;
            EXPECT_EQ(Answer([&] { return (source.*test)(path); }), Answer([&] { return (reference.*test)(path); }));
        }
    }
}

// Answers come from the listing of a directory the walk is inside; a directory it has left,
// or any change made through the view, sends the tests back to the host.
TEST_F(PackingSourceTest, ListingsAreRememberedWhileTheWalkIsInsideThem) {
    WriteFile(root() / "file", "f");
    WriteFile(root() / "a" / "inner", "i");
    fs::create_directories(root() / "b");
    PackingSource source(root().string(), {}, nullptr);
    List(source, VFSPath("/"));
    List(source, VFSPath("/a"));
    fs::remove(root() / "file");
    fs::remove(root() / "a" / "inner");
    WriteFile(root() / "late", "made after the listing");

    EXPECT_TRUE(source.RegularFileExists(VFSPath("/file")));     // from the listing of "/"
    EXPECT_TRUE(source.RegularFileExists(VFSPath("/a/inner")));  // from the listing of "/a"
    EXPECT_TRUE(source.RegularFileExists(VFSPath("/late")));     // never listed: the host answers

    List(source, VFSPath("/b"));  // the walk has left "/a", not "/"
    EXPECT_FALSE(source.RegularFileExists(VFSPath("/a/inner")));
    EXPECT_TRUE(source.RegularFileExists(VFSPath("/file")));

    source.CreateDirectory(VFSPath("/made"));
    EXPECT_FALSE(source.RegularFileExists(VFSPath("/file")));
    EXPECT_TRUE(source.DirectoryExists(VFSPath("/made")));
}

TEST_F(PackingSourceTest, ListingsAreInByteOrderOfTheNames) {
    // Created in an order that is neither sorted nor reversed; high bytes sort after ASCII.
    const std::vector<std::string> created = {"b", "\xc3\xa9t\xc3\xa9", "B", "a0", "_", "10", "a", "9", "a-", "Z~"};
    for (const auto& name : created) WriteFile(root() / "sub" / name, name);
    PackingSource source(root().string(), {}, nullptr);
    const std::vector<std::string> expected = {"/sub/10", "/sub/9", "/sub/B",  "/sub/Z~", "/sub/_",
                                               "/sub/a",  "/sub/a-", "/sub/a0", "/sub/b",  "/sub/\xc3\xa9t\xc3\xa9"};
    EXPECT_EQ(List(source, VFSPath("/sub")), expected);
    EXPECT_EQ(List(source, VFSPath("/x/../sub/.")), expected);  // the same directory, collapsed
    EXPECT_EQ(List(source, VFSPath("sub")), expected);          // relative paths name the same
}

TEST_F(PackingSourceTest, PathsStayBelowTheRoot) {
    WriteFile(temp / "outside", "not yours");
    WriteFile(root() / "inside", "yours");
    PackingSource source(root().string(), {}, nullptr);

    EXPECT_EQ(List(source, VFSPath("/../..")), std::vector<std::string>{"/inside"});
    EXPECT_FALSE(source.RegularFileExists(VFSPath("/../outside")));
    EXPECT_FALSE(source.FileExists(VFSPath("../../outside")));
    EXPECT_FALSE(source.RegularFileExists(VFSPath(std::vector<std::string>{"../../outside"})));
    EXPECT_FALSE(source.OpenFile(VFSPath("/../outside"), "rb")->CanRead());
    EXPECT_TRUE(source.RegularFileExists(VFSPath("/../inside")));

    // A zero byte would cut the host path short: refused before any host call.
    const VFSPath zero(std::vector<std::string>{std::string("in\0side", 7)});
    EXPECT_THROW(source.EnumeratePaths(zero), fs::filesystem_error);
    EXPECT_THROW(source.RegularFileExists(zero), fs::filesystem_error);
    EXPECT_THROW(source.OpenFile(zero, "rb"), fs::filesystem_error);
}

// The tool's own output is left out however it is reached: by its name, by another hard link,
// through a symbolic link. The first one met is reported, once.
TEST_F(PackingSourceTest, HiddenNodesAreLeftOutWhateverPathReachesThem) {
    WriteFile(root() / "keep", "k");
    WriteFile(root() / "own.partial", "being written");
    WriteFile(root() / "own", "previous archive");
    fs::create_directories(root() / "sub");
    fs::create_hard_link(root() / "own", root() / "sub" / "same-file");
    fs::create_symlink("../own.partial", root() / "sub" / "link");
    std::vector<std::string> reports;
    PackingSource source(root().string(), {IdentityOf(root() / "own.partial"), IdentityOf(root() / "own")},
                         [&](const std::string& path) { reports.push_back(path); });

    EXPECT_EQ(List(source, VFSPath("/")), (std::vector<std::string>{"/keep", "/sub"}));
    EXPECT_FALSE(source.RegularFileExists(VFSPath("/own")));
    EXPECT_FALSE(source.FileExists(VFSPath("/own.partial")));
    EXPECT_EQ(List(source, VFSPath("/sub")), std::vector<std::string>{"/sub/link"});
    EXPECT_TRUE(source.SymlinkExists(VFSPath("/sub/link")));
    EXPECT_FALSE(source.RegularFileExists(VFSPath("/sub/link")));  // what it leads to stays out
    EXPECT_FALSE(source.DirectoryExists(VFSPath("/sub/link")));
    EXPECT_EQ(reports, std::vector<std::string>{(root() / "own").string()});
}

// A file swapped for another kind of node after the walk listed it is refused when it is
// opened, without waiting for a FIFO's writer; a file that cannot be opened keeps the reason.
TEST_F(PackingSourceTest, OpeningRefusesWhatIsNoLongerARegularFile) {
    WriteFile(root() / "fifo", "regular when listed");
    WriteFile(root() / "folder", "regular when listed");
    WriteFile(root() / "kept", "still regular");
    PackingSource source(root().string(), {}, nullptr);
    EXPECT_EQ(List(source, VFSPath("/")), (std::vector<std::string>{"/fifo", "/folder", "/kept"}));
    for (const char* name : {"/fifo", "/folder", "/kept"}) EXPECT_TRUE(source.RegularFileExists(VFSPath(name)));

    fs::remove(root() / "fifo");
    ASSERT_EQ(mkfifo((root() / "fifo").c_str(), 0644), 0);
    fs::remove(root() / "folder");
    fs::create_directory(root() / "folder");
    for (const std::string name : {"fifo", "folder"}) {
        SCOPED_TRACE(name);
        try {
            source.OpenFile(VFSPath("/" + name), "rb");
            ADD_FAILURE() << "opened";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), (root() / name).string() + ": no longer a regular file");
        }
    }
    const auto kept = source.OpenFile(VFSPath("/kept"), "rb");
    uint8_t bytes[32];
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), kept->ReadBlock(bytes, sizeof bytes)), "still regular");

    fs::remove(root() / "kept");
    const auto vanished = source.OpenFile(VFSPath("/kept"), "rb");
    EXPECT_FALSE(vanished->CanRead());
    const auto* host = dynamic_cast<const Orvane::Framework::Streams::FileStream*>(vanished.get());
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->OpenError(), ENOENT);
}
