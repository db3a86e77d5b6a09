/*
 * Tests SubdirFilesystem, a VFS that confines another VFS (the parent) below a root path. It maps
 * its own paths into the parent with ToParent, maps parent paths back with FromParent, and
 * forwards operations. RecordingFilesystem stores nothing but records the paths that arrive and
 * when listings are released. ForwardingFilesystem hands everything to a LocalFilesystem
 * unchanged, and SubdirOverHostTest gives each test a view over a temporary subdirectory that does
 * not yet exist. The tests cover path translation, root forms, ownership of the parent, listings,
 * dates, identities and links, plus a table of paths and operations checked against the host state
 * outside the root.
 */
#include <mivra/framework/filesystem/SubdirFilesystem.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <mivra/framework/filesystem/LocalFilesystem.hpp>
#include "framework/filesystem/CurrentDirectoryGuard.hpp"
#include "support/Files.hpp"
#include "support/TempDir.hpp"

namespace Orvane::Framework::Filesystem {
namespace {

namespace fs = std::filesystem;
using Parts = std::vector<std::string>;
using MivraTest::ReadFile;
using MivraTest::WriteFile;

/// A parent that is not a host filesystem: it stores nothing, records the paths it receives,
/// lists two fixed names below any directory and reports its destruction.
class RecordingFilesystem : public VFS {
public:
    // Parent paths in arrival order; MoveFile adds "source -> destination" as a single entry.
    std::vector<std::string> received;
    // Incremented by each enumerator's release callback, so a test can see when the parent's
    // listing was freed.
    int listingsReleased = 0;
    // When set, the destructor writes true through it; tests point it at a local bool to learn
    // whether the view deleted its parent.
    bool* destroyed = nullptr;

    ~RecordingFilesystem() override {
        if (destroyed != nullptr) *destroyed = true;
    }

