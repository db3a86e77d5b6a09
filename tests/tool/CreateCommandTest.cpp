// The mivraarchivecreate command, run as a process, and its archives read back by
// mivraarchiveextract.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>

#include "support/Files.hpp"
#include "support/RunProcess.hpp"
#include "support/TempDir.hpp"

using namespace MivraTest;
namespace fs = std::filesystem;

namespace {

// Runs the create tool as a separate process inside a temporary folder and checks its exit status,
// exact messages and the files it leaves behind. Archives it makes are read back with the extract
// and list tools, so each test covers a round trip. Listing takes the sorted top-level names of
// the folder and shows that no partial or stray file remains after success or failure. The tests
// cover argument and version checks, byte-exact round trips, failures that keep a previous
// archive, output independent of directory listing order, and leaving the tool's own output out of
// the archive.
const fs::path CreateTool = MIVRA_CREATE_TOOL;
const fs::path ExtractTool = MIVRA_EXTRACT_TOOL;
const fs::path ListTool = MIVRA_LIST_TOOL;
// The usage line names the tool by the path it was started with, so the expected text is built
// from that path.
const std::string Usage = "USAGE: " + CreateTool.string() + " <sourcedir> <archive.mivm> <name> <version> [info]\n";

class CreateCommand : public ::testing::Test {
protected:
    ProcessResult Create(const std::vector<std::string>& args) { return RunProcess(CreateTool, args, dir.Path()); }
    std::vector<std::string> Listing() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.Path())) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    TempDir dir;
};

} // namespace

TEST_F(CreateCommand, UsageAndHelp) {
    // Three arguments are one short of the four required ones.
    const auto tooFew = Create({"src", "a.mivm", "name"});
    EXPECT_EQ(tooFew.status, 1);
    EXPECT_EQ(tooFew.out, "");
    EXPECT_EQ(tooFew.err, Usage);

    const auto help = Create({"--help"});
    EXPECT_EQ(help.status, 0);
    // rfind at position 0 tests only that standard output begins with the usage text; help may add
    // more after it.
    EXPECT_EQ(help.out.rfind(Usage, 0), 0u);
    EXPECT_TRUE(Listing().empty());
}

TEST_F(CreateCommand, MalformedVersionsAreUsageErrors) {
    fs::create_directories(dir / "src");
    // Each string breaks one rule: no stage, no build, unknown stage, 256 as major, 16384 as
    // build, trailing space, leading minus, empty part, letters, five parts, or nothing at all.
    for (const char* version : {"1.2.3.4", "1.2.3-beta", "1.2.3.4-gamma", "256.0.0.0-dev", "0.0.0.16384-dev",
                                "1.2.3.4-beta ", "-1.2.3.4-dev", "1..3.4-dev", "a.b.c.d-dev", "1.2.3.4.5-dev", ""}) {
        SCOPED_TRACE(version);
        const auto result = Create({"src", "a.mivm", "n", version});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "mivraarchivecreate: malformed version " + std::string(version) +
                                  " (expected major.minor.patch.build-stage, e.g. 1.2.3.4-beta)\n" + Usage);
    }
    // No refused run may create the archive or a temporary file.
    EXPECT_EQ(Listing(), std::vector<std::string>{"src"});
}

