// The tools at their edges, run as a shell user runs them: as root and as an ordinary user
// (nobody, through setpriv, when the tests run as root). Each row checks the status, the
// message, the destination's bytes, owner and mode, and what is left on disk.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/Files.hpp"
#include "support/RunProcess.hpp"
#include "support/TempDir.hpp"

using namespace MivraTest;
namespace fs = std::filesystem;

namespace {

const fs::path ExtractTool = MIVRA_EXTRACT_TOOL;
const fs::path CreateTool = MIVRA_CREATE_TOOL;
const fs::path ListTool = MIVRA_LIST_TOOL;
const fs::path CatTool = MIVRA_CAT_TOOL;
const fs::path ConvertTool = MIVRA_CONVERT_TOOL;
const fs::path SetprivTool = "/usr/bin/setpriv";

constexpr uid_t Nobody = 65534;

enum class Who { Root, Ordinary };

const char* NameOf(Who who) { return who == Who::Root ? "root" : "an ordinary user"; }

/// Why rows of `who` cannot run here, or empty when they can. An ordinary user is played by
/// nobody, which only root can become; the rows also give files to other owners.
std::string CannotRunAs(Who who) {
    if (geteuid() != 0) return "needs root, to give files to other owners and to run as nobody";
    if (who == Who::Ordinary && access(SetprivTool.c_str(), X_OK) != 0) return "needs setpriv to run as nobody";
    return "";
}

ProcessResult RunAs(Who who, const fs::path& tool, const std::vector<std::string>& args, const fs::path& directory) {
    if (who == Who::Root) return RunProcess(tool, args, directory);
    std::vector<std::string> wrapped = {"--reuid=65534", "--regid=65534", "--clear-groups", tool.string()};
    wrapped.insert(wrapped.end(), args.begin(), args.end());
    return RunProcess(SetprivTool, wrapped, directory);
}

std::unique_ptr<StartedProcess> StartAs(Who who, const fs::path& tool, const std::vector<std::string>& args, const fs::path& directory) {
    if (who == Who::Root) return std::make_unique<StartedProcess>(tool, args, directory);
    std::vector<std::string> wrapped = {"--reuid=65534", "--regid=65534", "--clear-groups", tool.string()};
    wrapped.insert(wrapped.end(), args.begin(), args.end());
    return std::make_unique<StartedProcess>(SetprivTool, wrapped, directory);
}

std::vector<std::string> Names(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct stat StatusOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
    return status;
}

/// A folder the given user owns and may write, with a tree to pack in "src" beside it.
class Workspace {
public:
    Workspace() {
        fs::permissions(dir.Path(), fs::perms(0755));
        WriteFile(dir / "src" / "a.txt", "alpha");
        WriteFile(dir / "src" / "d" / "b.txt", "beta");
    }
    fs::path Folder(const std::string& name, uid_t owner, mode_t mode = 0755) {
        const fs::path folder = dir / name;
        fs::create_directory(folder);
        EXPECT_EQ(chown(folder.c_str(), owner, owner), 0);
        EXPECT_EQ(chmod(folder.c_str(), mode), 0);
        return folder;
    }
    /// An archive of "src", for the tools that read one.
    fs::path Archive() {
        const fs::path archive = dir / "sample.mivm";
        if (!fs::exists(archive)) {
            const auto made = RunProcess(CreateTool, {"src", "sample.mivm", "sample", "1.2.3.4-beta"}, dir.Path());
            EXPECT_EQ(made.status, 0) << made.err;
        }
        return archive;
    }
    const fs::path& Path() const { return dir.Path(); }

private:
    TempDir dir;
};

/// How a tool writes `destination` in the current folder, its source one folder up.
std::vector<std::string> WritingCommand(const fs::path& tool, const std::string& destination) {
    if (tool == CreateTool) return {"../src", destination, "demo", "1.0.0.0-dev"};
    return {"../sample.mivm", destination};
}

const char* const Previous = "the previous file";

/// Gives `root` and everything below it to `owner`, links themselves included.
void GiveTo(const fs::path& root, uid_t owner) {
    EXPECT_EQ(lchown(root.c_str(), owner, owner), 0);
    for (const auto& entry : fs::recursive_directory_iterator(root)) EXPECT_EQ(lchown(entry.path().c_str(), owner, owner), 0) << entry.path();
}

/// One read of `fd`, or -1 when nothing arrives within 60 seconds: a tool that hangs fails
/// the test instead of stopping the suite.
ssize_t ReadWithin(int fd, char* buffer, size_t size) {
    pollfd wanted{fd, POLLIN, 0};
    if (poll(&wanted, 1, 60000) != 1) return -1;
    return read(fd, buffer, size);
}

} // namespace