    std::unique_ptr<Streams::Stream> OpenFile(VFSPath path, const std::string&) override {
        received.push_back(path.ToString());
        return std::make_unique<Streams::Stream>();
    }
    void CreateDirectory(VFSPath path) override { received.push_back(path.ToString()); }
    void DeleteDirectory(VFSPath path) override { received.push_back(path.ToString()); }
    bool RegularFileExists(VFSPath path) override {
        received.push_back(path.ToString());
        return false;
    }
    bool DirectoryExists(VFSPath path) override {
        received.push_back(path.ToString());
        return false;
    }
    void DeleteFile(VFSPath path) override { received.push_back(path.ToString()); }
    VFSPathEnumerator EnumeratePaths(VFSPath directory) override {
        received.push_back(directory.ToString());
        // The names are stored in reverse and popped from the back, so the listing yields "first"
        // then "second". The shared_ptr captured in the callback means copies of the enumerator
        // share one cursor.
        auto remaining = std::make_shared<Parts>(Parts{"second", "first"});
        return VFSPathEnumerator(
            [remaining, directory](VFSPath& out) {
                if (remaining->empty()) return false;
                // Entries come back as parent paths below the listed directory, for example
                // "/r/oot/d/first", and the view must turn them back into its own terms.
                out = directory / remaining->back();
                remaining->pop_back();
                return true;
            },
            [this] { ++listingsReleased; });
    }
    void MoveFile(VFSPath source, VFSPath destination) override {
        received.push_back(source.ToString() + " -> " + destination.ToString());
    }
    std::string VFSPathToSystem(VFSPath path) override { return path.ToString(); }
    VFSPath SystemToVFSPath(const std::string& text) override { return VFSPath(text); }
};

// Takes the enumerator by value and walks it to the end. In the listing test the caller's copy
// shares the same cursor, as the empty copy.MoveNext() afterwards shows.
std::vector<std::string> Walk(VFSPathEnumerator listing) {
    std::vector<std::string> seen;
    for (VFSPath& entry : listing) seen.push_back(entry.ToString());
    return seen;
}

TEST(SubdirFilesystemTest, TranslatesToAndFromTheParent) {
    LocalFilesystem local;
    // Only translations are exercised, so neither "/t" nor "/t/out" needs to exist on the host.
    SubdirFilesystem view(&local, VFSPath("/t/out"), false);

    struct ToRow {
        std::string name;
        VFSPath path;
        std::string parent;
    };
    // Each part is split on slashes, and "." and ".." are resolved inside the view before the root
    // is prefixed, so nothing climbs above "/t/out". For example, "/a/../../b" goes to a, back to
    // the root, stays clamped at the root, then to b, giving "/t/out/b". Relative and empty input
    // also land below the root, and an empty last part keeps a trailing slash.
    const std::vector<ToRow> toParent = {
        {"absolute", VFSPath("/a/b"), "/t/out/a/b"},
        {"root", VFSPath("/"), "/t/out"},
        {"climbing absolute", VFSPath("/a/../../b"), "/t/out/b"},
        {"climbing relative", VFSPath("../x"), "/t/out/x"},
        {"relative empty", VFSPath(""), "/t/out"},
        {"dot parts", VFSPath("./a/./b/."), "/t/out/a/b"},
        {"part holding slashes", VFSPath(Parts{"../..", "etc"}), "/t/out/etc"},
        {"part climbing past its own name", VFSPath(Parts{"a/../../..", "b"}), "/t/out/b"},
        {"part that is a slash", VFSPath(Parts{"/"}), "/t/out"},
        {"empty part stays", VFSPath(Parts{"a", ""}), "/t/out/a/"},
    };
    // With an absolute root, every translation must come out absolute.
    for (const ToRow& row : toParent) {
        SCOPED_TRACE(row.name);
        VFSPath translated = view.ToParent(row.path);
        EXPECT_FALSE(translated.relative);
        EXPECT_EQ(translated.ToString(), row.parent);
    }

    struct FromRow {
        std::string name;
        VFSPath parentPath;
        std::string path;
    };
    // FromParent drops as many leading parts as the root has (two here) without comparing them,
    // and a parent path no longer than the root maps to "/". For example, "/x/y/z" loses x and y
    // to give "/z", and the relative "t/out/a" comes back as the absolute "/a".
    const std::vector<FromRow> fromParent = {
        {"below the root", VFSPath("/t/out/a"), "/a"},
        {"the root", VFSPath("/t/out"), "/"},
        {"shorter than the root", VFSPath("/t"), "/"},
        {"leading parts not compared", VFSPath("/x/y/z"), "/z"},
        {"relative comes back absolute", VFSPath("t/out/a"), "/a"},
    };
    for (const FromRow& row : fromParent) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(view.FromParent(row.parentPath).ToString(), row.path);
    }

