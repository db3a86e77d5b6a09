// Where mivraarchivecreate writes, run as a process against every kind of destination: the
// consumer must receive a whole archive (or the failure must leave nothing behind), and the
// destination node must keep its kind.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <iostream>

#include <mivra/archive/MivraArchiveIndex.hpp>
#include <mivra/framework/streams/FileStream.hpp>
#include "support/Files.hpp"
#include "support/RunProcess.hpp"
#include "support/TempDir.hpp"

extern char** environ;

using namespace MivraTest;
namespace fs = std::filesystem;

namespace {

const fs::path CreateTool = MIVRA_CREATE_TOOL;

/// The entries of the archive in `file` as the library reads them; throws when it is no
/// whole archive.
std::vector<std::string> ArchivedPaths(const fs::path& file) {
    Orvane::Framework::Streams::FileStream stream(file, "rb");
    std::vector<std::string> paths;
    Orvane::MivraLang::MivraArchiveIndex(&stream).ForEachPath(
        [&](Orvane::MivraLang::NodeId, std::string_view path) { paths.emplace_back(path); });
    return paths;
}

/// Every name in `dir`, at any depth, that looks like a temporary file of the tool.
std::vector<std::string> Leftovers(const fs::path& dir) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (entry.path().filename().string().find(".partial-") != std::string::npos) found.push_back(entry.path().string());
    }
    return found;
}

struct Row {
    const char* name;
    /// Makes the destination inside the row's directory; false when the host refuses.
    std::function<bool(const fs::path&)> prepare;
    /// A shell command in the row's directory; TOOL stands for the tool and its first
    /// argument. Its exit status is the tool's.
    std::string command;
    int status;
    /// The file the consumer ends up with, relative to the directory; "" when there is none
    /// to read (the null device, or a failure).
    std::string received;
    /// The destination node, checked with links not followed, and its kind afterwards.
    std::string node;
    fs::file_type kind;
    /// Checked on standard error when not empty.
    std::string error = "";
};

std::string Substitute(std::string command) {
    const std::string tool = "'" + CreateTool.string() + "' src";
    for (size_t at = command.find("TOOL"); at != std::string::npos; at = command.find("TOOL", at + tool.size())) {
        command.replace(at, 4, tool);
    }
    return command;
}

bool Nothing(const fs::path&) { return true; }

} // namespace

TEST(OutputDestination, EveryKindOfDestinationGetsAWholeArchiveAndKeepsItsKind) {
    const bool root = geteuid() == 0;
    const std::vector<Row> rows = {
        {"missing name", Nothing, "TOOL out.mivm n 1.0.0.0-dev", 0, "out.mivm", "out.mivm", fs::file_type::regular},
        {"regular file, keeping its permission bits",
         [](const fs::path& dir) {
             WriteFile(dir / "out.mivm", "previous");
             fs::permissions(dir / "out.mivm", fs::perms(0640));
             return true;
         },
         "TOOL out.mivm n 1.0.0.0-dev && [ \"$(stat -c %a out.mivm)\" = 640 ]", 0, "out.mivm", "out.mivm",
         fs::file_type::regular},
        {"link to a regular file",
         [](const fs::path& dir) {
             WriteFile(dir / "real.mivm", "previous");
             fs::create_symlink("real.mivm", dir / "link.mivm");
             return true;
         },
         "TOOL link.mivm n 1.0.0.0-dev", 0, "real.mivm", "link.mivm", fs::file_type::symlink},
        {"dangling chain of links, relative to each link's directory",
         [](const fs::path& dir) {
             fs::create_directories(dir / "sub");
             fs::create_symlink("sub/hop", dir / "link.mivm");
             fs::create_symlink("new.mivm", dir / "sub" / "hop");
             return true;
         },
         "TOOL link.mivm n 1.0.0.0-dev && [ -L sub/hop ]", 0, "sub/new.mivm", "link.mivm", fs::file_type::symlink},
        {"FIFO with a reader", [](const fs::path& dir) { return mkfifo((dir / "fifo").c_str(), 0644) == 0; },
         "cat fifo > received & TOOL fifo n 1.0.0.0-dev; s=$?; wait; exit $s", 0, "received", "fifo", fs::file_type::fifo},
        {"'-' into a pipe", Nothing, "{ TOOL - n 1.0.0.0-dev; echo $? > status; } | cat > received; exit $(cat status)", 0,
         "received", "", fs::file_type::none},
        {"link to the tool's own standard output, a pipe",
         [](const fs::path& dir) {
             fs::create_symlink("/proc/self/fd/1", dir / "stdout");
             return true;
         },
         "{ TOOL stdout n 1.0.0.0-dev; echo $? > status; } | cat > received; exit $(cat status)", 0, "received", "stdout",
         fs::file_type::symlink},
        {"a directory", [](const fs::path& dir) { return fs::create_directory(dir / "out.mivm"); },
         "TOOL out.mivm n 1.0.0.0-dev", 2, "", "out.mivm", fs::file_type::directory,
         "mivraarchivecreate: cannot write to out.mivm: Is a directory\n"},
        {"character device like /dev/null", [](const fs::path& dir) { return MakeCharacterDevice(dir / "null", 1, 3); },
         "TOOL null n 1.0.0.0-dev", 0, "", "null", fs::file_type::character},
        {"character device like /dev/full", [](const fs::path& dir) { return MakeCharacterDevice(dir / "full", 1, 7); },
         "TOOL full n 1.0.0.0-dev", 2, "", "full", fs::file_type::character,
         "mivraarchivecreate: cannot write full: No space left on device\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        WriteFile(dir / "src" / "d" / "a.txt", "alpha");
        if (!row.prepare(dir.Path())) {
            ASSERT_FALSE(root) << "could not prepare the destination";
            std::cout << "skipped \"" << row.name << "\": making device nodes needs root\n";
            continue;
        }
        const auto before = Snapshot(dir.Path());

        const auto result = RunProcess("/bin/sh", {"-c", Substitute(row.command)}, dir.Path());

        EXPECT_EQ(result.status, row.status) << result.err;
        if (!row.error.empty()) {
            EXPECT_EQ(result.err, row.error);
        }
        if (!row.received.empty()) {
            EXPECT_EQ(ArchivedPaths(dir / row.received), (std::vector<std::string>{"d", "d/a.txt"}));
        }
        if (!row.node.empty()) {
            EXPECT_EQ(fs::symlink_status(dir / row.node).type(), row.kind);
        }
        if (row.status != 0) {
            EXPECT_EQ(Snapshot(dir.Path()), before);
        }
        EXPECT_EQ(Leftovers(dir.Path()), std::vector<std::string>{});
    }
}

TEST(OutputDestination, StandardOutputOnATerminalIsRefused) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) GTEST_SKIP() << "no pseudo-terminal";
    const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    TempDir dir;
    WriteFile(dir / "src" / "a.txt", "alpha");
    const fs::path err = dir / "err";

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, terminal, 1);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, dir.Path().c_str());
    std::vector<std::string> args{CreateTool.string(), "src", "-", "n", "1.0.0.0-dev"};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, CreateTool.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
    close(terminal);

    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string message = ReadFile(err);
    EXPECT_EQ(message.rfind("mivraarchivecreate: standard output is a terminal", 0), 0u) << message;
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1);
    // Nothing reached the terminal.
    fcntl(master, F_SETFL, O_NONBLOCK);
    char byte = 0;
    EXPECT_LE(read(master, &byte, 1), 0);
    close(master);
}