// A destination is replaced only where a shell's ">" could write it, and the replacement keeps
// what the replaced file's users relied on: its mode, and its owner and group where the caller
// may give them.
TEST(ShellEdges, DestinationsAreReplacedOnlyWhereTheCallerCouldWriteThem) {
    struct Row {
        const char* name;
        Who who;
        bool exists;
        uid_t owner;
        gid_t group;
        mode_t mode;
        mode_t folderMode;
        int status;
        std::string err;  // "%s" stands for the destination's name
        // What the destination is afterwards.
        bool replaced;
        uid_t wantOwner;
        gid_t wantGroup;
        mode_t wantMode;
    };
    const std::string denied = ": cannot write %s: Permission denied\n";
    const std::vector<Row> rows = {
        {"own read-only file", Who::Ordinary, true, Nobody, Nobody, 0444, 0755, 2, denied, false, Nobody, Nobody, 0444},
        {"root's file in the user's own folder", Who::Ordinary, true, 0, 0, 0644, 0755, 2, denied, false, 0, 0, 0644},
        {"own file", Who::Ordinary, true, Nobody, Nobody, 0640, 0755, 0, "", true, Nobody, Nobody, 0640},
        // The user may not give the file away, nor to a group they are not in: the replacement
        // is theirs, its mode kept.
        {"root's file anyone may write", Who::Ordinary, true, 0, 0, 0666, 0755, 0, "", true, Nobody, Nobody, 0666},
        {"own file of another group", Who::Ordinary, true, Nobody, 0, 0664, 0755, 0, "", true, Nobody, Nobody, 0664},
        {"a missing name", Who::Ordinary, false, 0, 0, 0, 0755, 0, "", true, Nobody, Nobody, 0644},
        // Nothing can be written beside it, so it cannot be replaced whole.
        {"own file in a read-only folder", Who::Ordinary, true, Nobody, Nobody, 0644, 0555, 2,
         ": cannot create a file beside %s: Permission denied\n", false, Nobody, Nobody, 0644},
        {"a user's file, replaced by root", Who::Root, true, Nobody, Nobody, 0640, 0755, 0, "", true, Nobody, Nobody, 0640},
        {"a read-only file of root's", Who::Root, true, 0, 0, 0444, 0755, 0, "", true, 0, 0, 0444},
        {"a missing name, root", Who::Root, false, 0, 0, 0, 0755, 0, "", true, 0, 0, 0644},
    };
    const mode_t oldMask = umask(022);
    Workspace space;
    space.Archive();
    int rowNumber = 0;
    std::string skipped;
    for (const fs::path& tool : {CreateTool, ConvertTool}) {
        const std::string toolName = tool.filename().string();
        const std::string destination = tool == CreateTool ? "out.mivm" : "out.tar";
        for (const auto& row : rows) {
            SCOPED_TRACE(toolName + ", " + row.name + ", as " + NameOf(row.who));
            if (const std::string reason = CannotRunAs(row.who); !reason.empty()) {
                skipped = reason;
                continue;
            }
            const uid_t folderOwner = row.who == Who::Root ? 0 : Nobody;
            const fs::path folder = space.Folder("row" + std::to_string(++rowNumber), folderOwner);
            const fs::path target = folder / destination;
            if (row.exists) {
                WriteFile(target, Previous);
                ASSERT_EQ(chown(target.c_str(), row.owner, row.group), 0);
                ASSERT_EQ(chmod(target.c_str(), row.mode), 0);
            }
            ASSERT_EQ(chmod(folder.c_str(), row.folderMode), 0);

            const auto result = RunAs(row.who, tool, WritingCommand(tool, destination), folder);
            EXPECT_EQ(result.status, row.status) << result.err;
            std::string err = row.err;
            if (!err.empty()) err = toolName + err.replace(err.find("%s"), 2, destination);
            EXPECT_EQ(result.err, err);
            EXPECT_EQ(result.out, "");

            EXPECT_EQ(Names(folder), std::vector<std::string>{destination}) << "a temporary file was left";
            const struct stat status = StatusOf(target);
            EXPECT_EQ(status.st_uid, row.wantOwner);
            EXPECT_EQ(status.st_gid, row.wantGroup);
            EXPECT_EQ(status.st_mode & 07777, row.wantMode);
            const std::string bytes = ReadFile(target);
            if (row.replaced) {
                // A whole archive, as the other tools read it.
                EXPECT_NE(bytes, Previous);
                if (tool == CreateTool) {
                    const auto listed = RunProcess(ListTool, {target.string()});
                    EXPECT_EQ(listed.out, "Mivm Name: demo\nMivm Version: 1.0.0.0-dev\nMivm Info: \n\na.txt\t5\nd/\nd/b.txt\t4\n");
                } else {
                    const auto listed = RunProcess("/bin/tar", {"-tf", target.string()});
                    EXPECT_EQ(listed.out, "a.txt\nd/\nd/b.txt\n");
                }
            } else {
                EXPECT_EQ(bytes, Previous);
            }
            chmod(folder.c_str(), 0755);
        }
    }
    umask(oldMask);
    if (!skipped.empty()) GTEST_SKIP() << "rows left out: " << skipped;
}