    // System conversion goes through the parent: "/a" becomes the host path "/t/out/a", and the
    // host path "/t/out/a/b" comes back as "/a/b".
    EXPECT_EQ(view.VFSPathToSystem(VFSPath("/a")), "/t/out/a");
    EXPECT_EQ(view.SystemToVFSPath("/t/out/a/b"), VFSPath("/a/b"));
}

TEST(SubdirFilesystemTest, AbsoluteRootIsKeptAsGiven) {
    LocalFilesystem local;
    // An absolute root is used exactly as given and is not normalised: "/a" becomes the parts t,
    // .., out, a.
    SubdirFilesystem view(&local, VFSPath("/t/../out"), false);
    EXPECT_EQ(view.ToParent(VFSPath("/a")).parts, (Parts{"t", "..", "out", "a"}));
    EXPECT_EQ(view.VFSPathToSystem(VFSPath("/a")), "/t/../out/a");
}

TEST(SubdirFilesystemTest, RelativeRootOverAnotherParentStaysRelative) {
    RecordingFilesystem recording;
    // Over a parent that is not a LocalFilesystem a relative root stays relative, while the view's
    // own "/a/../b" still collapses to "b" below it.
    SubdirFilesystem view(&recording, VFSPath("out"), false);
    VFSPath translated = view.ToParent(VFSPath("/a/../b"));
    EXPECT_TRUE(translated.relative);
    EXPECT_EQ(translated.ToString(), "out/b");
}

TEST(SubdirFilesystemTest, RelativeRootOverTheHostIsAnchoredOnce) {
    MivraTest::TempDir temporary;
    // Puts back the current directory when the test ends, because the test changes it twice.
    Testing::CurrentDirectoryGuard restore;
    fs::create_directory(temporary / "home");
    fs::current_path(temporary / "home");
    const std::string base = temporary.Path().string();

    LocalFilesystem local;
    SubdirFilesystem inside(&local, VFSPath("out"), false);
    SubdirFilesystem beside(&local, VFSPath("../out"), false);
    EXPECT_EQ(inside.VFSPathToSystem(VFSPath("/a")), base + "/home/out/a");
    EXPECT_EQ(beside.VFSPathToSystem(VFSPath("/a")), base + "/out/a");

    // After moving up one level, "inside" still maps to home/out, so the relative root was
    // resolved against the current directory once, when the view was built, and not at each call.
    fs::current_path(temporary.Path());
    EXPECT_EQ(inside.VFSPathToSystem(VFSPath("/a")), base + "/home/out/a");
}

TEST(SubdirFilesystemTest, DeletesItsParentOnlyWhenItOwnsIt) {
    bool destroyed = false;
    // Raw new because ownership passes to the view, which must delete this object at its closing
    // brace.
    auto* owned = new RecordingFilesystem;
    owned->destroyed = &destroyed;
    { SubdirFilesystem view(owned, VFSPath("/r"), true); }
    EXPECT_TRUE(destroyed);

    destroyed = false;
    RecordingFilesystem kept;
    kept.destroyed = &destroyed;
    { SubdirFilesystem view(&kept, VFSPath("/r"), false); }
    EXPECT_FALSE(destroyed);
    // The parent stays usable after a non-owning view over it is gone.
    kept.CreateDirectory(VFSPath("/still/usable"));
    EXPECT_EQ(kept.received.back(), "/still/usable");
    // Detached so that kept's destructor at the end of the test leaves the flag alone.
    kept.destroyed = nullptr;
}

TEST(SubdirFilesystemTest, ForwardsComposedOperationsWhole) {
    RecordingFilesystem recording;
    SubdirFilesystem view(&recording, VFSPath("/r"), false);
    // The view's own defaults would ask DirectoryExists first and then list; forwarded whole,
    // the parent's default runs on the parent's path.
    view.DeleteDirectoryRecurse(VFSPath("/../d"));
    // A relative path is rooted at the view root like an absolute one, so "f" arrives as "/r/f".
    view.FileExists(VFSPath("f"));
    // Both ends of a move are confined inside the single forwarded call, so "/../b" arrives as
    // "/r/b".
    view.MoveFile(VFSPath("/a"), VFSPath("/../b"));
    EXPECT_EQ(recording.received, (std::vector<std::string>{"/r/d", "/r/f", "/r/a -> /r/b"}));
}

TEST(SubdirFilesystemTest, ChainsListingsAndReleasesTheParentListing) {
    RecordingFilesystem recording;
    // With a two-part root, FromParent must drop two leading parts from each listed entry:
    // "/r/oot/d/first" becomes "/d/first".
    SubdirFilesystem view(&recording, VFSPath("/r/oot"), false);
    {
        VFSPathEnumerator listing = view.EnumeratePaths(VFSPath("/d"));
        EXPECT_EQ(recording.received, std::vector<std::string>{"/r/oot/d"});
        // The copy is taken before walking; once Walk exhausts the original, the copy yields
        // nothing.
        VFSPathEnumerator copy = listing;
        EXPECT_EQ(Walk(listing), (std::vector<std::string>{"/d/first", "/d/second"}));
        EXPECT_FALSE(copy.MoveNext());
        // Running out of entries does not release the parent's listing while a copy is still
        // alive.
        EXPECT_EQ(recording.listingsReleased, 0);
    }
    // Exactly one release once both copies leave the block, not one per copy.
    EXPECT_EQ(recording.listingsReleased, 1);
}

// Each test gets a fresh temporary directory and a view rooted at its "root" subdirectory, which
// exists only once a test creates it. Members initialise in declaration order, so rootPath and
// view are computed after temporary exists.
class SubdirOverHostTest : public ::testing::Test {
protected:
    MivraTest::TempDir temporary;
    LocalFilesystem local;
    fs::path rootPath = temporary / "root";
    SubdirFilesystem view{&local, VFSPath(rootPath.string()), false};
};

TEST_F(SubdirOverHostTest, CreatesAMissingRootWithItsFirstDirectory) {
    // The root is missing, so the test expects the view to create it along with "/x".
    view.CreateDirectory(VFSPath("/x"));
    EXPECT_TRUE(fs::is_directory(rootPath / "x"));
}

TEST_F(SubdirOverHostTest, ListsEntriesInTheViewsTerms) {
    fs::create_directories(rootPath / "d");
    MivraTest::WriteFile(rootPath / "x", "");
    MivraTest::WriteFile(rootPath / "d/y", "");
    std::vector<std::string> top = Walk(view.EnumeratePaths(VFSPath("/")));
    // Host directory order is unspecified, so the top-level names are sorted before comparing.
    std::sort(top.begin(), top.end());
    EXPECT_EQ(top, (std::vector<std::string>{"/d", "/x"}));
    // "/../d" is clamped to "/d", and the listed entries come back in the view's terms.
    EXPECT_EQ(Walk(view.EnumeratePaths(VFSPath("/../d"))), std::vector<std::string>{"/d/y"});
    // Listing a missing directory must throw std::filesystem::filesystem_error from the
    // EnumeratePaths call itself.
    EXPECT_THROW(view.EnumeratePaths(VFSPath("/missing")), fs::filesystem_error);
}

TEST_F(SubdirOverHostTest, MovesScratchFilesIntoPlace) {
    view.CreateDirectory(VFSPath("/__resdir_tmp"));
    {
        // The stream is destroyed at the end of this block, before the file is moved.
        auto out = view.OpenFile(VFSPath("/__resdir_tmp/0"), "wb");
        const uint8_t bytes[] = {'d', 'a', 't', 'a'};
        out->WriteBlock(bytes, sizeof bytes);
    }
    // "/../a" lands at root/a, because a climb past the root is clamped rather than refused.
    view.MoveFile(VFSPath("/__resdir_tmp/0"), VFSPath("/../a"));
    view.DeleteDirectoryRecurse(VFSPath("/__resdir_tmp"));
    EXPECT_EQ(MivraTest::ReadFile(rootPath / "a"), "data");
    EXPECT_FALSE(fs::exists(rootPath / "__resdir_tmp"));
}

TEST_F(SubdirOverHostTest, ForwardsDates) {
    // Creates the root directory, which the fixture leaves missing, before a file is written into
    // it.
    view.CreateDirectory(VFSPath("/"));
    MivraTest::WriteFile(rootPath / "f", "x");
    // Sets the times through a clamped path and reads them through a relative one; both name
    // root/f, and both times must come back unchanged.
    view.SetDate(VFSPath("/../f"), Date::DateTime(1577836800), Date::DateTime(1000000000));
    Date::DateTime write, access;
    view.GetDate(VFSPath("f"), write, access);
    EXPECT_EQ(write.ToEpoch(), 1577836800);
    EXPECT_EQ(access.ToEpoch(), 1000000000);
}

TEST_F(SubdirOverHostTest, IdentityIsTheParentsForTheTranslatedPath) {
    fs::create_directories(rootPath / "d");
    // The view's identity for "/../d" must equal the parent's identity for root/d and differ from
    // the identity of the view root.
    const std::optional<UniqueID> d = view.GetUniqueID(VFSPath("/../d"));
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d, local.GetUniqueID(VFSPath(rootPath.string()) / "d"));
    EXPECT_NE(view.GetUniqueID(VFSPath("/")), d);
}

