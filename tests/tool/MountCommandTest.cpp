// The mivraarchivemount command, mounted for real through FUSE inside a temporary folder.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "support/ArchiveBuilder.hpp"
#include "support/Files.hpp"
#include "support/FuseMount.hpp"
#include "support/RunProcess.hpp"
#include "support/TempDir.hpp"

// The process environment, passed unchanged to posix_spawn so the foreground server runs with the
// same environment as the test.
extern char** environ;

using namespace MivraTest;
namespace fs = std::filesystem;

namespace {

// Paths of the mount, create and extract tools, taken from compile-time definitions.
const fs::path MountTool = MIVRA_MOUNT_TOOL;
const fs::path CreateTool = MIVRA_CREATE_TOOL;
const fs::path ExtractTool = MIVRA_EXTRACT_TOOL;

/// Bytes that differ at every offset and between files, so a read from the wrong place shows.
std::string Pattern(size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    // The seed is first multiplied out, so neighbouring seeds start far apart: seed 0 gives state
    // 1, seed 1 gives 2654435762.
    uint32_t state = seed * 2654435761u + 1;
    for (auto& byte : bytes) {
        // A linear congruential step. Unsigned arithmetic wraps modulo 2^32, and the step relies
        // on that.
        state = state * 1664525u + 1013904223u;
        // Only the top eight bits become the byte, because the low bits of a power-of-two-modulus
        // generator repeat with short periods.
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

/// A temporary folder with a mount point "mnt" that is never left mounted.
class MountCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // An empty reason means FUSE can be used. Otherwise every test of the fixture is skipped
        // before anything is created or mounted.
        const std::string reason = FuseUnavailableReason();
        if (!reason.empty()) GTEST_SKIP() << reason;
        // The mount point must exist before the tool runs, and it starts empty.
        fs::create_directory(mountpoint);
    }

    // The temporary folder is the working directory, so archive and mount point names are relative
    // to it.
    ProcessResult Run(const std::vector<std::string>& args) { return RunProcess(MountTool, args, dir.Path()); }

    /// Mounts `archive` (relative to the folder) in the background; the mount is ready when
    /// the command returns.
    void Mount(const std::string& archive) {
        // The command must return status 0 and print nothing. The mount point is checked at once,
        // with no polling, because the mount is ready on return.
        const auto result = Run({archive, "mnt"});
        // A failed ASSERT here returns only from this helper, and the calling test then goes on
        // and fails at its own later checks.
        ASSERT_EQ(result.status, 0) << result.err;
        ASSERT_EQ(result.out, "");
        ASSERT_TRUE(IsMountPoint(mountpoint));
    }

    /// Packs `source` below the folder with the create tool into "tree.mivm".
    void Pack(const std::string& source) {
        // Packing src below the folder yields tree.mivm, which every caller then mounts or
        // extracts by that name.
        const auto result = RunProcess(CreateTool, {source, "tree.mivm", "tree", "1.0.0.0-beta"}, dir.Path());
        ASSERT_EQ(result.status, 0) << result.err;
    }

    // Members are built in this order and destroyed in reverse. The guard goes first, so whatever
    // it does to mnt happens while the folder still exists.
    TempDir dir;
    fs::path mountpoint = dir / "mnt";
    MountGuard guard{mountpoint};
};

} // namespace