// SIGINT, SIGTERM, SIGHUP and SIGPIPE while the output is being written: the partial file
// goes, the destination keeps its previous bytes, and the run ends as the signal ends it.
TEST(ShellEdges, ASignalWhileWritingRemovesThePartialFileAndEndsWithTheSignal) {
    Workspace space;
    // Large enough that the signal arrives while bytes are still being written; sparse, so it
    // costs no disk in the source.
    fs::create_directory(space.Path() / "big");
    {
        const int fd = open((space.Path() / "big" / "large").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, 160 << 20), 0);
        close(fd);
    }
    ASSERT_EQ(RunProcess(CreateTool, {"big", "big.mivm", "big", "1.0.0.0-dev"}, space.Path()).status, 0);

    std::string skipped;
    int rowNumber = 0;
    for (const Who who : {Who::Root, Who::Ordinary}) {
        if (const std::string reason = CannotRunAs(who); !reason.empty() && who == Who::Ordinary) {
            skipped = reason;
            continue;
        }
        for (const fs::path& tool : {CreateTool, ConvertTool}) {
            for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
                const std::string destination = tool == CreateTool ? "out.mivm" : "out.tar";
                SCOPED_TRACE(tool.filename().string() + ", " + strsignal(sig) + ", as " + NameOf(who));
                const uid_t owner = who == Who::Root ? geteuid() : Nobody;
                const fs::path folder = space.Folder("row" + std::to_string(++rowNumber), owner);
                WriteFile(folder / destination, Previous);
                ASSERT_EQ(chown((folder / destination).c_str(), owner, owner), 0);
                const std::vector<std::string> args =
                    tool == CreateTool ? std::vector<std::string>{"../big", destination, "big", "1.0.0.0-dev"}
                                       : std::vector<std::string>{"../big.mivm", destination};
                auto process = StartAs(who, tool, args, folder);
                // Wait until the partial file holds bytes: the output is being written.
                bool writing = false;
                for (int i = 0; i < 20000 && !writing; ++i) {
                    for (const auto& entry : fs::directory_iterator(folder)) {
                        std::error_code error;
                        if (entry.path().filename().string().find(".partial-") != std::string::npos && entry.file_size(error) > 0) writing = true;
                    }
                    if (!writing) std::this_thread::sleep_for(std::chrono::microseconds(500));
                }
                ASSERT_TRUE(writing) << "the output never started";
                kill(process->Pid(), sig);
                const auto result = process->Wait();
                EXPECT_EQ(result.status, 128 + sig);
                EXPECT_EQ(result.err, "");
                EXPECT_EQ(Names(folder), std::vector<std::string>{destination});
                EXPECT_EQ(ReadFile(folder / destination), Previous);
                EXPECT_EQ(StatusOf(folder / destination).st_uid, owner);
            }
        }
    }
    if (!skipped.empty()) GTEST_SKIP() << "rows as an ordinary user left out: " << skipped;
}