TEST_F(SubdirOverHostTest, LinksAreStoredInTheParentsTerms) {
    view.CreateDirectory(VFSPath("/target"));
    view.CreateSymlink(VFSPath("/target"), VFSPath("/link"));
    // On disk the link holds the parent's absolute path to the target, while ReadLink maps it back
    // to "/target" in the view's terms.
    EXPECT_EQ(fs::read_symlink(rootPath / "link"), rootPath / "target");
    EXPECT_EQ(view.ReadLink(VFSPath("/link")), VFSPath("/target"));
    EXPECT_TRUE(view.SymlinkExists(VFSPath("link")));
    // For a link to a directory, SymlinkExists, FileExists, SpecialFileExists and DirectoryExists
    // all answer true.
    EXPECT_TRUE(view.FileExists(VFSPath("/link")));
    EXPECT_TRUE(view.SpecialFileExists(VFSPath("/link")));
    EXPECT_TRUE(view.DirectoryExists(VFSPath("/link")));
}

/// A parent that is not a host filesystem by type but hands every path to one unchanged, so a
/// relative root over it stays relative and reaches the host as relative paths.
class ForwardingFilesystem : public VFS {
public:
    std::unique_ptr<Streams::Stream> OpenFile(VFSPath path, const std::string& mode) override {
        return host.OpenFile(path, mode);
    }
    void CreateDirectory(VFSPath path) override { host.CreateDirectory(path); }
    void DeleteDirectory(VFSPath path) override { host.DeleteDirectory(path); }
    bool RegularFileExists(VFSPath path) override { return host.RegularFileExists(path); }
    bool SymlinkExists(VFSPath path) override { return host.SymlinkExists(path); }
    void CreateSymlink(VFSPath target, VFSPath link) override { host.CreateSymlink(target, link); }
    bool DirectoryExists(VFSPath path) override { return host.DirectoryExists(path); }
    void DeleteFile(VFSPath path) override { host.DeleteFile(path); }
    VFSPathEnumerator EnumeratePaths(VFSPath directory) override { return host.EnumeratePaths(directory); }
    void MoveFile(VFSPath source, VFSPath destination) override { host.MoveFile(source, destination); }
    VFSPath ReadLink(VFSPath path) override { return host.ReadLink(path); }
    std::string VFSPathToSystem(VFSPath path) override { return host.VFSPathToSystem(path); }
    VFSPath SystemToVFSPath(const std::string& text) override { return host.SystemToVFSPath(text); }

private:
    // Held by value, so every call reaches a host filesystem while this forwarder itself is a
    // different type.
    LocalFilesystem host;
};