TEST_F(MountCommand, MountedTreeIsTheExtractedTreeWithReadOnlyAttributes) {
    // Sizes around pages and the kernel's read sizes, an empty file, an empty directory,
    // nesting, and names that need no escaping but are not plain.
    const std::vector<std::pair<std::string, size_t>> files = {
        {"empty", 0},         {"one", 1},           {"page", 4096},           {"page and one", 4097},
        {"d/e/f/deep", 777},  {"d/large", 1 << 20}, {"d/odd", (1 << 20) + 3}, {"d/ünï", 131073},
    };
    // Each file is seeded with its index, so files of different index carry different patterns and
    // a read from the wrong file shows.
    for (size_t i = 0; i < files.size(); ++i) WriteFile(dir / "src" / files[i].first, Pattern(files[i].second, i));
    // An empty directory, which only a directory entry in the tree can carry because it holds no
    // file.
    fs::create_directories(dir / "src/d/hollow");
    Pack("src");
    // The extractor's output is the reference that the mounted tree is compared against.
    const auto extracted = RunProcess(ExtractTool, {"tree.mivm", "out"}, dir.Path());
    ASSERT_EQ(extracted.status, 0) << extracted.err;
    Mount("tree.mivm");

    // Names, kinds and contents of the mounted tree must equal those of the extracted tree.
    EXPECT_EQ(Snapshot(mountpoint), Snapshot(dir / "out"));

    // The archive's own timestamp, which every mounted entry must report as its modification time,
    // down to nanoseconds.
    struct stat archive {};
    ASSERT_EQ(stat((dir / "tree.mivm").c_str(), &archive), 0);
    std::map<std::string, ino_t> inodes;
    for (const auto& entry : fs::recursive_directory_iterator(mountpoint)) {
        SCOPED_TRACE(entry.path().string());
        struct stat node {};
        ASSERT_EQ(lstat(entry.path().c_str(), &node), 0);
        const bool directory = S_ISDIR(node.st_mode);
        // Only permission bits are compared: r-x for directories, r-- for files, for owner, group
        // and others alike, with no write bit anywhere.
        EXPECT_EQ(node.st_mode & 07777, directory ? 0555u : 0444u);
        // lstat is used, so a symbolic link or any other kind of node would fail here.
        EXPECT_TRUE(directory || S_ISREG(node.st_mode));
        EXPECT_EQ(node.st_uid, getuid());
        EXPECT_EQ(node.st_gid, getgid());
        EXPECT_EQ(node.st_mtim.tv_sec, archive.st_mtim.tv_sec);
        EXPECT_EQ(node.st_mtim.tv_nsec, archive.st_mtim.tv_nsec);
        if (!directory) {
            // Each file's reported size must match the size of its extracted counterpart at the
            // same relative path.
            EXPECT_EQ(static_cast<uintmax_t>(node.st_size), fs::file_size(dir / "out" / entry.path().lexically_relative(mountpoint)));
        }
        // emplace returns false for a path already seen, so the walk must yield each path once.
        EXPECT_TRUE(inodes.emplace(entry.path().string(), node.st_ino).second);
    }
    // Inode numbers are distinct and stable.
    std::set<ino_t> distinct;
    for (const auto& [path, inode] : inodes) {
        distinct.insert(inode);
        struct stat again {};
        // A second stat must return the same inode number the walk saw.
        ASSERT_EQ(stat(path.c_str(), &again), 0);
        EXPECT_EQ(again.st_ino, inode) << path;
    }
    // Equal counts mean no two paths share an inode number.
    EXPECT_EQ(distinct.size(), inodes.size());

    struct statvfs status {};
    ASSERT_EQ(statvfs(mountpoint.c_str(), &status), 0);
    // The file system reports itself read-only, claims at least the archive's size in blocks, and
    // offers no free space to users.
    EXPECT_TRUE(status.f_flag & ST_RDONLY);
    EXPECT_EQ(status.f_files, inodes.size() + 1);  // the root too
    EXPECT_GE(status.f_blocks * status.f_frsize, static_cast<uint64_t>(archive.st_size));
    EXPECT_EQ(status.f_bavail, 0u);
}