// A partial file that outlived its run (SIGKILL, a power loss) beside the destination is never
// packed, and never removed: it may as well belong to a run still writing.
TEST(ShellEdges, PartialFilesOfOtherRunsBesideTheDestinationAreLeftOut) {
    std::string skipped;
    for (const Who who : {Who::Root, Who::Ordinary}) {
        SCOPED_TRACE(NameOf(who));
        if (const std::string reason = CannotRunAs(who); !reason.empty() && who == Who::Ordinary) {
            skipped = reason;
            continue;
        }
        Workspace space;
        const fs::path src = space.Path() / "src";
        WriteFile(src / ".out.mivm.partial-a1B2c3", "stale bytes");
        WriteFile(src / ".other.mivm.partial-a1B2c3", "not this destination's");
        if (who == Who::Ordinary) GiveTo(space.Path(), Nobody);
        const auto created = RunAs(who, CreateTool, {"src", "src/out.mivm", "n", "1.0.0.0-dev"}, space.Path());
        ASSERT_EQ(created.status, 0) << created.err;
        EXPECT_EQ(created.err.rfind("mivraarchivecreate: leaving a partial file of another run out of the archive: "
                                    "src/.out.mivm.partial-a1B2c3\n"
                                    "mivraarchivecreate: leaving its own output out of the archive: ",
                                    0),
                  0u)
            << created.err;
        EXPECT_EQ(std::count(created.err.begin(), created.err.end(), '\n'), 2);
        const auto listed = RunProcess(ListTool, {"src/out.mivm"}, space.Path());
        EXPECT_EQ(listed.out, "Mivm Name: n\nMivm Version: 1.0.0.0-dev\nMivm Info: \n\n"
                              ".other.mivm.partial-a1B2c3\t22\na.txt\t5\nd/\nd/b.txt\t4\n");
        EXPECT_EQ(ReadFile(src / ".out.mivm.partial-a1B2c3"), "stale bytes");
        EXPECT_EQ(Names(src), (std::vector<std::string>{".other.mivm.partial-a1B2c3", ".out.mivm.partial-a1B2c3", "a.txt", "d", "out.mivm"}));
        EXPECT_EQ(StatusOf(src / "out.mivm").st_uid, who == Who::Root ? 0u : Nobody);

        // Beside a destination outside the source it is neither packed nor mentioned.
        WriteFile(space.Path() / ".elsewhere.mivm.partial-zzzzzz", "stale");
        const auto outside = RunAs(who, CreateTool, {"src/d", "elsewhere.mivm", "n", "1.0.0.0-dev"}, space.Path());
        EXPECT_EQ(outside.status, 0);
        EXPECT_EQ(outside.err, "");
        EXPECT_EQ(ReadFile(space.Path() / ".elsewhere.mivm.partial-zzzzzz"), "stale");
    }
    if (!skipped.empty()) GTEST_SKIP() << "rows as an ordinary user left out: " << skipped;
}