// For four root forms, builds directories and links through a fresh view. Each link must read back
// as its collapsed target, writing through it must land at that target below the root, and only
// home and root may appear in the temporary directory.
TEST(SubdirFilesystemLinks, ResolveBelowTheRootInEveryRootForm) {
    MivraTest::TempDir temporary;
    Testing::CurrentDirectoryGuard restore;
    fs::create_directories(temporary / "home");
    fs::current_path(temporary / "home");
    const fs::path root = temporary / "root";

    LocalFilesystem local;
    ForwardingFilesystem forwarding;
    // A view over the whole temporary directory, so "root" relative to it names the same directory
    // as the other rows.
    SubdirFilesystem top(&local, VFSPath(temporary.Path().string()), false);
    struct Row {
        const char* form;
        std::function<std::unique_ptr<SubdirFilesystem>()> make;
    };
    const std::vector<Row> rows = {
        {"absolute root", [&] { return std::make_unique<SubdirFilesystem>(&local, VFSPath(root.string()), false); }},
        {"relative root over the host", [&] { return std::make_unique<SubdirFilesystem>(&local, VFSPath("../root"), false); }},
        {"relative root over another parent",
         [&] { return std::make_unique<SubdirFilesystem>(&forwarding, VFSPath("../root"), false); }},
        {"relative root over a view", [&] { return std::make_unique<SubdirFilesystem>(&top, VFSPath("root"), false); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.form);
        // Removes the previous row's root, so each row starts without one.
        fs::remove_all(root);
        const auto view = row.make();
        view->CreateDirectory(VFSPath("/d/e"));
        view->CreateDirectory(VFSPath("/t"));
        // Each link as (target given, link); the target's "." and ".." are the view's to resolve.
        const std::vector<std::pair<std::string, std::string>> links = {
            {"/t/deep", "/d/e/link"},
            {"/t/top", "/link"},
            {"/t/./sibling", "/t/link"},
            {"/../../t/up", "/d/e/climb"},
        };
        // "/../../t/up" collapses to "/t/up": the climb is clamped at the view root, so this link
        // also points inside the root.
        for (const auto& [target, link] : links) {
            SCOPED_TRACE(link);
            view->CreateSymlink(VFSPath(target), VFSPath(link));
            // ReadLink returns the target as the view resolved it, with "." and ".." collapsed,
            // not the text that was given.
            EXPECT_EQ(view->ReadLink(VFSPath(link)), VFSPath(target).CollapseRelativeParents());
            {
                // The target file does not exist yet; writing through the link must create it at
                // the target.
                auto out = view->OpenFile(VFSPath(link), "wb");
                const uint8_t bytes[] = {'v', 'i', 'a'};
                out->WriteBlock(bytes, sizeof bytes);
                out->Close();
            }
            const VFSPath landed = VFSPath(target).CollapseRelativeParents();
            // The collapsed target is absolute in the view's terms, so dropping its leading slash
            // makes it relative to the host root.
            EXPECT_EQ(ReadFile(root / landed.ToString().substr(1)), "via");
        }
        EXPECT_EQ(Walk(local.EnumeratePaths(VFSPath(temporary.Path().string()))).size(), 2u)
            << "only home and root may exist beside each other";
    }
}

/// What lies outside the view's root: every entry of the temporary directory except the root
/// subtree, with its kind, content or link target, and modification time.
std::map<std::string, std::string> Outside(const fs::path& top, const fs::path& root) {
    std::map<std::string, std::string> seen;
    for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path& path = it->path();
        // The root is neither recorded nor descended into, so only entries outside it are
        // compared.
        if (path == root) {
            it.disable_recursion_pending();
            continue;
        }
        std::string description;
        // Links are described by their stored target and are not followed, so a link planted
        // outside the root shows up as a change.
        if (it->is_symlink()) description = "link " + fs::read_symlink(path).string();
        else if (it->is_directory()) description = "dir";
        else description = "file " + MivraTest::ReadFile(path);
        // Write times are recorded for everything except links, so a write or SetDate outside the
        // root also shows as a change.
        if (!it->is_symlink()) {
            description += " @" + std::to_string(fs::last_write_time(path).time_since_epoch().count());
        }
        // Keys are relative to the top directory, so snapshots taken before and after compare
        // entry by entry.
        seen[fs::relative(path, top).string()] = description;
    }
    return seen;
}

