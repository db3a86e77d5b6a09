/*
 * Checks that ProxyFilesystem passes each VFS operation to the filesystem it wraps, whole and
 * once. LoggingFilesystem records one log line per call and returns answers the caller can
 * recognise. CountingProxy counts calls to the protected BeforeChange hook. A table of
 * ForwardedCall rows runs each operation through a fresh proxy over a fresh logger, then compares
 * the log and the change count. A second test gives the proxy ownership of a SubdirFilesystem over
 * the host filesystem and checks that calls through it land in a temporary directory.
 */
#include <mivra/framework/filesystem/ProxyFilesystem.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <mivra/framework/filesystem/LocalFilesystem.hpp>
#include <mivra/framework/filesystem/SubdirFilesystem.hpp>
#include "support/TempDir.hpp"

namespace Orvane::Framework::Filesystem {
namespace {

/// Overrides every operation, so that a call the proxy answers itself (or composes from other
/// calls) shows as a missing or different line of the log.
class LoggingFilesystem : public VFS {
public:
    // One entry per call received, in call order: the operation, the path and any extra argument,
    // separated by single spaces.
    std::vector<std::string> log;

    // A default-constructed stream is enough for the reading row to see a non-null result; the
    // mode goes into the log, so the rows for "rb", "wb" and "r+b" each expect their own line.
    std::unique_ptr<Streams::Stream> OpenFile(VFSPath path, const std::string& mode) override {
        Log("OpenFile", path, mode);
        return std::make_unique<Streams::Stream>();
    }
    void CreateDirectory(VFSPath path) override { Log("CreateDirectory", path); }
    void DeleteDirectory(VFSPath path) override { Log("DeleteDirectory", path); }
    bool RegularFileExists(VFSPath path) override { return Log("RegularFileExists", path); }
    bool SymlinkExists(VFSPath path) override { return Log("SymlinkExists", path); }
    bool CharacterDeviceExists(VFSPath path) override { return Log("CharacterDeviceExists", path); }
    bool BlockDeviceExists(VFSPath path) override { return Log("BlockDeviceExists", path); }
    bool SocketFileExists(VFSPath path) override { return Log("SocketFileExists", path); }
    bool FIFOFileExists(VFSPath path) override { return Log("FIFOFileExists", path); }
    // FileExists and SpecialFileExists are overridden too, so a proxy that built them from the
    // narrower existence tests would log several lines where the row expects one.
    bool FileExists(VFSPath path) override { return Log("FileExists", path); }
    bool SpecialFileExists(VFSPath path) override { return Log("SpecialFileExists", path); }
    // The second path is logged as the extra text, so the line reads "CreateSymlink /t /l", with
    // the target before the link.
    void CreateSymlink(VFSPath target, VFSPath link) override { Log("CreateSymlink", target, link.ToString()); }
    void CreateHardlink(VFSPath existing, VFSPath newPath) override { Log("CreateHardlink", existing, newPath.ToString()); }
    bool DirectoryExists(VFSPath path) override { return Log("DirectoryExists", path); }
    void DeleteFile(VFSPath path) override { Log("DeleteFile", path); }
    void DeleteDirectoryRecurse(VFSPath path) override { Log("DeleteDirectoryRecurse", path); }
    VFSPathEnumerator EnumeratePaths(VFSPath directory) override {
        Log("EnumeratePaths", directory);
        // The advance callback returns false at once and the release callback does nothing, giving
        // an empty listing; the "list" row only checks the log.
        return VFSPathEnumerator([](VFSPath&) { return false; }, [] {});
    }
    void MoveFile(VFSPath source, VFSPath destination) override { Log("MoveFile", source, destination.ToString()); }
    void MoveDirectory(VFSPath source, VFSPath destination) override { Log("MoveDirectory", source, destination.ToString()); }
    VFSPath ReadLink(VFSPath path) override {
        Log("ReadLink", path);
        return VFSPath("/target");
    }
    std::string VFSPathToSystem(VFSPath path) override {
        Log("VFSPathToSystem", path);
        // The "system:" prefix makes the answer differ from the input, so a proxy that converted
        // the path itself would fail the row expecting "system:/f".
        return "system:" + path.ToString();
    }
    VFSPath SystemToVFSPath(const std::string& text) override {
        // Logged directly rather than through Log, because the input is a host string rather than
        // a VFSPath; the row expects "SystemToVFSPath s".
        log.push_back("SystemToVFSPath " + text);
        return VFSPath("/from");
    }
    // Only the write time is filled, with 42; the "get date" row reads it back through the proxy
    // to see the out-parameter reach the caller.
    void GetDate(VFSPath path, Date::DateTime& lastWrite, Date::DateTime&) override {
        Log("GetDate", path);
        lastWrite = Date::DateTime(int64_t{42});
    }
    void SetDate(VFSPath path, Date::DateTime lastWrite, Date::DateTime) override {
        // Only the write time's epoch value is logged, so the row expects "SetDate /f 5" and the
        // access time 6 goes unchecked.
        Log("SetDate", path, std::to_string(lastWrite.ToEpoch()));
    }
    std::optional<UniqueID> GetUniqueID(VFSPath path) override {
        Log("GetUniqueID", path);
        return UniqueID{7, 9, {}};
    }

private:
    // True, so that a test forwarded to a false default would show.
    bool Log(const char* operation, const VFSPath& path, const std::string& more = "") {
        // The space and extra text are added only when extra text is given, so single-path
        // operations log exactly "Name path".
        log.push_back(std::string(operation) + " " + path.ToString() + (more.empty() ? "" : " " + more));
        return true;
    }
};

// The inherited constructors let it be built like ProxyFilesystem itself, here from a reference to
// the underlying filesystem.
class CountingProxy : public ProxyFilesystem {
public:
    using ProxyFilesystem::ProxyFilesystem;
    int changes = 0;

protected:
    // The test expects the proxy to call this once before each changing operation and never for a
    // query.
    void BeforeChange() override { ++changes; }
};

// One table row: a label for SCOPED_TRACE, the call made on the proxy, the single log line the
// underlying filesystem must record, and whether the call counts as a change.
struct ForwardedCall {
    std::string name;
    std::function<void(VFS&)> call;
    std::string logged;
    bool changes;
};

// Every operation reaches the underlying filesystem once, with its own arguments and its answer
// coming back; composed operations go down whole; exactly the changing ones announce a change.
TEST(ProxyFilesystemTest, ForwardsEveryOperationWhole) {
    // The mode decides whether opening is a change: "wb" and "r+b" are, "rb" is not. SetDate,
    // every query and both path conversions are listed as not changing.
    const std::vector<ForwardedCall> rows = {
        {"open for reading", [](VFS& fs) { EXPECT_NE(fs.OpenFile(VFSPath("/f"), "rb"), nullptr); }, "OpenFile /f rb", false},
        {"open for writing", [](VFS& fs) { fs.OpenFile(VFSPath("/f"), "wb"); }, "OpenFile /f wb", true},
        {"open for update", [](VFS& fs) { fs.OpenFile(VFSPath("/f"), "r+b"); }, "OpenFile /f r+b", true},
        {"create directory", [](VFS& fs) { fs.CreateDirectory(VFSPath("/d")); }, "CreateDirectory /d", true},
        {"delete directory", [](VFS& fs) { fs.DeleteDirectory(VFSPath("/d")); }, "DeleteDirectory /d", true},
        {"regular file", [](VFS& fs) { EXPECT_TRUE(fs.RegularFileExists(VFSPath("/f"))); }, "RegularFileExists /f", false},
        {"symlink", [](VFS& fs) { EXPECT_TRUE(fs.SymlinkExists(VFSPath("/f"))); }, "SymlinkExists /f", false},
        {"character device", [](VFS& fs) { EXPECT_TRUE(fs.CharacterDeviceExists(VFSPath("/f"))); }, "CharacterDeviceExists /f", false},
        {"block device", [](VFS& fs) { EXPECT_TRUE(fs.BlockDeviceExists(VFSPath("/f"))); }, "BlockDeviceExists /f", false},
        {"socket", [](VFS& fs) { EXPECT_TRUE(fs.SocketFileExists(VFSPath("/f"))); }, "SocketFileExists /f", false},
        {"fifo", [](VFS& fs) { EXPECT_TRUE(fs.FIFOFileExists(VFSPath("/f"))); }, "FIFOFileExists /f", false},
        {"file", [](VFS& fs) { EXPECT_TRUE(fs.FileExists(VFSPath("/f"))); }, "FileExists /f", false},
        {"special file", [](VFS& fs) { EXPECT_TRUE(fs.SpecialFileExists(VFSPath("/f"))); }, "SpecialFileExists /f", false},
        {"directory", [](VFS& fs) { EXPECT_TRUE(fs.DirectoryExists(VFSPath("/d"))); }, "DirectoryExists /d", false},
        {"symlink made", [](VFS& fs) { fs.CreateSymlink(VFSPath("/t"), VFSPath("/l")); }, "CreateSymlink /t /l", true},
        {"hard link made", [](VFS& fs) { fs.CreateHardlink(VFSPath("/t"), VFSPath("/l")); }, "CreateHardlink /t /l", true},
        {"delete file", [](VFS& fs) { fs.DeleteFile(VFSPath("/f")); }, "DeleteFile /f", true},
        {"delete tree", [](VFS& fs) { fs.DeleteDirectoryRecurse(VFSPath("/d")); }, "DeleteDirectoryRecurse /d", true},
        {"list", [](VFS& fs) { fs.EnumeratePaths(VFSPath("/d")); }, "EnumeratePaths /d", false},
        {"move file", [](VFS& fs) { fs.MoveFile(VFSPath("/a"), VFSPath("/b")); }, "MoveFile /a /b", true},
        {"move directory", [](VFS& fs) { fs.MoveDirectory(VFSPath("/a"), VFSPath("/b")); }, "MoveDirectory /a /b", true},
        {"read link", [](VFS& fs) { EXPECT_EQ(fs.ReadLink(VFSPath("/l")).ToString(), "/target"); }, "ReadLink /l", false},
        {"to system", [](VFS& fs) { EXPECT_EQ(fs.VFSPathToSystem(VFSPath("/f")), "system:/f"); }, "VFSPathToSystem /f", false},
        {"from system", [](VFS& fs) { EXPECT_EQ(fs.SystemToVFSPath("s").ToString(), "/from"); }, "SystemToVFSPath s", false},
        {"get date",
         [](VFS& fs) {
             Date::DateTime write, access;
             fs.GetDate(VFSPath("/f"), write, access);
             EXPECT_EQ(write.ToEpoch(), 42);
         },
         "GetDate /f", false},
        {"set date", [](VFS& fs) { fs.SetDate(VFSPath("/f"), Date::DateTime(int64_t{5}), Date::DateTime(int64_t{6})); }, "SetDate /f 5", false},
        {"identity", [](VFS& fs) { EXPECT_EQ(fs.GetUniqueID(VFSPath("/f")), (UniqueID{7, 9, {}})); }, "GetUniqueID /f", false},
    };
    // A fresh logger and proxy for each row keep each log and change count to that row's call
    // alone.
    for (const ForwardedCall& row : rows) {
        SCOPED_TRACE(row.name);
        LoggingFilesystem underlying;
        CountingProxy proxy(underlying);
        row.call(proxy);
        // Comparing with a one-element vector fails when nothing is forwarded and also when the
        // call arrives as several underlying calls.
        EXPECT_EQ(underlying.log, std::vector<std::string>{row.logged});
        // Changing rows need exactly one BeforeChange and the others none, so announcing twice, or
        // announcing on a query, fails.
        EXPECT_EQ(proxy.changes, row.changes ? 1 : 0);
    }
}

// The view is handed over by unique_ptr and the local pointer is left empty, so the calls below
// work only if the proxy keeps the view alive.
TEST(ProxyFilesystemTest, OwnedFilesystemLivesAsLongAsTheProxy) {
    MivraTest::TempDir temp;
    // The false argument means the view does not delete LocalFS, as
    // DeletesItsParentOnlyWhenItOwnsIt in the other test file shows.
    auto view = std::make_unique<SubdirFilesystem>(&LocalFS, VFSPath(temp.Path().string()), false);
    ProxyFilesystem proxy(std::move(view));
    proxy.CreateDirectory(VFSPath("/made"));
    EXPECT_TRUE(proxy.DirectoryExists(VFSPath("/made")));
    // "/made" in the view's terms must exist on the host as temp/made, checked directly with
    // std::filesystem.
    EXPECT_TRUE(std::filesystem::is_directory(temp.Path() / "made"));
}

} // namespace
} // namespace Orvane::Framework::Filesystem
