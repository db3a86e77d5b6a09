/*
 * Tests the host-backed LocalFilesystem by driving it with virtual paths below a per-test
 * temporary directory and checking the results on disk with std::filesystem, stat and /proc. The
 * fixture turns relative names into absolute virtual paths, lists directories in sorted text form
 * and counts the process's open descriptors, so tests can show that walks and listings close what
 * they open. Several tests run one operation through both LocalFilesystem and std::filesystem and
 * compare results or error texts through Outcome. The test that changes the current directory
 * restores it with CurrentDirectoryGuard before it returns.
 */
#include <mivra/framework/filesystem/LocalFilesystem.hpp>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/filesystem/CurrentDirectoryGuard.hpp"
#include "support/Files.hpp"
#include "support/TempDir.hpp"

namespace Orvane::Framework::Filesystem {
namespace {

namespace fs = std::filesystem;
using MivraTest::ReadFile;
using MivraTest::WriteFile;

// gtest builds a new fixture for each test, so every test gets its own temporary directory and its
// own LocalFilesystem.
class LocalFilesystemTest : public ::testing::Test {
protected:
    MivraTest::TempDir temporary;
    LocalFilesystem local;

    /// The virtual path of `relative` below the temporary directory.
    VFSPath At(const std::string& relative) const { return VFSPath(temporary.Path().string()) / relative; }

    // Sorts the entry texts so that comparisons do not depend on the order in which the host
    // returns directory entries.
    std::vector<std::string> List(VFSPath directory) {
        std::vector<std::string> seen;
        VFSPathEnumerator listing = local.EnumeratePaths(directory);
        for (VFSPath& entry : listing) seen.push_back(entry.ToString());
        std::sort(seen.begin(), seen.end());
        return seen;
    }