TEST_F(MountCommand, ServesWhatExtractionLeavesWhenEntriesReplaceEachOther) {
    // Strings: 0 name, 1 a, 2 d, 3 b, 4 c. The root holds a twice (the second replaces the
    // first) and d twice (the second adds c beside b).
    WriteFile(dir / "replace.mivm",
              Image({StringsSection({"name", "a", "d", "b", "c"}), NameSection(0), ResourceSection(std::string("old")),
                     ResourceSection(std::string("new")), ResourceSection(std::string("bee")), ResourceSection(std::string("sea")),
                     TreeSection(DirectoryEntry({{1, FileEntry(0)},
                                                 {2, DirectoryEntry({{3, FileEntry(2)}})},
                                                 {1, FileEntry(1)},
                                                 {2, DirectoryEntry({{4, FileEntry(3)}})}}))}));
    // Extraction decides the expected tree. The mount must match it, and in it a holds new, from
    // the later entry for a.
    const auto extracted = RunProcess(ExtractTool, {"replace.mivm", "out"}, dir.Path());
    ASSERT_EQ(extracted.status, 0) << extracted.err;
    Mount("replace.mivm");
    const auto mounted = Snapshot(mountpoint);
    EXPECT_EQ(mounted, Snapshot(dir / "out"));
    EXPECT_EQ(mounted.at("a"), "new");
}

TEST_F(MountCommand, ConcurrentReadersGetTheRightBytes) {
    constexpr size_t FileCount = 6;
    std::vector<std::string> contents;
    for (size_t i = 0; i < FileCount; ++i) {
        // Lengths are 300000 plus multiples of 7919, so all six differ. Seeds are 100 to 105.
        contents.push_back(Pattern(300000 + i * 7919, static_cast<uint32_t>(100 + i)));
        WriteFile(dir / "src" / ("f" + std::to_string(i)), contents.back());
    }
    Pack("src");
    Mount("tree.mivm");

    // Each thread reads every file in its own order, in pieces of its own size, at offsets
    // that wander, so requests of all threads interleave in the server.
    std::atomic<int> mismatches{0};
    std::vector<std::thread> readers;
    // Eight reader threads share the one mount.
    for (size_t t = 0; t < 8; ++t) {
        readers.emplace_back([&, t] {
            for (size_t k = 0; k < FileCount; ++k) {
                // Thread t starts at file t mod 6, so the orders rotate. Thread 2 reads f2, f3,
                // f4, f5, f0 and f1.
                const size_t file = (k + t) % FileCount;
                const int handle = open((mountpoint / ("f" + std::to_string(file))).c_str(), O_RDONLY);
                // A failed open counts as a mismatch, and the thread moves on to the next file.
                if (handle < 0) {
                    ++mismatches;
                    continue;
                }
                const std::string& expected = contents[file];
                // Piece sizes run from 1000 bytes for thread 0 to 29693 for thread 7.
                const size_t piece = 1000 + t * 4099;
                std::string buffer(piece, '\0');
                // Forty reads per file. Each next offset is the previous one times 31 plus 17,
                // modulo the size, so thread 0 reads at 0, 17, 544 and so on, always inside the
                // file.
                for (size_t offset = (t * 12345) % expected.size(), n = 0; n < 40; ++n, offset = (offset * 31 + 17) % expected.size()) {
                    const ssize_t got = pread(handle, buffer.data(), piece, static_cast<off_t>(offset));
                    // Near the end the read is short: want is what remains after offset, capped at
                    // piece.
                    const size_t want = std::min(piece, expected.size() - offset);
                    // Both the count and the bytes must match. Only the first want bytes are
                    // compared, so stale data past a short read is ignored.
                    if (got != static_cast<ssize_t>(want) || buffer.compare(0, want, expected, offset, want) != 0) ++mismatches;
                }
                close(handle);
            }
        });
    }
    // Threads are joined before the shared counter is read.
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(mismatches.load(), 0);
}