// A file swapped for a FIFO or a folder after the walk saw it: the run neither waits for a
// writer nor packs the wrong kind of node. The archive goes to a FIFO the test reads: while
// the first, large file is still being written the second has not been opened, which is the
// moment to swap it.
TEST(ShellEdges, AFileSwappedForAFifoOrAFolderDuringARunFailsWithoutWaiting) {
    std::string skipped;
    for (const Who who : {Who::Root, Who::Ordinary}) {
        if (const std::string reason = CannotRunAs(who); !reason.empty() && who == Who::Ordinary) {
            skipped = reason;
            continue;
        }
        for (const std::string swapped : {"FIFO", "folder"}) {
            SCOPED_TRACE(swapped + ", as " + NameOf(who));
            Workspace space;
            const fs::path src = space.Path() / "swap";
            WriteFile(src / "a-large", std::string(4 << 20, 'x'));
            WriteFile(src / "b-swapped", "regular for now");
            ASSERT_EQ(mkfifo((space.Path() / "archive.fifo").c_str(), 0644), 0);
            if (who == Who::Ordinary) GiveTo(space.Path(), Nobody);
            auto process = StartAs(who, CreateTool, {"swap", "archive.fifo", "n", "1.0.0.0-dev"}, space.Path());
            const int fifo = open((space.Path() / "archive.fifo").c_str(), O_RDONLY);
            ASSERT_GE(fifo, 0);
            char buffer[65536];
            // The first bytes arrive only once the walk is over and "a-large" is being packed.
            ASSERT_GT(ReadWithin(fifo, buffer, 1), 0);
            fs::remove(src / "b-swapped");
            if (swapped == "FIFO") {
                ASSERT_EQ(mkfifo((src / "b-swapped").c_str(), 0644), 0);
            } else {
                fs::create_directory(src / "b-swapped");
            }
            size_t total = 1;
            ssize_t n = 0;
            while ((n = ReadWithin(fifo, buffer, sizeof buffer)) > 0) total += static_cast<size_t>(n);
            close(fifo);
            ASSERT_EQ(n, 0) << "the tool stopped writing without ending: it waits on the swapped node";
            const auto result = process->Wait();
            EXPECT_EQ(result.status, 2);
            EXPECT_EQ(result.err, "mivraarchivecreate: " + (src / "b-swapped").string() + ": no longer a regular file\n");
            EXPECT_GT(total, size_t{4} << 20);  // all of "a-large" went out before the failure
            EXPECT_EQ(fs::status(src / "b-swapped").type(), swapped == "FIFO" ? fs::file_type::fifo : fs::file_type::directory);
            EXPECT_EQ(fs::status(space.Path() / "archive.fifo").type(), fs::file_type::fifo);
            EXPECT_EQ(Names(space.Path()), (std::vector<std::string>{"archive.fifo", "src", "swap"}));
        }
    }
    if (!skipped.empty()) GTEST_SKIP() << "rows as an ordinary user left out: " << skipped;
}