    // Linux only: each entry of /proc/self/fd is one open descriptor. The iterator doing the
    // counting holds one itself, but it does so in every call, so differences between two counts
    // stay exact.
    static size_t OpenDescriptorCount() {
        return static_cast<size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
    }
};

// Each row goes from host text to a VFSPath and back. For example, "/usr//lib/" loses the empty
// parts from the doubled and trailing slashes, giving parts {usr, lib}, and renders as "/usr/lib".
// The empty string is a relative path with no parts.
TEST_F(LocalFilesystemTest, TranslatesBetweenPathsAndHostText) {
    struct Row {
        std::string host;
        bool relative;
        std::vector<std::string> parts;
        std::string renderedBack;
    };
    const std::vector<Row> rows = {
        {"/", false, {}, "/"},
        {"", true, {}, ""},
        {"/usr//lib/", false, {"usr", "lib"}, "/usr/lib"},
        {"usr/lib", true, {"usr", "lib"}, "usr/lib"},
        // No drives on this host: only a leading "/" makes host text absolute.
        {"C:/x", true, {"C:", "x"}, "C:/x"},
        {"q:", true, {"q:"}, "q:"},
        {"/q:/x", false, {"q:", "x"}, "/q:/x"},
        {"/C:", false, {"C:"}, "/C:"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.host);
        VFSPath path = local.SystemToVFSPath(row.host);
        EXPECT_EQ(path.relative, row.relative);
        EXPECT_EQ(path.parts, row.parts);
        EXPECT_EQ(local.VFSPathToSystem(path), row.renderedBack);
    }

    // Every absolute path reaches the host with its leading "/", while the path's own text
    // keeps its drive form.
    struct Rendering {
        // path is the VFSPath constructor's input, text is what ToString must give, and host is
        // what VFSPathToSystem must give.
        std::string path, text, host;
    };
    // For example, VFSPath("C:") prints as "C:/" but reaches the host as "/C:", and "/q:/x" prints
    // without its leading slash.
    const std::vector<Rendering> renderings = {
        {"/q:/x", "q:/x", "/q:/x"},
        {"C:", "C:/", "/C:"},
        {"C:/x", "C:/x", "/C:/x"},
        {"/", "/", "/"},
        {"/a/b", "/a/b", "/a/b"},
        {"a/b", "a/b", "a/b"},
    };
    for (const Rendering& row : renderings) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(VFSPath(row.path).ToString(), row.text);
        EXPECT_EQ(local.VFSPathToSystem(VFSPath(row.path)), row.host);
    }
    // Built from parts and then flagged relative, because the text "C:/x" parses as absolute, as
    // its row above shows. Only a relative path reaches the host without a leading "/".
    VFSPath relativeDrive(std::vector<std::string>{"q:", "x"});
    relativeDrive.relative = true;
    EXPECT_EQ(local.VFSPathToSystem(relativeDrive), "q:/x");
}

// The flags show how the kinds combine. Regular and directory follow links, and symlink does not.
// FileExists holds for everything present except a real directory. SpecialFileExists holds for
// links, FIFOs and devices. A name below a regular file counts as missing for every test and does
// not throw.
TEST_F(LocalFilesystemTest, ExistenceTestsAnswerForOneKindEach) {
    fs::create_directory(temporary / "dir");
    MivraTest::WriteFile(temporary / "file", "x");
    fs::create_symlink(temporary / "file", temporary / "linkToFile");
    fs::create_directory_symlink(temporary / "dir", temporary / "linkToDir");
    fs::create_symlink(temporary / "missing", temporary / "dangling");
    // ASSERT so the rows are not checked against a directory that lacks the FIFO.
    ASSERT_EQ(::mkfifo((temporary / "fifo").c_str(), 0600), 0);

    struct Row {
        std::string name;
        VFSPath path;
        bool regular, directory, symlink, fifo, character, file, special;
    };
    const std::vector<Row> rows = {
        {"regular file", At("file"), true, false, false, false, false, true, false},
        {"directory", At("dir"), false, true, false, false, false, false, false},
        {"link to a file", At("linkToFile"), true, false, true, false, false, true, true},
        {"link to a directory", At("linkToDir"), false, true, true, false, false, true, true},
        {"dangling link", At("dangling"), false, false, true, false, false, true, true},
        {"fifo", At("fifo"), false, false, false, true, false, true, true},
        {"character device", VFSPath("/dev/null"), false, false, false, false, true, true, true},
        {"missing", At("missing"), false, false, false, false, false, false, false},
        {"below a regular file", At("file/x"), false, false, false, false, false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(local.RegularFileExists(row.path), row.regular);
        EXPECT_EQ(local.DirectoryExists(row.path), row.directory);
        EXPECT_EQ(local.SymlinkExists(row.path), row.symlink);
        EXPECT_EQ(local.FIFOFileExists(row.path), row.fifo);
        EXPECT_EQ(local.CharacterDeviceExists(row.path), row.character);
        // No block device or socket is created, so these two must be false for every row.
        EXPECT_FALSE(local.BlockDeviceExists(row.path));
        EXPECT_FALSE(local.SocketFileExists(row.path));
        EXPECT_EQ(local.FileExists(row.path), row.file);
        EXPECT_EQ(local.SpecialFileExists(row.path), row.special);
    }
}

// CreateDirectory makes the missing parents, and a second call on an existing directory is a
// no-op. It throws when a regular file sits at the path or above it, and it throws for the
// current-directory path.
TEST_F(LocalFilesystemTest, CreateDirectoryMakesParentsAndRefusesNonDirectories) {
    local.CreateDirectory(At("a/b/c"));
    EXPECT_TRUE(fs::is_directory(temporary / "a/b/c"));
    EXPECT_NO_THROW(local.CreateDirectory(At("a/b/c")));

    MivraTest::WriteFile(temporary / "file", "x");
    EXPECT_THROW(local.CreateDirectory(At("file")), fs::filesystem_error);
    EXPECT_THROW(local.CreateDirectory(At("file/below")), fs::filesystem_error);
    EXPECT_THROW(local.CreateDirectory(VFSPath::CurrentDirectoryAsRelative()), fs::filesystem_error);
}

// Deleting a missing path is silently allowed for both calls. A non-empty directory makes both
// calls throw. DeleteFile on a directory link removes the link, not its target.
TEST_F(LocalFilesystemTest, DeleteRemovesOneObject) {
    fs::create_directories(temporary / "full/inner");
    fs::create_directory(temporary / "empty");
    fs::create_directory(temporary / "target");
    MivraTest::WriteFile(temporary / "target/kept", "x");
    fs::create_directory_symlink(temporary / "target", temporary / "link");

    EXPECT_NO_THROW(local.DeleteFile(At("missing")));
    EXPECT_NO_THROW(local.DeleteDirectory(At("missing")));
    // Below a regular file is missing too, as the existence tests say.
    MivraTest::WriteFile(temporary / "plain", "x");
    EXPECT_NO_THROW(local.DeleteFile(At("plain/below")));
    EXPECT_NO_THROW(local.DeleteDirectory(At("plain/below/deeper")));
    EXPECT_EQ(ReadFile(temporary / "plain"), "x");
    // These calls must fail without removing anything, as the check on full/inner confirms.
    EXPECT_THROW(local.DeleteDirectory(At("full")), fs::filesystem_error);
    EXPECT_THROW(local.DeleteFile(At("full")), fs::filesystem_error);
    EXPECT_TRUE(fs::exists(temporary / "full/inner"));

    local.DeleteDirectory(At("empty"));
    EXPECT_FALSE(fs::exists(temporary / "empty"));
    local.DeleteFile(At("link"));
    // symlink_status looks at the link itself, so a link left behind would still be seen even if
    // its target were gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(temporary / "link")));
    EXPECT_TRUE(fs::exists(temporary / "target/kept"));
}

// The recursive delete must unlink the three links, including the dangling one, and must not
// descend through them. Equal descriptor counts before and after show the walk closed every
// directory it opened.
TEST_F(LocalFilesystemTest, DeleteDirectoryRecurseKeepsWhatLinksPointTo) {
    fs::create_directories(temporary / "tree/sub/deeper");
    MivraTest::WriteFile(temporary / "tree/a", "a");
    MivraTest::WriteFile(temporary / "tree/sub/deeper/b", "b");
    fs::create_directory(temporary / "elsewhere");
    MivraTest::WriteFile(temporary / "elsewhere/keep", "keep");
    fs::create_directory_symlink(temporary / "elsewhere", temporary / "tree/sub/linkToDir");
    fs::create_symlink(temporary / "elsewhere/keep", temporary / "tree/linkToFile");
    fs::create_symlink(temporary / "nowhere", temporary / "tree/dangling");
    size_t descriptorsBefore = OpenDescriptorCount();

    local.DeleteDirectoryRecurse(At("tree"));

    // Checked with symlink_status so that any leftover entry named tree counts, whatever its kind.
    EXPECT_FALSE(fs::exists(fs::symlink_status(temporary / "tree")));
    EXPECT_EQ(MivraTest::ReadFile(temporary / "elsewhere/keep"), "keep");
    EXPECT_EQ(OpenDescriptorCount(), descriptorsBefore);
}

// Given a link to a directory, the recursive delete removes only the link, and the target's
// contents survive.
TEST_F(LocalFilesystemTest, DeleteDirectoryRecurseOfALinkRemovesTheLinkAlone) {
    fs::create_directory(temporary / "target");
    MivraTest::WriteFile(temporary / "target/keep", "keep");
    fs::create_directory_symlink(temporary / "target", temporary / "link");

    local.DeleteDirectoryRecurse(At("link"));

    EXPECT_FALSE(fs::exists(fs::symlink_status(temporary / "link")));
    EXPECT_EQ(MivraTest::ReadFile(temporary / "target/keep"), "keep");
}

// A missing path, a path below a missing one and a regular file are all no-ops, and the file keeps
// its content.
TEST_F(LocalFilesystemTest, DeleteDirectoryRecurseIgnoresMissingPathsAndFiles) {
    MivraTest::WriteFile(temporary / "file", "x");
    EXPECT_NO_THROW(local.DeleteDirectoryRecurse(At("missing")));
    EXPECT_NO_THROW(local.DeleteDirectoryRecurse(At("missing/deeper")));
    EXPECT_NO_THROW(local.DeleteDirectoryRecurse(At("file")));
    EXPECT_EQ(MivraTest::ReadFile(temporary / "file"), "x");
}

// MoveFile replaces an existing destination. MoveDirectory carries the whole tree. A missing
// source makes both throw.
TEST_F(LocalFilesystemTest, MoveRenamesInOneStep) {
    MivraTest::WriteFile(temporary / "source", "new");
    MivraTest::WriteFile(temporary / "destination", "old");
    local.MoveFile(At("source"), At("destination"));
    EXPECT_FALSE(fs::exists(temporary / "source"));
    EXPECT_EQ(MivraTest::ReadFile(temporary / "destination"), "new");

    fs::create_directories(temporary / "tree/sub");
    MivraTest::WriteFile(temporary / "tree/sub/f", "f");
    local.MoveDirectory(At("tree"), At("moved"));
    EXPECT_FALSE(fs::exists(temporary / "tree"));
    EXPECT_EQ(MivraTest::ReadFile(temporary / "moved/sub/f"), "f");

    EXPECT_THROW(local.MoveFile(At("missing"), At("x")), fs::filesystem_error);
    EXPECT_THROW(local.MoveDirectory(At("missing"), At("x")), fs::filesystem_error);
}

/// "true", "false", or the filesystem_error's text and code.
std::string Outcome(const std::function<bool()>& query) {
    // Turns an answer or an error into one string, so a single EXPECT_EQ compares both. Failures
    // must match in message text, error category and code value.
    try {
        return query() ? "true" : "false";
    } catch (const fs::filesystem_error& e) {
        return std::string(e.what()) + " [" + e.code().category().name() + " " + std::to_string(e.code().value()) + "]";
    }
}

// std::filesystem::status reports a missing entry or a non-directory prefix as not_found, which
// reads as false, and throws for other errors. Here the self-link "loop", the path below it and
// the 300-character name produce those errors. Each of the 7 kinds is run on each of the 12 paths.
TEST_F(LocalFilesystemTest, KindTestsAnswerAndFailAsTheStandardLibrary) {
    // The tests query the host directly; each must agree with std::filesystem's status
    // queries, answers and errors alike.
    fs::create_directory(temporary / "dir");
    WriteFile(temporary / "file", "x");
    ASSERT_EQ(::mkfifo((temporary / "fifo").c_str(), 0600), 0);
    // Link targets are relative, so they resolve against the temporary directory. "loop" points at
    // itself.
    fs::create_symlink("file", temporary / "to-file");
    fs::create_symlink("dir", temporary / "to-dir");
    fs::create_symlink("nowhere", temporary / "dangling");
    fs::create_symlink("loop", temporary / "loop");
    const std::vector<std::string> paths = {
        (temporary / "dir").string(),       (temporary / "file").string(),     (temporary / "fifo").string(),
        (temporary / "to-file").string(),   (temporary / "to-dir").string(),   (temporary / "dangling").string(),
        (temporary / "loop").string(),      (temporary / "loop/x").string(),   (temporary / "missing").string(),
        (temporary / "file/below").string(), (temporary / std::string(300, 'n')).string(), "/dev/null",
    };
    struct Kind {
        std::string name;
        std::function<bool(VFSPath)> ours;
        std::function<bool(const fs::path&)> standard;
    };
    const std::vector<Kind> kinds = {
        {"regular", [&](VFSPath p) { return local.RegularFileExists(p); }, [](const fs::path& p) { return fs::is_regular_file(fs::status(p)); }},
        {"directory", [&](VFSPath p) { return local.DirectoryExists(p); }, [](const fs::path& p) { return fs::is_directory(fs::status(p)); }},
        {"symlink", [&](VFSPath p) { return local.SymlinkExists(p); }, [](const fs::path& p) { return fs::is_symlink(fs::symlink_status(p)); }},
        {"character", [&](VFSPath p) { return local.CharacterDeviceExists(p); }, [](const fs::path& p) { return fs::is_character_file(fs::status(p)); }},
        {"block", [&](VFSPath p) { return local.BlockDeviceExists(p); }, [](const fs::path& p) { return fs::is_block_file(fs::status(p)); }},
        {"socket", [&](VFSPath p) { return local.SocketFileExists(p); }, [](const fs::path& p) { return fs::is_socket(fs::status(p)); }},
        {"fifo", [&](VFSPath p) { return local.FIFOFileExists(p); }, [](const fs::path& p) { return fs::is_fifo(fs::status(p)); }},
    };
    int errors = 0;
    for (const std::string& path : paths) {
        for (const Kind& kind : kinds) {
            // The name is cut to 40 characters so that the 300-character entry does not flood the
            // trace.
            SCOPED_TRACE(kind.name + " " + fs::path(path).filename().string().substr(0, 40));
            const std::string expected = Outcome([&] { return kind.standard(fs::path(path)); });
            EXPECT_EQ(Outcome([&] { return kind.ours(VFSPath(path)); }), expected);
            // Counts the expected outcomes that are errors; the bool adds as 0 or 1.
            errors += expected != "true" && expected != "false";
        }
    }
    // Fails if no path produced an error, since the table would then compare only true and false
    // answers.
    EXPECT_GT(errors, 0);  // the table reaches the error cases too
}

// The cases cover a missing source, a missing destination parent, a destination below a file, a
// directory moved into itself and a directory moved over a file. Both LocalFilesystem moves must
// fail with std::filesystem::rename's exact error.
TEST_F(LocalFilesystemTest, FailedMovesReportAsTheStandardLibrary) {
    WriteFile(temporary / "file", "x");
    fs::create_directory(temporary / "dir");
    const std::vector<std::pair<std::string, std::string>> moves = {
        {"missing", "x"}, {"file", "nodir/x"}, {"file", "file/x"}, {"dir", "dir/inside"}, {"dir", "file"},
    };
    for (const auto& [from, to] : moves) {
        SCOPED_TRACE(from + " -> " + to);
        const fs::path source = temporary / from;
        const fs::path destination = temporary / to;
        const std::string expected = Outcome([&] { fs::rename(source, destination); return true; });
        // fs::rename must fail. Otherwise it would have moved something, and later rows would run
        // on a changed tree.
        ASSERT_NE(expected, "true");
        EXPECT_EQ(Outcome([&] { local.MoveFile(VFSPath(source.string()), VFSPath(destination.string())); return true; }), expected);
        EXPECT_EQ(Outcome([&] { local.MoveDirectory(VFSPath(source.string()), VFSPath(destination.string())); return true; }), expected);
    }
    // Every attempt that took file as its source failed, so its content is untouched.
    EXPECT_EQ(ReadFile(temporary / "file"), "x");
}

TEST_F(LocalFilesystemTest, EnumeratesAbsoluteAndRelativeDirectories) {
    fs::create_directories(temporary / "d/sub");
    MivraTest::WriteFile(temporary / "d/x", "");
    MivraTest::WriteFile(temporary / "d/y", "");
    fs::create_directory(temporary / "empty");

    std::string base = temporary.Path().string();
    // An absolute listing yields absolute entries below the listed directory.
    EXPECT_EQ(List(At("d")), (std::vector<std::string>{base + "/d/sub", base + "/d/x", base + "/d/y"}));
    EXPECT_TRUE(List(At("empty")).empty());

    // Restores the process's directory when the test body ends, so later tests do not run inside
    // this test's temporary directory.
    Testing::CurrentDirectoryGuard restore;
    fs::current_path(temporary.Path());
    // With the current directory switched, a relative listing yields relative entries.
    EXPECT_EQ(List(VFSPath("d")), (std::vector<std::string>{"d/sub", "d/x", "d/y"}));
    VFSPathEnumerator relative = local.EnumeratePaths(VFSPath("d"));
    ASSERT_TRUE(relative.MoveNext());
    // Checks the current field's flag directly, not only its rendered text.
    EXPECT_TRUE(relative.current.relative);
}

// Errors surface at EnumeratePaths itself, not at the first MoveNext.
TEST_F(LocalFilesystemTest, EnumerateFailsAtTheCallAndClosesTheListing) {
    MivraTest::WriteFile(temporary / "file", "");
    EXPECT_THROW(local.EnumeratePaths(At("missing")), fs::filesystem_error);
    EXPECT_THROW(local.EnumeratePaths(At("file")), fs::filesystem_error);

    size_t before = OpenDescriptorCount();
    {
        VFSPathEnumerator listing = local.EnumeratePaths(VFSPath(temporary.Path().string()));
        // An open listing holds exactly one descriptor.
        EXPECT_EQ(OpenDescriptorCount(), before + 1);
        // A copy and an advanced original must together leave no descriptor open once both go out
        // of scope.
        VFSPathEnumerator copy = listing;
        listing.MoveNext();
    }
    EXPECT_EQ(OpenDescriptorCount(), before);
}

TEST_F(LocalFilesystemTest, LinksStoreTheirTargetAsWritten) {
    fs::create_directory(temporary / "dir");
    MivraTest::WriteFile(temporary / "file", "content");

    // The target "../x" is stored as written, not resolved, and reads back relative with parts
    // "..", "x".
    local.CreateSymlink(VFSPath("../x"), At("dir/relative"));
    VFSPath read = local.ReadLink(At("dir/relative"));
    EXPECT_TRUE(read.relative);
    EXPECT_EQ(read.parts, (std::vector<std::string>{"..", "x"}));

    local.CreateSymlink(At("dir"), At("toDir"));
    EXPECT_EQ(local.ReadLink(At("toDir")), At("dir"));
    EXPECT_TRUE(local.DirectoryExists(At("toDir")));

    // A dangling link may be created. Creating a link where a name already exists, or below a
    // missing directory, throws, and ReadLink of a non-link throws.
    local.CreateSymlink(At("missing"), At("dangling"));
    EXPECT_TRUE(local.SymlinkExists(At("dangling")));
    EXPECT_THROW(local.CreateSymlink(At("file"), At("dangling")), fs::filesystem_error);
    EXPECT_THROW(local.CreateSymlink(At("file"), At("missing/link")), fs::filesystem_error);
    EXPECT_THROW(local.ReadLink(At("file")), fs::filesystem_error);

    local.CreateHardlink(At("file"), At("hard"));
    EXPECT_EQ(MivraTest::ReadFile(temporary / "hard"), "content");
    // A second name for the same inode raises the link count from 1 to 2.
    EXPECT_EQ(fs::hard_link_count(temporary / "file"), 2u);
    EXPECT_THROW(local.CreateHardlink(At("missing"), At("hard2")), fs::filesystem_error);
}

TEST_F(LocalFilesystemTest, OpenFileHandsOverAStream) {
    {
        // The stream's scope ends before the read, so the written bytes are on disk when they are
        // checked.
        auto out = local.OpenFile(At("f"), "wb");
        ASSERT_TRUE(out->CanWrite());
        // The zero in the middle shows that the bytes are written as a block and not cut as a C
        // string.
        const uint8_t bytes[] = {'a', 0, 'b'};
        out->WriteBlock(bytes, sizeof bytes);
    }
    EXPECT_EQ(MivraTest::ReadFile(temporary / "f"), std::string("a\0b", 3));

    // A host open failure comes back as a stream that can neither read nor write, not as an
    // exception or a null pointer.
    auto missing = local.OpenFile(At("missing/f"), "rb");
    ASSERT_NE(missing, nullptr);
    EXPECT_FALSE(missing->CanRead());
    EXPECT_FALSE(missing->CanWrite());
}

TEST_F(LocalFilesystemTest, DatesRoundTripInWholeEpochSeconds) {
    MivraTest::WriteFile(temporary / "f", "x");
    // The last argument false marks the date as not local. 2020-01-01 00:00:00 UTC is 1577836800
    // epoch seconds, which the stat check confirms.
    const Date::DateTime lastWrite(2020, 1, 1, 0, 0, 0, false);
    const Date::DateTime lastAccess(1000000000);
    local.SetDate(At("f"), lastWrite, lastAccess);

    struct stat status {};
    // Reads the host's record directly, so SetDate is checked independently of GetDate.
    ASSERT_EQ(::stat((temporary / "f").c_str(), &status), 0);
    EXPECT_EQ(status.st_mtim.tv_sec, 1577836800);
    EXPECT_EQ(status.st_atim.tv_sec, 1000000000);

    Date::DateTime readWrite, readAccess;
    // GetDate returns non-local dates, and both round-trip exactly at whole-second precision.
    local.GetDate(At("f"), readWrite, readAccess);
    EXPECT_EQ(readWrite.ToString(), "2020/01/01 00:00:00");
    EXPECT_FALSE(readWrite.IsLocal());
    EXPECT_EQ(readAccess.ToEpoch(), 1000000000);
    EXPECT_FALSE(readAccess.IsLocal());
}

// GetDate on a missing path leaves both outputs as they were, including the local flag. SetDate
// does not throw and does not create the file.
TEST_F(LocalFilesystemTest, DatesOfMissingPathsFailSilently) {
    Date::DateTime write(2024, 3, 5, 7, 8, 9, true);
    Date::DateTime access(123456789);
    local.GetDate(At("missing"), write, access);
    EXPECT_EQ(write.ToString(), "2024/03/05 07:08:09");
    EXPECT_TRUE(write.IsLocal());
    EXPECT_EQ(access.ToEpoch(), 123456789);
    EXPECT_NO_THROW(local.SetDate(At("missing"), Date::DateTime(0), Date::DateTime(0)));
    EXPECT_FALSE(fs::exists(temporary / "missing"));
}

// The host node, whatever path or link reaches it: what a walker needs to notice a loop.
TEST_F(LocalFilesystemTest, IdentityIsTheHostNode) {
    // The link d/e/up resolves to d, so the walk can meet d again through it.
    fs::create_directories(temporary.Path() / "d" / "e");
    fs::create_symlink("..", temporary.Path() / "d" / "e" / "up");
    const std::optional<UniqueID> d = local.GetUniqueID(At("d"));
    ASSERT_TRUE(d.has_value());
    // A host node's identity leaves its path member empty.
    EXPECT_TRUE(d->path.empty());
    EXPECT_EQ(local.GetUniqueID(At("d/e/up")), d);
    EXPECT_EQ(local.GetUniqueID(At("d/e/..")), d);
    EXPECT_NE(local.GetUniqueID(At("d/e")), d);
    // A missing path has no identity and returns nullopt rather than throwing, while a zero byte
    // in the text throws.
    EXPECT_EQ(local.GetUniqueID(At("missing")), std::nullopt);
    EXPECT_THROW(local.GetUniqueID(At(std::string("d\0x", 4))), fs::filesystem_error);
}

TEST_F(LocalFilesystemTest, RefusesHostTextHoldingAZeroByte) {
    // Cut at the zero byte, each of these paths would name the temporary directory's parent
    // or a sentinel beside the work area; none may reach the host.
    fs::create_directory(temporary / "work");
    MivraTest::WriteFile(temporary / "sentinel", "keep");
    // The length argument is needed: built from "\0" alone, the string would be empty.
    const std::string zero("\0", 1);
    // Cut at the zero, this path would end in "work/..".
    const VFSPath toParent = At("work/.." + zero + "x");
    const VFSPath toSentinel = At("sentinel" + zero + "x");
    const VFSPath good = At("work/good");

    struct Row {
        std::string name;
        std::function<void()> operation;
    };
    const std::vector<Row> rows = {
        {"OpenFile", [&] { local.OpenFile(toSentinel, "wb"); }},
        {"CreateDirectory", [&] { local.CreateDirectory(At("work/x" + zero + "/y")); }},
        {"DeleteDirectory", [&] { local.DeleteDirectory(At("work" + zero + "x")); }},
        {"DeleteFile", [&] { local.DeleteFile(toSentinel); }},
        {"RegularFileExists", [&] { local.RegularFileExists(toSentinel); }},
        {"SymlinkExists", [&] { local.SymlinkExists(toSentinel); }},
        {"CharacterDeviceExists", [&] { local.CharacterDeviceExists(toSentinel); }},
        {"BlockDeviceExists", [&] { local.BlockDeviceExists(toSentinel); }},
        {"SocketFileExists", [&] { local.SocketFileExists(toSentinel); }},
        {"FIFOFileExists", [&] { local.FIFOFileExists(toSentinel); }},
        {"DirectoryExists", [&] { local.DirectoryExists(toParent); }},
        {"FileExists", [&] { local.FileExists(toSentinel); }},
        {"CreateSymlink link", [&] { local.CreateSymlink(good, At("work/l" + zero + "x")); }},
        {"CreateSymlink target", [&] { local.CreateSymlink(toSentinel, good); }},
        {"CreateHardlink", [&] { local.CreateHardlink(toSentinel, good); }},
        {"DeleteDirectoryRecurse", [&] { local.DeleteDirectoryRecurse(toParent); }},
        {"EnumeratePaths", [&] { local.EnumeratePaths(toParent); }},
        {"MoveFile source", [&] { local.MoveFile(toSentinel, good); }},
        {"MoveFile destination", [&] { local.MoveFile(good, toSentinel); }},
        {"MoveDirectory", [&] { local.MoveDirectory(toParent, good); }},
        {"ReadLink", [&] { local.ReadLink(toSentinel); }},
        {"GetDate", [&] {
             Date::DateTime write, access;
             local.GetDate(toSentinel, write, access);
         }},
        {"SetDate", [&] { local.SetDate(toParent, Date::DateTime(0), Date::DateTime(0)); }},
    };
    // Each row runs with a freshly written work/good, so damage from the previous row cannot mask
    // this one.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MivraTest::WriteFile(temporary / "work/good", "good");
        try {
            row.operation();
            // Reached only if the operation returned without throwing.
            ADD_FAILURE() << "a host text with a zero byte was accepted";
        } catch (const fs::filesystem_error& error) {
            // The error must be invalid_argument, compared through std::errc's portable condition.
            EXPECT_EQ(error.code(), std::errc::invalid_argument);
        }
        EXPECT_EQ(MivraTest::ReadFile(temporary / "sentinel"), "keep");
        EXPECT_EQ(MivraTest::ReadFile(temporary / "work/good"), "good");
        EXPECT_TRUE(fs::is_directory(temporary / "work"));
        struct stat top {};
        ASSERT_EQ(::stat(temporary.Path().c_str(), &top), 0);
        // Catches the SetDate row: on the cut path it would set the temporary directory's date to
        // epoch 0.
        EXPECT_NE(top.st_mtim.tv_sec, 0) << "the date of the cut path was changed";
        // Neither a directory nor a link may appear at the name before its zero byte.
        EXPECT_FALSE(fs::exists(fs::symlink_status(temporary / "work/x")));
        EXPECT_FALSE(fs::exists(fs::symlink_status(temporary / "work/l")));
    }
}

} // namespace
} // namespace Orvane::Framework::Filesystem