TEST_F(CreateCommand, PackedTreeExtractsToTheSameBytes) {
    WriteFile(dir / "src" / "docs" / "a.txt", "alpha");
    // NUL and 0xFF bytes show that contents are copied as bytes, not as text.
    WriteFile(dir / "src" / "b.bin", std::string("\0\1\2\xff", 4));
    const auto created = Create({"src", "out.mivm", "demo", "2.0.1.7-prod", "line one\nline two"});
    ASSERT_EQ(created.status, 0) << created.err;
    EXPECT_EQ(created.out, "");
    EXPECT_EQ(Listing(), (std::vector<std::string>{"out.mivm", "src"}));  // no partial file left

    const auto extracted = RunProcess(ExtractTool, {"out.mivm", "copy"}, dir.Path());
    ASSERT_EQ(extracted.status, 0) << extracted.err;
    // The extract tool prints the info on the line after its label, newline included, as the
    // archive stored it.
    EXPECT_EQ(extracted.out, "Mivm Name: demo\nMivm Version: 2.0.1.7-prod\nMivm Info: \nline one\nline two\n");
    EXPECT_EQ(ReadFile(dir / "copy" / "docs" / "a.txt"), "alpha");
    EXPECT_EQ(ReadFile(dir / "copy" / "b.bin"), std::string("\0\1\2\xff", 4));
}

TEST_F(CreateCommand, FailureLeavesNoArchiveUnderItsName) {
    WriteFile(dir / "out.mivm", "previous archive");
    // The name is printed whole, its control bytes escaped.
    const auto missing = Create({"no\x1b[2Jwhere", "out.mivm", "n", "1.0.0.0-dev"});
    EXPECT_EQ(missing.status, 2);
    // The escape byte is printed as the four characters \x1b, so it cannot act on the terminal.
    EXPECT_EQ(missing.err, "mivraarchivecreate: cannot pack no\\x1b[2Jwhere: No such file or directory\n");

    fs::create_directories(dir / "src" / "a");
    // A link to ".." inside src/a makes the walk come back to src, a loop the tool must refuse.
    fs::create_symlink("..", dir / "src" / "a" / "loop");
    const auto loop = Create({"src", "out.mivm", "n", "1.0.0.0-dev"});
    EXPECT_EQ(loop.status, 2);
    EXPECT_NE(loop.err.find("Directory loop"), std::string::npos) << loop.err;
    // The archive written earlier under the same name is untouched after both failures.
    EXPECT_EQ(ReadFile(dir / "out.mivm"), "previous archive");
    EXPECT_EQ(Listing(), (std::vector<std::string>{"out.mivm", "src"}));
}

TEST_F(CreateCommand, OutputThatCannotBeWrittenLeavesNoArchive) {
    // A file-size limit of 64 KiB makes writes past it fail (with the signal ignored), as a
    // full disk would.
    WriteFile(dir / "src" / "big", std::string(300000, 'b'));
    WriteFile(dir / "out.mivm", "previous archive");
    // With sh, ulimit -f counts 512-byte blocks, so 128 is 64 KiB; ignoring SIGXFSZ makes the
    // write fail with EFBIG instead of killing the tool, and exec makes the tool's status the
    // shell's.
    const auto result = RunProcess("/bin/sh",
                                   {"-c", "trap '' XFSZ; ulimit -f 128; exec '" + CreateTool.string() + "' src out.mivm n 1.0.0.0-dev"},
                                   dir.Path());
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "mivraarchivecreate: cannot write out.mivm: File too large\n");
    // A failed write must not replace the old archive or leave a partial file beside it.
    EXPECT_EQ(ReadFile(dir / "out.mivm"), "previous archive");
    EXPECT_EQ(Listing(), (std::vector<std::string>{"out.mivm", "src"}));
}