// Every argument case of every tool, run as root and as an ordinary user alike: nothing but
// the answer depends on who asks.
TEST(ShellEdges, EveryToolAnswersItsArgumentsAsAShellUserExpects) {
    struct Row {
        const char* name;
        fs::path tool;
        std::vector<std::string> args;
        int status;
        std::string out;  // "%u" stands for the tool's usage line, "%p" for its path
        std::string err;
        std::vector<std::string> left;  // what the folder holds afterwards, besides src and sample.mivm
    };
    const auto usageOf = [](const fs::path& tool) -> std::string {
        if (tool == ExtractTool) return "USAGE: " + tool.string() + " <archive.mivm> <dirasroot>\n";
        if (tool == CreateTool) return "USAGE: " + tool.string() + " <sourcedir> <archive.mivm> <name> <version> [info]\n";
        if (tool == ListTool) return "USAGE: " + tool.string() + " <archive.mivm>\n";
        if (tool == CatTool) return "USAGE: " + tool.string() + " <archive.mivm> <path>...\n";
        return "USAGE: " + tool.string() +
               " [--format=NAME] [--name=TEXT] [--version-record=VERSION] [--info=TEXT] [--skip-unsupported] <input> <output>\n";
    };
    const std::string summary = "Mivm Name: sample\nMivm Version: 1.2.3.4-beta\nMivm Info: \n\n";
    const std::string listing = summary + "a.txt\t5\nd/\nd/b.txt\t4\n";
    const std::vector<Row> rows = {
        // Extraction keeps its positional command line: the usage for too few arguments on
        // standard output, arguments after the second ignored.
        {"extract, no arguments", ExtractTool, {}, 1, "%u", "", {}},
        {"extract, one argument", ExtractTool, {"sample.mivm"}, 1, "%u", "", {}},
        {"extract, --help", ExtractTool, {"--help"}, 0, "%u*", "", {}},
        {"extract, an extra argument is ignored", ExtractTool, {"sample.mivm", "out", "extra"}, 0, summary, "", {"out"}},
        {"extract, an empty target", ExtractTool, {"sample.mivm", ""}, 1, "",
         "mivraarchiveextract: argument 2 is empty; it must name a file\n", {}},
        {"extract, an empty archive", ExtractTool, {"", "out"}, 1, "", "mivraarchiveextract: argument 1 is empty; it must name a file\n", {}},
        {"extract, an archive that cannot be opened: its documented line", ExtractTool, {"missing.mivm", "out"}, 1,
         "ERROR: could not open missing.mivm\n", "", {}},
        {"extract, --version", ExtractTool, {"--version"}, 0, "mivraarchiveextract " MIVRA_PROJECT_VERSION "\n", "", {}},

        {"list, no arguments", ListTool, {}, 1, "", "%u", {}},
        {"list, an extra argument", ListTool, {"sample.mivm", "more.mivm"}, 1, "", "mivraarchivelist: unexpected argument more.mivm\n%u", {}},
        {"list, --help", ListTool, {"--help"}, 0, "%u*", "", {}},
        {"list, --help after the archive", ListTool, {"sample.mivm", "--help"}, 0, "%u*", "", {}},
        {"list, an empty archive name", ListTool, {""}, 1, "", "mivraarchivelist: argument 1 is empty; it must name a file\n", {}},
        {"list, an unknown option", ListTool, {"--all", "sample.mivm"}, 1, "", "mivraarchivelist: unknown option --all\n%u", {}},
        {"list, an option with control bytes", ListTool, {"--\x1b[2J\x01"}, 1, "", "mivraarchivelist: unknown option --\\x1b[2J\\x01\n%u", {}},
        {"list, -- ends the options", ListTool, {"--", "sample.mivm"}, 0, listing, "", {}},
        {"list, an archive that cannot be opened names the reason", ListTool, {"mi\x1bssing.mivm"}, 1,
         "ERROR: could not open mi\\x1bssing.mivm: No such file or directory\n", "", {}},
        {"list, --version", ListTool, {"--version"}, 0, "mivraarchivelist " MIVRA_PROJECT_VERSION "\n", "", {}},

        {"cat, no arguments", CatTool, {}, 1, "", "%u", {}},
        {"cat, no path", CatTool, {"sample.mivm"}, 1, "", "%u", {}},
        {"cat, --help", CatTool, {"--help"}, 0, "%u*", "", {}},
        {"cat, an empty archive name", CatTool, {"", "a.txt"}, 1, "", "mivraarchivecat: argument 1 is empty; it must name a file\n", {}},
        {"cat, an empty path", CatTool, {"sample.mivm", "a.txt", ""}, 1, "", "mivraarchivecat: argument 3 is empty; it must name a file\n", {}},
        {"cat, several paths", CatTool, {"sample.mivm", "d/b.txt", "a.txt"}, 0, "betaalpha", "", {}},

        {"create, too few", CreateTool, {"src", "out.mivm", "n"}, 1, "", "%u", {}},
        {"create, an extra argument", CreateTool, {"src", "out.mivm", "n", "1.0.0.0-dev", "info", "extra"}, 1, "",
         "mivraarchivecreate: unexpected argument extra\n%u", {}},
        {"create, --help", CreateTool, {"--help"}, 0, "%u*", "", {}},
        {"create, an empty source", CreateTool, {"", "out.mivm", "n", "1.0.0.0-dev"}, 1, "",
         "mivraarchivecreate: argument 1 is empty; it must name a file\n", {}},
        {"create, an empty destination", CreateTool, {"src", "", "n", "1.0.0.0-dev"}, 1, "",
         "mivraarchivecreate: argument 2 is empty; it must name a file\n", {}},
        {"create, a version with control bytes", CreateTool, {"src", "out.mivm", "n", "1.0\x1b]0;x\x07"}, 1, "",
         "mivraarchivecreate: malformed version 1.0\\x1b]0;x\\x07 (expected major.minor.patch.build-stage, e.g. 1.2.3.4-beta)\n%u", {}},
        {"create, a source named like an option", CreateTool, {"-src", "out.mivm", "n", "1.0.0.0-dev"}, 2, "",
         "mivraarchivecreate: cannot pack -src: No such file or directory\n", {}},
        {"create, a source that is a file", CreateTool, {"sample.mivm", "out.mivm", "n", "1.0.0.0-dev"}, 2, "",
         "mivraarchivecreate: cannot pack sample.mivm: Not a directory\n", {}},
        {"create, an empty name and info are fine", CreateTool, {"src", "out.mivm", "", "1.0.0.0-dev", ""}, 0, "", "", {"out.mivm"}},

        {"convert, no arguments", ConvertTool, {}, 1, "", "%u", {}},
        {"convert, an extra argument", ConvertTool, {"sample.mivm", "out.tar", "more"}, 1, "",
         "mivraarchiveconvert: unexpected argument more\n%u", {}},
        {"convert, --help", ConvertTool, {"--help"}, 0, "%u*", "", {}},
        {"convert, an empty output", ConvertTool, {"sample.mivm", ""}, 1, "", "mivraarchiveconvert: argument 2 is empty; it must name a file\n", {}},
        {"convert, an option without its value", ConvertTool, {"sample.mivm", "out.tar", "--format"}, 1, "",
         "mivraarchiveconvert: --format needs a value\n%u", {}},
        {"convert, a flag given a value", ConvertTool, {"--skip-unsupported=yes", "sample.mivm", "out.tar"}, 1, "",
         "mivraarchiveconvert: --skip-unsupported takes no value\n%u", {}},
        {"convert, a format with control bytes", ConvertTool, {"--format=t\x1b[1mar", "sample.mivm", "out"}, 1, "",
         "mivraarchiveconvert: unknown format t\\x1b[1mar (known: *", {}},
        {"convert, an output name with control bytes", ConvertTool, {"sample.mivm", "out\x01.rar"}, 1, "",
         "mivraarchiveconvert: cannot tell the format of out\\x01.rar from its extension*", {}},
        {"convert, a version with control bytes", ConvertTool, {"--version-record", "9\n", "sample.mivm", "out.tar"}, 1, "",
         "mivraarchiveconvert: malformed version 9\\n (expected*", {}},
        {"convert, options after the names", ConvertTool, {"sample.mivm", "out", "--format", "tar"}, 0, "", "", {"out"}},
    };
    const auto matches = [](const std::string& actual, std::string expected, const std::string& usage) {
        for (size_t at; (at = expected.find("%u")) != std::string::npos;) expected.replace(at, 2, usage);
        if (!expected.empty() && expected.back() == '*') {
            expected.pop_back();
            return actual.rfind(expected, 0) == 0;
        }
        return actual == expected;
    };
    std::string skipped;
    for (const Who who : {Who::Root, Who::Ordinary}) {
        if (const std::string reason = CannotRunAs(who); !reason.empty() && who == Who::Ordinary) {
            skipped = reason;
            continue;
        }
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.name) + ", as " + NameOf(who));
            Workspace space;
            space.Archive();
            const fs::path folder = space.Path();
            if (who == Who::Ordinary) {
                ASSERT_EQ(chown(folder.c_str(), Nobody, Nobody), 0);
            }
            const auto result = RunAs(who, row.tool, row.args, folder);
            const std::string usage = usageOf(row.tool);
            EXPECT_EQ(result.status, row.status) << result.err;
            EXPECT_TRUE(matches(result.out, row.out, usage)) << "standard output: " << result.out;
            EXPECT_TRUE(matches(result.err, row.err, usage)) << "standard error: " << result.err;
            std::vector<std::string> left = row.left;
            left.push_back("sample.mivm");
            left.push_back("src");
            std::sort(left.begin(), left.end());
            EXPECT_EQ(Names(folder), left);
        }
    }
    if (!skipped.empty()) GTEST_SKIP() << "rows as an ordinary user left out: " << skipped;
}

