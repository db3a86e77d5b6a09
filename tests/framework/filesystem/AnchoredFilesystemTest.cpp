// AnchoredFilesystem: the host below a directory handle, with both ways of opening directories
// (openat2, and one openat per part as on hosts without it).

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>

#include <mivra/framework/filesystem/AnchoredFilesystem.hpp>
#include <mivra/framework/filesystem/FileError.hpp>
#include <mivra/framework/filesystem/SubdirFilesystem.hpp>

#include "support/Files.hpp"
#include "support/TempDir.hpp"

using namespace Orvane::Framework::Filesystem;
using namespace MivraTest;
namespace fs = std::filesystem;

namespace {

using Resolution = AnchoredFilesystem::Resolution;

// Each test runs once per resolution mode. The constructor leaves a file outside the root for
// links to aim at, plus an empty root directory.
class Anchored : public ::testing::TestWithParam<Resolution> {
protected:
    Anchored() {
        WriteFile(dir / "outside" / "keep", "keep");
        fs::create_directories(dir / "root");
    }
    std::string Read(AnchoredFilesystem& fs, const VFSPath& path) {
        auto stream = fs.OpenFile(path, "rb");
        std::string text;
        uint8_t buffer[64];
        // Read returns the number of bytes copied, and 0 ends the loop, so the whole file is
        // gathered 64 bytes at a time.
        for (size_t n; (n = stream->Read(buffer, sizeof buffer)) != 0;) text.append(reinterpret_cast<char*>(buffer), n);
        return text;
    }
    void Write(AnchoredFilesystem& fs, const VFSPath& path, const std::string& text) {
        auto stream = fs.OpenFile(path, "wb");
        ASSERT_TRUE(stream->CanWrite());
        stream->WriteBlock(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        stream->Close();
    }
    TempDir dir;
};

/// Runs `operation` and expects the link's failure naming `link`.
void ExpectLinkRefused(const std::function<void()>& operation, const std::string& link) {
    // Returning normally records a failure; an exception of another type escapes and fails the
    // test.
    try {
        operation();
        ADD_FAILURE() << "no failure for the link " << link;
    } catch (const FileError& e) {
        EXPECT_EQ(e.Name(), link);
        // The code must equal the library's own value for this case and compare equal to the
        // generic ELOOP condition. Its message must still read "Is a symbolic link".
        EXPECT_EQ(e.code(), SymbolicLinkNotFollowed());
        EXPECT_EQ(e.code(), std::errc::too_many_symbolic_link_levels);
        EXPECT_EQ(e.code().message(), "Is a symbolic link");
    }
}

} // namespace

// The name generator gives the two instances readable suffixes instead of numbers.
INSTANTIATE_TEST_SUITE_P(BothResolutions, Anchored, ::testing::Values(Resolution::Beneath, Resolution::WalkParts),
                         [](const auto& info) { return info.param == Resolution::Beneath ? "Openat2" : "WalkParts"; });

TEST_P(Anchored, WorksLikeTheHostBelowItsRoot) {
    // The root directory "new" does not exist yet, so no handle is held until something creates
    // it.
    AnchoredFilesystem fs(dir / "root" / "new", GetParam());
    EXPECT_EQ(fs.RootHandle(), -1);
    EXPECT_FALSE(fs.DirectoryExists(VFSPath("/")));
    EXPECT_EQ(fs.RootHandle(), -1) << "a missing root is not made by a question";
    fs.CreateDirectory(VFSPath("/a/b/c"));  // root and parents too
    EXPECT_GE(fs.RootHandle(), 0);
    EXPECT_TRUE(fs::is_directory(dir / "root/new/a/b/c"));
    // A leading slash is optional: "a/b/c/f" names the same place as "/a/b/c/f".
    Write(fs, VFSPath("a/b/c/f"), "bytes");
    EXPECT_EQ(ReadFile(dir / "root/new/a/b/c/f"), "bytes");
    EXPECT_TRUE(fs.RegularFileExists(VFSPath("/a/b/c/f")));
    EXPECT_TRUE(fs.DirectoryExists(VFSPath("/a/b")));
    // FileExists is false for a directory.
    EXPECT_FALSE(fs.FileExists(VFSPath("/a/b")));
    EXPECT_FALSE(fs.RegularFileExists(VFSPath("/a/missing/f")));
    // "." and ".." never climb above the root.
    fs.CreateDirectory(VFSPath("/../../x/./y/.."));
    EXPECT_TRUE(fs::is_directory(dir / "root/new/x"));
    EXPECT_FALSE(fs::exists(dir / "root/new/x/y"));
    // The destination resolves to /x/g because ".." above the root is dropped.
    fs.MoveFile(VFSPath("/a/b/c/f"), VFSPath("/../x/g"));
    EXPECT_EQ(Read(fs, VFSPath("x/g")), "bytes");
    EXPECT_FALSE(fs.FileExists(VFSPath("/a/b/c/f")));
    std::vector<std::string> listed;
    // Listing yields full virtual paths, not bare names.
    for (const VFSPath& entry : fs.EnumeratePaths(VFSPath("/x"))) listed.push_back(entry.ToString());
    EXPECT_EQ(listed, std::vector<std::string>{"/x/g"});
    // A directory made and removed again is made again, not remembered as made.
    fs.DeleteDirectoryRecurse(VFSPath("/a"));
    EXPECT_FALSE(fs::exists(dir / "root/new/a"));
    fs.CreateDirectory(VFSPath("/a/b"));
    EXPECT_TRUE(fs::is_directory(dir / "root/new/a/b"));
    // The two mappings invert each other for a path below the root.
    EXPECT_EQ(fs.VFSPathToSystem(VFSPath("/a/b")), (dir / "root/new/a/b").string());
    EXPECT_EQ(fs.SystemToVFSPath((dir / "root/new/a/b").string()), VFSPath("/a/b"));
    // Names are byte strings, but a zero byte would cut the host's name short.
    try {
        // One three-byte part holding a zero byte; the explicit length keeps the zero in the
        // string.
        fs.CreateDirectory(VFSPath(std::vector<std::string>{std::string("a\0b", 3)}));
        ADD_FAILURE() << "a zero byte reached the host";
    } catch (const std::filesystem::filesystem_error& e) {
        EXPECT_EQ(e.code(), std::errc::invalid_argument);
    }
    try {
        // /x/g is the file moved there above, so making it a directory fails with not_a_directory.
        fs.CreateDirectory(VFSPath("/x/g"));
        ADD_FAILURE() << "a file passed for a directory";
    } catch (const std::filesystem::filesystem_error& e) {
        EXPECT_EQ(e.code(), std::errc::not_a_directory);
    }
}

TEST_P(Anchored, PathsLongerThanTheHostLimit) {
    AnchoredFilesystem fs(dir / "root", GetParam());
    VFSPath deep("/");
    // Thirty parts of 200 bytes each make the host path longer than 6000 bytes. Creating, writing,
    // reading and removal must all still succeed.
    for (int i = 0; i < 30; ++i) deep = deep / std::string(200, static_cast<char>('a' + i % 26));
    ASSERT_GT(fs.VFSPathToSystem(deep).size(), 6000u);
    fs.CreateDirectory(deep);
    Write(fs, deep / "f", "deep");
    // A fresh object has no handle kept: it opens the path afresh.
    AnchoredFilesystem again(dir / "root", GetParam());
    EXPECT_EQ(Read(again, deep / "f"), "deep");
    EXPECT_TRUE(again.DirectoryExists(deep));
    // Removing the first part takes the whole chain, leaving the root empty.
    again.DeleteDirectoryRecurse(VFSPath("/") / deep.parts.front());
    EXPECT_TRUE(fs::is_empty(dir / "root"));
}

TEST_P(Anchored, LinksOnTheWayAreRefusedAndStay) {
    AnchoredFilesystem fs(dir / "root", GetParam());
    fs::create_directories(dir / "root/d");
    fs::create_directory_symlink(dir / "outside", dir / "root/d/link");
    // /src is written before the snapshot so the move row has a source.
    Write(fs, VFSPath("/src"), "new");
    const auto before = Snapshot(dir.Path(), "root");
    // Every row passes through d/link or names it last, and each must fail naming "d/link", leave
    // the link pointing outside and leave the snapshot unchanged. The dot-dot row resolves to
    // /d/link/sub, so /x need not exist.
    const struct {
        const char* name;
        std::function<void()> operation;
    } rows[] = {
        {"make a directory through it", [&] { fs.CreateDirectory(VFSPath("/d/link/sub")); }},
        {"make it as a directory", [&] { fs.CreateDirectory(VFSPath("/d/link")); }},
        {"open a file through it", [&] { fs.OpenFile(VFSPath("/d/link/keep"), "wb"); }},
        {"open it as a file", [&] { fs.OpenFile(VFSPath("/d/link"), "rb"); }},
        {"move a file through it", [&] { fs.MoveFile(VFSPath("/src"), VFSPath("/d/link/keep")); }},
        {"list it", [&] { fs.EnumeratePaths(VFSPath("/d/link")); }},
        {"ask for a file through it", [&] { fs.RegularFileExists(VFSPath("/d/link/keep")); }},
        {"remove a file through it", [&] { fs.DeleteFile(VFSPath("/d/link/keep")); }},
        {"name it with dot-dot", [&] { fs.CreateDirectory(VFSPath("/x/../d/link/sub")); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ExpectLinkRefused(row.operation, "d/link");
        EXPECT_EQ(fs::read_symlink(dir / "root/d/link"), dir / "outside");
        EXPECT_EQ(Snapshot(dir.Path(), "root"), before);
    }
}

TEST_P(Anchored, NamesThatAreLinksAreActedOnAsLinks) {
    AnchoredFilesystem fs(dir / "root", GetParam());
    fs::create_directory_symlink(dir / "outside", dir / "root/dirlink");
    fs::create_symlink(dir / "outside/keep", dir / "root/filelink");
    const auto before = Snapshot(dir.Path(), "root");
    // Queries look at the link itself: dirlink is a link, not a directory, and filelink is no
    // regular file, though FileExists reports it.
    EXPECT_TRUE(fs.SymlinkExists(VFSPath("/dirlink")));
    EXPECT_FALSE(fs.DirectoryExists(VFSPath("/dirlink")));
    EXPECT_FALSE(fs.RegularFileExists(VFSPath("/filelink")));
    EXPECT_TRUE(fs.FileExists(VFSPath("/filelink")));
    // A file moved onto a link replaces the link; the link's target is untouched.
    Write(fs, VFSPath("/src"), "new");
    fs.MoveFile(VFSPath("/src"), VFSPath("/filelink"));
    EXPECT_FALSE(fs::is_symlink(dir / "root/filelink"));
    EXPECT_EQ(ReadFile(dir / "root/filelink"), "new");
    // A recursive removal removes a link as a link and never enters it.
    fs::create_directories(dir / "root/tree/inner");
    fs::create_directory_symlink(dir / "outside", dir / "root/tree/inner/escape");
    // The tree holds a link to outside deep inside, and the removal deletes the link with the tree
    // rather than entering it.
    fs.DeleteDirectoryRecurse(VFSPath("/tree"));
    EXPECT_FALSE(fs::exists(dir / "root/tree"));
    // Called on a link, the recursive removal neither throws nor removes it; DeleteFile below is
    // what removes it.
    fs.DeleteDirectoryRecurse(VFSPath("/dirlink"));
    EXPECT_TRUE(fs::is_symlink(dir / "root/dirlink")) << "a link is no directory to remove";
    fs.DeleteFile(VFSPath("/dirlink"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "root/dirlink")));
    EXPECT_EQ(Snapshot(dir.Path(), "root"), before);
}

TEST_P(Anchored, AFolderReplacedByALinkWhileInUse) {
    AnchoredFilesystem fs(dir / "root", GetParam());
    const auto before = Snapshot(dir.Path(), "root");
    // The first round only makes /a; the second also writes a file into it, so /a has been used
    // before it is swapped.
    for (const bool used : {false, true}) {
        SCOPED_TRACE(used ? "its handle in use" : "only made");
        fs.CreateDirectory(VFSPath("/a"));
        if (used) Write(fs, VFSPath("/a/first"), "1");
        Write(fs, VFSPath("/src"), "2");
        // /a is replaced by a link out of the object's sight, after the object has made or used
        // that directory.
        fs::remove_all(dir / "root/a");
        fs::create_directory_symlink(dir / "outside", dir / "root/a");
        ExpectLinkRefused([&] { fs.MoveFile(VFSPath("/src"), VFSPath("/a/second")); }, "a");
        ExpectLinkRefused([&] { fs.CreateDirectory(VFSPath("/a/sub")); }, "a");
        EXPECT_EQ(Snapshot(dir.Path(), "root"), before);
        // The link is removed so the next round can make /a again.
        fs::remove(dir / "root/a");
    }
}

TEST_P(Anchored, TheRootMayBeALink) {
    fs::create_directories(dir / "real");
    fs::create_directory_symlink(dir / "real", dir / "root/named");
    // The root path itself ends in a link, which is followed when the root is opened.
    AnchoredFilesystem fs(dir / "root/named", GetParam());
    fs.CreateDirectory(VFSPath("/a"));
    EXPECT_TRUE(fs::is_directory(dir / "real/a"));
    // Anchored once: the link may change afterwards, the handle stays with the directory.
    fs::remove(dir / "root/named");
    fs::create_directory_symlink(dir / "outside", dir / "root/named");
    // After the link is pointed elsewhere, new directories still land in real, not in outside.
    fs.CreateDirectory(VFSPath("/b"));
    EXPECT_TRUE(fs::is_directory(dir / "real/b"));
    EXPECT_FALSE(fs::exists(dir / "outside/b"));
}

TEST(AnchoredFilesystem, UnderTheRootedViewTheLinkIsNamedBelowTheTarget) {
    TempDir dir;
    fs::create_directories(dir / "target/docs");
    fs::create_directory_symlink(dir.Path(), dir / "target/docs/up");
    // The host is anchored at target and the view starts at its root; the link "up" points at the
    // directory that holds target.
    AnchoredFilesystem host(dir / "target");
    SubdirFilesystem target(&host, VFSPath("/"), false);
    // The failure names the link relative to the anchored root, as "docs/up".
    ExpectLinkRefused([&] { target.CreateDirectory(VFSPath("/docs/up/x")); }, "docs/up");
    // Nothing was created beside target through the link.
    EXPECT_FALSE(fs::exists(dir / "x"));
}

TEST_P(Anchored, KeepsABoundedNumberOfHandles) {
    // Counts this process's open descriptors by listing /proc/self/fd.
    auto openHandles = [] { return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()); };
    const auto before = openHandles();
    {
        AnchoredFilesystem fs(dir / "root", GetParam());
        VFSPath deep("/");
        // A 300-part path below /known and 200 sibling directories, each given a file, would need
        // far more than 64 handles if every directory visited kept one.
        for (int i = 0; i < 300; ++i) deep = deep / "d";
        fs.CreateDirectory(VFSPath("/known"));
        fs.CreateDirectory(VFSPath("/known") / deep);  // through a directory known only as made
        for (int i = 0; i < 200; ++i) {
            const VFSPath folder = VFSPath("/wide") / std::to_string(i);
            fs.CreateDirectory(folder);
            Write(fs, folder / "f", "x");
        }
        EXPECT_TRUE(fs.RegularFileExists(VFSPath("/wide/199/f")));
        EXPECT_TRUE(fs.DirectoryExists(VFSPath("/known") / deep));
        // The root's handle and at most 64 kept ones.
        EXPECT_LE(openHandles() - before, 65);
    }
    // Destroying the object closes its root handle and every kept one.
    EXPECT_EQ(openHandles(), before);
}
