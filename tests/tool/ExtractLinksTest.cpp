// Extraction never follows a symbolic link below its target, and leaves no scratch directory
// behind: the real command, run on archives and targets arranged for it, some fed through a
// FIFO so that the target can be changed, or the run ended by a signal, in the middle.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "support/ArchiveBuilder.hpp"
#include "support/Files.hpp"
#include "support/RunProcess.hpp"
#include "support/TempDir.hpp"

using namespace MivraTest;
namespace fs = std::filesystem;

namespace {

const fs::path Tool = MIVRA_EXTRACT_TOOL;
const fs::path CreateTool = MIVRA_CREATE_TOOL;

/// Waits up to ten seconds for `ready`; false when it never came.
bool WaitFor(const std::function<bool()>& ready) {
    for (int i = 0; i < 1000; ++i) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

/// The tool run on a FIFO: the test writes the archive into it piece by piece.
class FedRun {
public:
    FedRun(const fs::path& directory, const std::string& target) : dir(directory) {
        const fs::path fifo = dir / "archive.fifo";
        if (::mkfifo(fifo.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
        child = ::fork();
        if (child == 0) {
            if (::chdir(dir.c_str()) != 0) ::_exit(127);
            const int null = ::open("/dev/null", O_RDONLY);
            const int out = ::open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = ::open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(null, 0);
            ::dup2(out, 1);
            ::dup2(err, 2);
            ::execl(Tool.c_str(), Tool.c_str(), "archive.fifo", target.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Opened without blocking, so a tool that never opens its end cannot hang the test.
        WaitFor([&] {
            writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            return writer >= 0;
        });
        if (writer >= 0) ::fcntl(writer, F_SETFL, 0);
    }
    ~FedRun() {
        Close();
        if (child > 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
    }

    bool Opened() const { return writer >= 0; }

    void Send(const Bytes& bytes, size_t from, size_t to) {
        // The tool may end before reading everything: a write into a FIFO nobody reads is no
        // reason to end the test.
        struct sigaction ignore {}, previous {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGPIPE, &ignore, &previous);
        for (size_t at = from; at < to;) {
            const ssize_t written = ::write(writer, bytes.data() + at, to - at);
            if (written <= 0) break;
            at += static_cast<size_t>(written);
        }
        ::sigaction(SIGPIPE, &previous, nullptr);
    }

    void Close() {
        if (writer >= 0) ::close(writer);
        writer = -1;
    }

    void Signal(int number) { ::kill(child, number); }

    /// The status as `RunProcess` gives it: the exit status, or 128 + the signal's number.
    ProcessResult Wait() {
        Close();
        int status = 0;
        ::waitpid(child, &status, 0);
        child = -1;
        ProcessResult result;
        result.status = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
        result.out = ReadFile(dir / "out.txt");
        result.err = ReadFile(dir / "err.txt");
        return result;
    }

private:
    fs::path dir;
    pid_t child = -1;
    int writer = -1;
};

/// One file `name` holding "payload" at the end of the tree, below the directories `folders`.
Bytes FileBelow(const std::vector<std::string>& folders, const std::string& name) {
    std::vector<std::string> strings = folders;
    strings.push_back(name);
    ByteWriter tree;
    tree.U8(1).U32(1);
    for (uint32_t i = 0; i < folders.size(); ++i) tree.U32(i).U8(1).U32(1);
    tree.U32(static_cast<uint32_t>(folders.size())).Raw(FileEntry(0));
    return Image({StringsSection(strings), ResourceSection(std::string("payload")), TreeSection(tree.Get())});
}

/// Folder a with the files x and y, then folder b with the file z; each file its own resource.
/// The tree comes last, so the run can be held after any of its entries.
Bytes TwoFolders() {
    return Image({StringsSection({"a", "x", "y", "b", "z"}), ResourceSection(std::string("x-bytes")),
                  ResourceSection(std::string("y-bytes")), ResourceSection(std::string("z-bytes")),
                  TreeSection(DirectoryEntry({{0, DirectoryEntry({{1, FileEntry(0)}, {2, FileEntry(1)}})},
                                              {3, DirectoryEntry({{4, FileEntry(2)}})}}))});
}

/// Where in `image` the bytes `marker` (a name index followed by an entry) first occur, and
/// just past them.
size_t After(const Bytes& image, const Bytes& marker) {
    const auto found = std::search(image.rbegin(), image.rend(), marker.rbegin(), marker.rend());
    return static_cast<size_t>(image.rend() - found);
}

Bytes Marker(uint32_t name, const Bytes& entry) { return ByteWriter().U32(name).Raw(entry).Get(); }

struct Row {
    const char* name;
    Bytes archive;
    /// Arranges the temporary folder before the run; the target is "work/target".
    std::function<void(const fs::path& dir)> prepare;
    int status;
    /// Standard error, exactly; or, when `errorStart` is set, its start.
    std::string err;
    bool errorStart = false;
    /// The target afterwards (the scratch directory must be gone in every row).
    std::function<void(const fs::path& target)> check = nullptr;
    /// Through a FIFO: the bytes sent before the pause, what the tool must have done by then,
    /// and what happens at the pause (a change of the target, or a signal instead of the rest).
    size_t pauseAfter = 0;
    std::function<bool(const fs::path& target)> paused = nullptr;
    std::function<void(const fs::path& target)> atPause = nullptr;
    int signal = 0;
};

void PrepareOutside(const fs::path& dir) {
    WriteFile(dir / "outside" / "dir" / "keep", "keep");
    WriteFile(dir / "outside" / "file", "outside");
    fs::create_directories(dir / "work" / "target");
}

void RunRow(const Row& row) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    PrepareOutside(dir.Path());
    WriteFile(dir / "archive.mivm", row.archive);
    if (row.prepare) row.prepare(dir.Path());
    const auto before = Snapshot(dir.Path(), "work");
    const fs::path target = dir / "work" / "target";

    ProcessResult result;
    if (row.pauseAfter == 0) {
        result = RunProcess(Tool, {"archive.mivm", "work/target"}, dir.Path());
    } else {
        FedRun run(dir.Path(), "work/target");
        ASSERT_TRUE(run.Opened());
        run.Send(row.archive, 0, row.pauseAfter);
        EXPECT_TRUE(WaitFor([&] { return row.paused(target); })) << "the tool never got so far";
        if (row.atPause) row.atPause(target);
        if (row.signal != 0) {
            run.Signal(row.signal);
        } else {
            run.Send(row.archive, row.pauseAfter, row.archive.size());
        }
        result = run.Wait();
        fs::remove(dir / "archive.fifo");
        fs::remove(dir / "out.txt");
        fs::remove(dir / "err.txt");
    }

    EXPECT_EQ(result.status, row.status) << result.err;
    if (row.errorStart) {
        EXPECT_EQ(result.err.rfind(row.err, 0), 0u) << result.err;
    } else {
        EXPECT_EQ(result.err, row.err);
    }
    if (row.status != 0) {
        EXPECT_EQ(result.out, "");
    }
    // A link in the scratch directory's place is the one row's own, and stays.
    EXPECT_FALSE(fs::is_directory(fs::symlink_status(target / "__resdir_tmp"))) << "scratch directory left";
    if (row.check) row.check(target);
    EXPECT_EQ(Snapshot(dir.Path(), "work"), before) << "something outside the target changed";
}

const char* const Success = "";

} // namespace

TEST(ExtractLinks, NoLinkBelowTheTargetIsFollowed) {
    const fs::path outsideDir = "../../outside/dir";
    auto linkStays = [](const std::string& link, const fs::path& to) {
        return [link, to](const fs::path& target) {
            EXPECT_TRUE(fs::is_symlink(target / link)) << link;
            EXPECT_EQ(fs::read_symlink(target / link), to);
        };
    };
    const Bytes two = TwoFolders();
    // Held once folder a holds x (so its handle is in use), and once a is made but still empty.
    const size_t afterX = After(two, Marker(1, FileEntry(0)));
    const size_t afterA = After(two, ByteWriter().U32(0).U8(1).U32(2).Get());
    const auto replaceByLink = [](const std::string& folder) {
        return [folder](const fs::path& target) {
            fs::remove_all(target / folder);
            fs::create_symlink("../../outside/dir", target / folder);
        };
    };

    const std::vector<Row> rows = {
        {"link to an outside folder on the archive's path", FileBelow({"a"}, "keep"),
         [&](const fs::path& dir) { fs::create_directory_symlink(outsideDir, dir / "work/target/a"); }, 2,
         "mivraarchiveextract: will not follow a: Is a symbolic link\n", false, linkStays("a", outsideDir)},
        {"link to an outside folder deeper on the path", FileBelow({"a", "b", "c"}, "keep"),
         [&](const fs::path& dir) {
             fs::create_directories(dir / "work/target/a");
             fs::create_directory_symlink("../" / outsideDir, dir / "work/target/a/b");
         }, 2, "mivraarchiveextract: will not follow a/b: Is a symbolic link\n", false,
         linkStays("a/b", "../" / outsideDir)},
        {"link named by a path with dot-dot", FileBelow({"x/../a"}, "keep"),
         [&](const fs::path& dir) { fs::create_directory_symlink(outsideDir, dir / "work/target/a"); }, 2,
         "mivraarchiveextract: will not follow a: Is a symbolic link\n", false, linkStays("a", outsideDir)},
        {"scratch directory as a link", FileBelow({}, "f"),
         [&](const fs::path& dir) { fs::create_directory_symlink(outsideDir, dir / "work/target/__resdir_tmp"); }, 2,
         "mivraarchiveextract: will not follow __resdir_tmp: Is a symbolic link\n", false,
         [&](const fs::path& target) {
             linkStays("__resdir_tmp", outsideDir)(target);
             EXPECT_FALSE(fs::exists(target / "f"));
         }},
        {"target that is itself a link", FileBelow({"a"}, "f"),
         [](const fs::path& dir) {
             fs::remove(dir / "work/target");
             fs::create_directories(dir / "work/real");
             fs::create_directory_symlink("real", dir / "work/target");
         }, 0, Success, false,
         [](const fs::path& target) {
             EXPECT_TRUE(fs::is_symlink(target));
             EXPECT_EQ(ReadFile(target.parent_path() / "real/a/f"), "payload");
         }},
        {"link at a file's name is replaced by the file", FileBelow({"a"}, "f"),
         [](const fs::path& dir) {
             fs::create_directories(dir / "work/target/a");
             fs::create_symlink("../../../outside/file", dir / "work/target/a/f");
         }, 0, Success, false,
         [](const fs::path& target) {
             EXPECT_FALSE(fs::is_symlink(target / "a/f"));
             EXPECT_EQ(ReadFile(target / "a/f"), "payload");
         }},
        {"link planted mid-run where a folder with a file was", two, nullptr, 2,
         "mivraarchiveextract: will not follow a: Is a symbolic link\n", false,
         [](const fs::path& target) {
             EXPECT_TRUE(fs::is_symlink(target / "a"));
             EXPECT_FALSE(fs::exists(target / "b"));
         },
         afterX, [](const fs::path& target) { return fs::exists(target / "a/x"); }, replaceByLink("a")},
        {"link planted mid-run where an empty folder was", two, nullptr, 2,
         "mivraarchiveextract: will not follow a: Is a symbolic link\n", false,
         [](const fs::path& target) { EXPECT_TRUE(fs::is_symlink(target / "a")); },
         afterA, [](const fs::path& target) { return fs::is_directory(fs::symlink_status(target / "a")); },
         replaceByLink("a")},
    };
    for (const auto& row : rows) RunRow(row);
}

TEST(ExtractLinks, NoScratchDirectoryAfterAFailureOrASignal) {
    const Bytes whole = TwoFolders();
    const size_t afterX = After(whole, Marker(1, FileEntry(0)));
    // Cut inside the tree, with two resources still waiting in the scratch directory.
    const Bytes cut(whole.begin(), whole.begin() + static_cast<long>(afterX + 3));
    // Held in the middle of the last resource: its file is open in the scratch directory.
    const Bytes lastResource = ByteWriter().Text("z-bytes").Get();
    const size_t insideLast = After(whole, lastResource) - 3;
    const auto resourceWritten = [](const fs::path& target) { return fs::exists(target / "__resdir_tmp/1"); };
    auto placedStay = [](const fs::path& target) { EXPECT_EQ(ReadFile(target / "a/x"), "x-bytes"); };

    std::vector<Row> rows = {
        {"cut archive", cut, nullptr, 2, "mivraarchiveextract: VMException: End of file, could not read ", true,
         placedStay},
        {"cut archive on a FIFO", cut, nullptr, 2, "mivraarchiveextract: VMException: End of file, could not read ", true,
         placedStay, afterX, [](const fs::path& target) { return fs::exists(target / "a/x"); }},
        {"bad tree", Image({StringsSection({"a"}), ResourceSection(std::string("r")),
                            TreeSection(DirectoryEntry({{0, FileEntry(0)}, {0, FileEntry(0)}}))}),
         nullptr, 2, "mivraarchiveextract: cannot move resource 0 to a: No such file or directory\n", false,
         [](const fs::path& target) { EXPECT_EQ(ReadFile(target / "a"), "r"); }},
    };
    const std::vector<std::pair<const char*, int>> signals = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};
    for (const auto& [name, signal] : signals) {
        rows.push_back({name, whole, nullptr, 128 + signal, "", false, nullptr, insideLast,
                        resourceWritten, nullptr, signal});
    }
    for (const auto& row : rows) RunRow(row);
}

/// The content of the file `parts` names below `root`, read one level at a time, as the host
/// cannot take a path that long whole; "<missing>" when it is not there.
std::string ReadDeep(const fs::path& root, const std::vector<std::string>& parts) {
    int folder = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
    for (size_t i = 0; i + 1 < parts.size() && folder >= 0; ++i) {
        const int next = ::openat(folder, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        ::close(folder);
        folder = next;
    }
    if (folder < 0) return "<missing>";
    const int file = ::openat(folder, parts.back().c_str(), O_RDONLY);
    ::close(folder);
    if (file < 0) return "<missing>";
    std::string content;
    char buffer[256];
    for (ssize_t n; (n = ::read(file, buffer, sizeof buffer)) > 0;) content.append(buffer, static_cast<size_t>(n));
    ::close(file);
    return content;
}

TEST(ExtractLinks, PathsLongerThanTheHostLimitExtractAndPack) {
    // 25 folders of 200-byte names: a 5,025-byte path, more than the host resolves at once.
    std::vector<std::string> folders;
    for (int i = 0; i < 25; ++i) folders.push_back(std::string(199, static_cast<char>('a' + i % 26)) + std::to_string(i % 10));
    TempDir dir;
    WriteFile(dir / "long.mivm", FileBelow(folders, "f"));
    const auto result = RunProcess(Tool, {"long.mivm", "out"}, dir.Path());
    EXPECT_EQ(result.status, 0) << result.err;
    std::vector<std::string> file = folders;
    file.push_back("f");
    EXPECT_EQ(ReadDeep(dir / "out", file), "payload");
    EXPECT_FALSE(fs::exists(dir / "out/__resdir_tmp"));
    // Packed again from the extracted tree, and unpacked once more.
    const auto packed = RunProcess(CreateTool, {"out", "again.mivm", "long", "1.0.0.0-dev"}, dir.Path());
    EXPECT_EQ(packed.status, 0) << packed.err;
    const auto again = RunProcess(Tool, {"again.mivm", "again"}, dir.Path());
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(ReadDeep(dir / "again", file), "payload");
    RunProcess("/bin/rm", {"-rf", (dir / "again").string()});
    // The temporary folder's own removal takes paths whole.
    RunProcess("/bin/rm", {"-rf", (dir / "out").string()});
}