// Failures name the file they concern and the host's reason: a temporary file that takes no
// more bytes, an output on a full disk, a file that cannot be opened for packing.
TEST(ShellEdges, FailuresNameTheFileAndTheHostsReason) {
    Workspace space;
    space.Archive();
    // The spool file of a conversion or a cat from a pipe, under a file size limit low enough
    // that it fills up (SIGXFSZ ignored, so the write fails as on a full disk).
    WriteFile(space.Path() / "large" / "f", std::string(300000, 'z'));
    ASSERT_EQ(RunProcess(CreateTool, {"large", "large.mivm", "n", "1.0.0.0-dev"}, space.Path()).status, 0);
    ASSERT_EQ(RunProcess("/bin/tar", {"-cf", "large.tar", "-C", "large", "f"}, space.Path()).status, 0);
    fs::create_directory(space.Path() / "spool");
    for (const auto& [name, command] : std::vector<std::pair<std::string, std::string>>{
             {"convert", ConvertTool.string() + " - out.mivm < large.tar"}, {"cat", "cat large.mivm | " + CatTool.string() + " - f > cat.out"}}) {
        SCOPED_TRACE(name);
        const auto result = RunProcess("/bin/sh", {"-c", "ulimit -f 100; trap '' XFSZ; export TMPDIR=" + (space.Path() / "spool").string() + "; " + command},
                                       space.Path());
        EXPECT_EQ(result.status, 2);
        const std::string start = "mivraarchive" + name + ": cannot write " + (space.Path() / "spool").string() + "/mivra-spool-";
        const std::string end = " (a temporary file): File too large\n";
        EXPECT_EQ(result.err.rfind(start, 0), 0u) << result.err;
        EXPECT_TRUE(result.err.size() > end.size() && result.err.compare(result.err.size() - end.size(), end.size(), end) == 0) << result.err;
        EXPECT_TRUE(fs::is_empty(space.Path() / "spool"));
        EXPECT_FALSE(fs::exists(space.Path() / "out.mivm"));
    }

    if (!MakeCharacterDevice(space.Path() / "full", 1, 7)) {
        GTEST_SKIP() << "needs root to make a device node";
    }
    const auto converted = RunProcess(ConvertTool, {"--format=tar", "sample.mivm", "full"}, space.Path());
    EXPECT_EQ(converted.status, 2);
    EXPECT_EQ(converted.err, "mivraarchiveconvert: cannot write full: No space left on device\n");
    const auto created = RunProcess(CreateTool, {"src", "full", "n", "1.0.0.0-dev"}, space.Path());
    EXPECT_EQ(created.status, 2);
    EXPECT_EQ(created.err, "mivraarchivecreate: cannot write full: No space left on device\n");

    if (!CannotRunAs(Who::Ordinary).empty()) {
        GTEST_SKIP() << CannotRunAs(Who::Ordinary);
    }
    ASSERT_EQ(chmod((space.Path() / "src" / "a.txt").c_str(), 0), 0);
    const fs::path folder = space.Folder("mine", Nobody);
    const auto unreadable = RunAs(Who::Ordinary, CreateTool, {"../src", "out.mivm", "n", "1.0.0.0-dev"}, folder);
    EXPECT_EQ(unreadable.status, 2);
    EXPECT_EQ(unreadable.err, "mivraarchivecreate: VMException: Cannot open a file to pack it: /a.txt: Permission denied\n");
    EXPECT_TRUE(fs::is_empty(folder));
}