// Children are packed in byte order of their names, so the listing order of the host (hash
// order on one filesystem, newest first on another) never shows in the archive.
TEST_F(CreateCommand, OneTreePacksToTheSameBytesWhateverItsFilesystemLists) {
    // The list is deliberately unsorted; build writes it forward and backward so the two trees are
    // created in opposite orders.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"b.txt", "bee"}, {"A", "upper"},     {"d/y", "why"},  {"_z", ""},     {"a", "lower"},
        {"\xc3\xa9t\xc3\xa9", "summer"},      {"d/x", "ex"},   {"d/e/1", "1"}, {"D", "upper d"},
    };
    auto build = [&](const fs::path& root, bool reversed) {
        fs::create_directories(root);
        if (reversed) {
            for (auto it = files.rbegin(); it != files.rend(); ++it) WriteFile(root / it->first, it->second);
        } else {
            for (const auto& [path, content] : files) WriteFile(root / path, content);
        }
    };
    std::vector<std::pair<std::string, fs::path>> sources = {{"forward", dir / "forward"}, {"reversed", dir / "reversed"}};
    build(dir / "forward", false);
    build(dir / "reversed", true);
    // A memory filesystem lists in the order of creation, unlike the disk's hashed order.
    std::unique_ptr<TempDir> memory;
    if (fs::is_directory("/dev/shm")) {
        memory = std::make_unique<TempDir>("/dev/shm");
        build(memory->Path() / "forward", false);
        build(memory->Path() / "reversed", true);
        sources.emplace_back("memory forward", memory->Path() / "forward");
        sources.emplace_back("memory reversed", memory->Path() / "reversed");
    } else {
        std::printf("no /dev/shm here: only the disk copies are compared\n");
    }

    std::string first;
    for (const auto& [name, source] : sources) {
        SCOPED_TRACE(name);
        const auto created = Create({source.string(), name + ".mivm", "same", "1.0.0.0-dev"});
        ASSERT_EQ(created.status, 0) << created.err;
        const std::string bytes = ReadFile(dir / (name + ".mivm"));
        // The first archive's bytes become the reference that every other source must match
        // exactly.
        if (first.empty()) first = bytes;
        EXPECT_EQ(bytes, first);
    }
    const auto listed = RunProcess(ListTool, {"forward.mivm"}, dir.Path());
    // Byte order puts "A" and "D" (0x41, 0x44) before "_z" (0x5F), then the lowercase names, with
    // the non-ASCII name last; folders are shown with a trailing slash and no size.
    EXPECT_EQ(listed.out, "Mivm Name: same\nMivm Version: 1.0.0.0-dev\nMivm Info: \n\n"
                          "A\t5\nD\t7\n_z\t0\na\t5\nb.txt\t3\nd/\nd/e/\nd/e/1\t1\nd/x\t2\nd/y\t3\n\xc3\xa9t\xc3\xa9\t6\n");
}

// An archive written inside its own source leaves out its partial file and the archive it
// replaces, however the destination is spelled, and says so once.
TEST_F(CreateCommand, OwnOutputIsNeverPacked) {
    WriteFile(dir / "src" / "keep.txt", "kept");
    WriteFile(dir / "src" / "self.mivm", "an older archive");
    fs::create_directory_symlink("src", dir / "alias");
    // Both spellings name the same file, one through the alias link and a "." part, so the check
    // must go by the file, not by the text of the path.
    for (const std::string destination : {"src/self.mivm", "alias/./self.mivm"}) {
        SCOPED_TRACE(destination);
        const auto created = Create({"src", destination, "self", "1.0.0.0-dev"});
        ASSERT_EQ(created.status, 0) << created.err;
        const std::string notice = "mivraarchivecreate: leaving its own output out of the archive: ";
        EXPECT_EQ(created.err.rfind(notice, 0), 0u) << created.err;
        // Searching from position 1 finds any repeat of the notice after the one at the start.
        EXPECT_EQ(created.err.find(notice, 1), std::string::npos) << "said more than once";
        const auto listed = RunProcess(ListTool, {"src/self.mivm"}, dir.Path());
        // Only keep.txt is packed: neither the older self.mivm nor the partial file written beside
        // it appears.
        EXPECT_EQ(listed.out, "Mivm Name: self\nMivm Version: 1.0.0.0-dev\nMivm Info: \n\nkeep.txt\t4\n");
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir / "src")) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        // After each of the two runs, src holds just the kept file and the new archive, with no
        // temporary file left.
        EXPECT_EQ(names, (std::vector<std::string>{"keep.txt", "self.mivm"}));
    }
}