TEST_F(MountCommand, EveryWriteIsRefusedAsReadOnly) {
    WriteFile(dir / "demo.mivm", SampleImage());
    Mount("demo.mivm");
    const std::string a = (mountpoint / "a").string();
    const std::string d = (mountpoint / "d").string();
    const std::string fresh = (mountpoint / "fresh").string();
    struct Row {
        const char* name;
        std::function<int()> call;
    };
    // Each row tries one kind of change, and every row must fail with EROFS.
    const std::vector<Row> rows = {
        {"open for writing", [&] { return open(a.c_str(), O_WRONLY); }},
        {"open for reading and writing", [&] { return open(a.c_str(), O_RDWR); }},
        {"truncate on open", [&] { return open(a.c_str(), O_RDONLY | O_TRUNC); }},
        {"create", [&] { return open(fresh.c_str(), O_WRONLY | O_CREAT, 0644); }},
        {"truncate", [&] { return truncate(a.c_str(), 0); }},
        {"make a directory", [&] { return mkdir(fresh.c_str(), 0755); }},
        {"remove a file", [&] { return unlink(a.c_str()); }},
        {"remove a directory", [&] { return rmdir(d.c_str()); }},
        {"rename", [&] { return rename(a.c_str(), fresh.c_str()); }},
        {"link", [&] { return link(a.c_str(), fresh.c_str()); }},
        {"symbolic link", [&] { return symlink("a", fresh.c_str()); }},
        {"change mode", [&] { return chmod(a.c_str(), 0777); }},
        {"change owner", [&] { return chown(a.c_str(), 0, 0); }},
        {"set times", [&] { return utimensat(AT_FDCWD, a.c_str(), nullptr, 0); }},
        {"set an extended attribute", [&] { return setxattr(a.c_str(), "user.x", "1", 1, 0); }},
        {"make a FIFO", [&] { return mkfifo(fresh.c_str(), 0644); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // errno is cleared so that an EROFS left by an earlier row cannot let a call that did not
        // set errno pass.
        errno = 0;
        const int result = row.call();
        if (result > 0) close(result);  // an open that should have failed
        EXPECT_EQ(result, -1);
        EXPECT_EQ(errno, EROFS) << std::strerror(errno);
    }
    // After all the attempts, the tree holds exactly its original entries and contents, and fresh
    // does not exist.
    EXPECT_EQ(Snapshot(mountpoint), (std::map<std::string, std::string>{{"a", "third"}, {"d", "<dir>"}, {"d/b", "first"}}));
}

TEST_F(MountCommand, RefusedArchivesMountNothing) {
    WriteFile(dir / "demo.mivm", SampleImage());
    Bytes cut = SampleImage();
    // Dropping the last 20 bytes leaves an archive cut short.
    cut.resize(cut.size() - 20);
    WriteFile(dir / "cut.mivm", cut);
    // Two file entries on one resource: extraction refuses the second.
    WriteFile(dir / "clash.mivm", Image({StringsSection({"n", "a", "b"}), NameSection(0), ResourceSection(std::string("x")),
                                         TreeSection(DirectoryEntry({{1, FileEntry(0)}, {2, FileEntry(0)}}))}));
    fs::create_directory(dir / "folder.mivm");
    // The tool path is single-quoted so the shell keeps it as one word even if it holds spaces.
    const std::string tool = "'" + MountTool.string() + "'";

    struct Row {
        const char* name;
        std::string command;
        int status;
        std::string out;
        /// The start of standard error; "=extract" for exactly the extractor's message, with
        /// this tool's name.
        std::string err;
        const char* extractArchive = nullptr;
    };
    // Status 2 marks archives and mount points the tool rejects after opening. Status 1 marks
    // archives it cannot open, or cannot seek.
    const std::vector<Row> rows = {
        {"a cut archive", tool + " cut.mivm mnt", 2, "", "=extract", "cut.mivm"},
        {"an archive whose entries clash", tool + " clash.mivm mnt", 2, "", "=extract", "clash.mivm"},
        {"a pipe", "cat demo.mivm | " + tool + " - mnt", 1, "", "mivraarchivemount: cannot mount -: not a seekable file"},
        {"a pipe by name", "cat demo.mivm | " + tool + " /dev/stdin mnt", 1, "",
         "mivraarchivemount: cannot mount /dev/stdin: not a seekable file"},
        {"a missing archive", tool + " missing.mivm mnt", 1, "ERROR: could not open missing.mivm\n", ""},
        {"a directory as the archive", tool + " folder.mivm mnt", 1, "ERROR: could not open folder.mivm\n", ""},
        {"a missing mount point", tool + " demo.mivm nowhere", 2, "", "mivraarchivemount: cannot mount at nowhere: not a directory"},
        {"a file as the mount point", tool + " demo.mivm demo.mivm", 2, "", "mivraarchivemount: cannot mount at demo.mivm: not a directory"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Every row runs through /bin/sh, so the pipe rows really feed the tool from cat.
        const auto result = RunProcess("/bin/sh", {"-c", row.command}, dir.Path());
        EXPECT_EQ(result.status, row.status);
        EXPECT_EQ(result.out, row.out);
        // For archives that extraction refuses, the expected message comes from running the
        // extractor, which must fail with status 2. Its message after its own name must equal the
        // mount tool's message after the mount tool's name.
        if (row.err == "=extract") {
            // Each archive extracts into its own out- folder, so the rows cannot disturb each
            // other.
            const auto extract = RunProcess(ExtractTool, {row.extractArchive, std::string("out-") + row.extractArchive}, dir.Path());
            ASSERT_EQ(extract.status, 2);
            const std::string prefix = "mivraarchiveextract: ";
            ASSERT_EQ(extract.err.rfind(prefix, 0), 0u);
            EXPECT_EQ(result.err, "mivraarchivemount: " + extract.err.substr(prefix.size()));
        } else {
            // rfind at position 0 tests a prefix, so standard error must start with the row's
            // text.
            EXPECT_EQ(result.err.rfind(row.err, 0), 0u) << result.err;
            // An empty prefix matches anything, so this line makes an empty expectation demand an
            // empty standard error.
            EXPECT_EQ(row.err.empty(), result.err.empty()) << result.err;
        }
        // No refused row may leave mnt mounted or put anything in it.
        EXPECT_FALSE(IsMountPoint(mountpoint));
        EXPECT_TRUE(fs::is_empty(mountpoint));
    }
}

TEST_F(MountCommand, ArchiveRemovedOrRenamedWhileMountedIsStillServed) {
    WriteFile(dir / "src/big", Pattern(3 << 20, 7));
    WriteFile(dir / "src/small", "small");
    Pack("src");
    Mount("tree.mivm");
    // Nothing was read yet, so every byte below comes from the archive's open file.
    fs::rename(dir / "tree.mivm", dir / "moved.mivm");
    EXPECT_EQ(ReadFile(mountpoint / "small"), "small");
    // Even after the archive is deleted, the 3 MiB file (3145728 bytes) reads back whole.
    fs::remove(dir / "moved.mivm");
    EXPECT_EQ(ReadFile(mountpoint / "big"), Pattern(3 << 20, 7));
}

TEST_F(MountCommand, StandardInputHoldingAFileIsServed) {
    WriteFile(dir / "demo.mivm", SampleImage());
    // demo.mivm becomes the process's standard input, and the archive operand - makes the tool
    // serve that file.
    const auto result = RunProcess(MountTool, {"-", "mnt"}, dir.Path(), dir / "demo.mivm");
    ASSERT_EQ(result.status, 0) << result.err;
    ASSERT_TRUE(IsMountPoint(mountpoint));
    EXPECT_EQ(Snapshot(mountpoint), (std::map<std::string, std::string>{{"a", "third"}, {"d", "<dir>"}, {"d/b", "first"}}));
}

TEST_F(MountCommand, ForegroundServerEndsWhenUnmountedWhileIdle) {
    WriteFile(dir / "demo.mivm", SampleImage());
    const std::string archive = (dir / "demo.mivm").string();
    const std::string target = mountpoint.string();
    // -f keeps the server in the foreground, and -o passes noatime. Spawning directly gives the
    // test the pid to watch while the server runs.
    std::vector<std::string> argvStrings{MountTool.string(), "-f", "-o", "noatime", archive, target};
    std::vector<char*> argv;
    // argv points into argvStrings, which must outlive the spawn, and the list ends with a null
    // pointer.
    for (auto& text : argvStrings) argv.push_back(text.data());
    argv.push_back(nullptr);
    pid_t server = 0;
    ASSERT_EQ(posix_spawn(&server, MountTool.c_str(), nullptr, nullptr, argv.data(), environ), 0);

    // Polls every 25 ms, up to 400 times (about ten seconds), until the foreground server has
    // mounted.
    for (int i = 0; i < 400 && !IsMountPoint(mountpoint); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_TRUE(IsMountPoint(mountpoint));
    EXPECT_EQ(ReadFile(mountpoint / "d/b"), "first");
    // The foreground server is still running: it serves until unmounted.
    EXPECT_EQ(waitpid(server, nullptr, WNOHANG), 0);

    // Unmounting through the guard must end the idle server by itself.
    EXPECT_TRUE(guard.Unmount());
    int status = -1;
    pid_t ended = 0;
    // The same ten-second bound applies. With WNOHANG, waitpid returns 0 while the server still
    // runs.
    for (int i = 0; i < 400 && (ended = waitpid(server, &status, WNOHANG)) == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    // A server that never ended is killed and reaped, so no process outlives the test.
    if (ended == 0) {
        kill(server, SIGKILL);
        waitpid(server, &status, 0);
        FAIL() << "the server did not end after the unmount";
    }
    // The server must have exited normally with status 0, not been ended by a signal.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(fs::is_empty(mountpoint));
}

TEST(MountCommandLine, UsageHelpAndVersion) {
    // As every tool answers its command line: help on standard output, a wrong command line on
    // standard error with the usage, status 1, nothing mounted.
    const std::string usage = "USAGE: " + MountTool.string() + " [-f] [-o OPTIONS] <archive.mivm> <mountpoint>\n";
    struct Row {
        const char* name;
        std::vector<std::string> args;
        int status;
    };
    const std::vector<Row> rows = {
        {"nothing", {}, 1},
        {"one operand", {"a.mivm"}, 1},
        {"three operands", {"a.mivm", "mnt", "extra"}, 1},
        {"an unknown option", {"--fast", "a.mivm", "mnt"}, 1},
        {"-o without a value", {"a.mivm", "mnt", "-o"}, 1},
        {"an empty archive name", {"", "mnt"}, 1},
        {"an empty mount point", {"a.mivm", ""}, 1},
        {"help", {"--help"}, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Run with no working directory given, so nothing named in the rows needs to exist.
        const auto result = RunProcess(MountTool, row.args);
        EXPECT_EQ(result.status, row.status);
        if (row.status == 0) {
            // Help starts with the usage line on standard output.
            EXPECT_EQ(result.out.rfind(usage, 0), 0u) << result.out;
            EXPECT_EQ(result.err, "");
        } else {
            EXPECT_EQ(result.out, "");
            // Empty operands are rejected by a check that names the tool rather than printing the
            // usage. Every other wrong command line must show the usage somewhere on standard
            // error.
            const bool emptyName = std::string(row.name).find("empty") != std::string::npos;
            if (emptyName) {
                EXPECT_EQ(result.err.rfind("mivraarchivemount: ", 0), 0u) << result.err;
            } else {
                EXPECT_NE(result.err.find(usage), std::string::npos) << result.err;
            }
        }
    }
    const auto version = RunProcess(MountTool, {"--version"});
    EXPECT_EQ(version.status, 0);
    // The version text is the tool's name, a space and the project version definition.
    EXPECT_EQ(version.out, std::string("mivraarchivemount ") + MIVRA_PROJECT_VERSION + "\n");
}