// For every path in the table, each operation runs on the view with a fresh root and seed file.
// The snapshot of everything outside the root must then match the one taken before, and
// filesystem_error is accepted as a refusal.
TEST_F(SubdirOverHostTest, NoOperationReachesOutsideTheRoot) {
    fs::create_directories(temporary / "victimdir");
    MivraTest::WriteFile(temporary / "victim", "keep");
    MivraTest::WriteFile(temporary / "victimdir/inner", "keep");
    const std::map<std::string, std::string> before = Outside(temporary.Path(), rootPath);
    // A one-character string holding a zero byte; the (pointer, count) constructor keeps it, where
    // a plain literal would stop before it.
    const std::string zero("\0", 1);

    // Each path would name the victim, its directory, or the temporary directory itself if it
    // were not confined; none reaches higher, so a failure cannot harm anything else.
    const std::vector<std::pair<std::string, VFSPath>> hostile = {
        {"absolute climb", VFSPath("/../victim")},
        {"relative climb", VFSPath("../victim")},
        {"climb after a name", VFSPath("/a/../../victimdir/inner")},
        {"climb to the directory", VFSPath("/../victimdir")},
        {"climb to the top", VFSPath("/..")},
        {"host path of the victim", VFSPath((temporary / "victim").string())},
        {"part holding a climb", VFSPath(Parts{"../victim"})},
        {"part holding a rooted climb", VFSPath(Parts{"/../victimdir", "inner"})},
        {"climb cut by a zero byte", VFSPath(Parts{".." + zero, "victim"})},
        {"top cut by a zero byte", VFSPath(Parts{".." + zero})},
        {"victim cut by a zero byte", VFSPath(Parts{"..", ".." + zero + "/victim"})},
    };
    // An existing file inside the root, used as the other end of moves and links.
    const VFSPath seed("/seed");

    struct Operation {
        std::string name;
        std::function<void(const VFSPath&)> run;
    };
    const std::vector<Operation> operations = {
        {"OpenFile", [&](const VFSPath& p) {
             auto stream = view.OpenFile(p, "wb");
             // Writes only when the stream allows it, so an open that returns a stream that cannot
             // be written is not treated as an error.
             if (stream->CanWrite()) stream->WriteByte('x');
         }},
        {"CreateDirectory", [&](const VFSPath& p) { view.CreateDirectory(p / "new"); }},
        {"DeleteFile", [&](const VFSPath& p) { view.DeleteFile(p); }},
        {"DeleteDirectory", [&](const VFSPath& p) { view.DeleteDirectory(p); }},
        {"DeleteDirectoryRecurse", [&](const VFSPath& p) { view.DeleteDirectoryRecurse(p); }},
        {"MoveFile away", [&](const VFSPath& p) { view.MoveFile(p, VFSPath("/moved")); }},
        {"MoveFile onto", [&](const VFSPath& p) { view.MoveFile(seed, p); }},
        {"MoveDirectory away", [&](const VFSPath& p) { view.MoveDirectory(p, VFSPath("/movedDir")); }},
        {"CreateSymlink at", [&](const VFSPath& p) { view.CreateSymlink(seed, p); }},
        {"CreateHardlink at", [&](const VFSPath& p) { view.CreateHardlink(seed, p); }},
        {"CreateHardlink from", [&](const VFSPath& p) { view.CreateHardlink(p, VFSPath("/hard")); }},
        {"SetDate", [&](const VFSPath& p) { view.SetDate(p, Date::DateTime(0), Date::DateTime(0)); }},
        {"EnumeratePaths and delete each", [&](const VFSPath& p) {
             VFSPathEnumerator listing = view.EnumeratePaths(p);
             // Every listed entry is deleted through the view, so a listing that escaped the root
             // would delete files outside it.
             for (VFSPath& entry : listing) view.DeleteFile(entry);
         }},
    };

    for (const auto& [pathName, path] : hostile) {
        for (const Operation& operation : operations) {
            SCOPED_TRACE(operation.name + " on " + pathName);
            // Recreated before each run, because earlier operations may have moved or deleted the
            // root or the seed.
            fs::create_directories(rootPath);
            MivraTest::WriteFile(rootPath / "seed", "seed");
            try {
                operation.run(path);
            } catch (const fs::filesystem_error&) {
                // Refusals are fine; only what happened outside the root matters.
            }
            // ASSERT stops at the first run that changes anything outside the root, so later runs
            // do not start from an altered state.
            ASSERT_EQ(Outside(temporary.Path(), rootPath), before);
        }
    }
}

} // namespace
} // namespace Orvane::Framework::Filesystem
