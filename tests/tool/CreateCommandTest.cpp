// The mivraarchivecreate command, run as a process, and its archives read back by
// mivraarchiveextract.

#include <gtest/gtest.h>

#include <fstream>

#include "support/Files.hpp"
#include "support/RunProcess.hpp"
#include "support/TempDir.hpp"

using namespace MivraTest;
namespace fs = std::filesystem;

namespace {

const fs::path CreateTool = MIVRA_CREATE_TOOL;
const fs::path ExtractTool = MIVRA_EXTRACT_TOOL;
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
    const auto tooFew = Create({"src", "a.mivm", "name"});
    EXPECT_EQ(tooFew.status, 1);
    EXPECT_EQ(tooFew.out, Usage);

    const auto help = Create({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind(Usage, 0), 0u);
    EXPECT_TRUE(Listing().empty());
}

TEST_F(CreateCommand, MalformedVersionsAreUsageErrors) {
    fs::create_directories(dir / "src");
    for (const char* version : {"1.2.3.4", "1.2.3-beta", "1.2.3.4-gamma", "256.0.0.0-dev", "0.0.0.16384-dev",
                                "1.2.3.4-beta ", "-1.2.3.4-dev", "1..3.4-dev", "a.b.c.d-dev", "1.2.3.4.5-dev", ""}) {
        SCOPED_TRACE(version);
        const auto result = Create({"src", "a.mivm", "n", version});
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.out.find(Usage), std::string::npos);
    }
    EXPECT_EQ(Listing(), std::vector<std::string>{"src"});
}

TEST_F(CreateCommand, PackedTreeExtractsToTheSameBytes) {
    WriteFile(dir / "src" / "docs" / "a.txt", "alpha");
    WriteFile(dir / "src" / "b.bin", std::string("\0\1\2\xff", 4));
    const auto created = Create({"src", "out.mivm", "demo", "2.0.1.7-prod", "line one\nline two"});
    ASSERT_EQ(created.status, 0) << created.err;
    EXPECT_EQ(created.out, "");
    EXPECT_EQ(Listing(), (std::vector<std::string>{"out.mivm", "src"}));  // no partial file left

    const auto extracted = RunProcess(ExtractTool, {"out.mivm", "copy"}, dir.Path());
    ASSERT_EQ(extracted.status, 0) << extracted.err;
    EXPECT_EQ(extracted.out, "Mivm Name: demo\nMivm Version: 2.0.1.7-prod\nMivm Info: \nline one\nline two\n");
    EXPECT_EQ(ReadFile(dir / "copy" / "docs" / "a.txt"), "alpha");
    EXPECT_EQ(ReadFile(dir / "copy" / "b.bin"), std::string("\0\1\2\xff", 4));
}

TEST_F(CreateCommand, FailureLeavesNoArchiveUnderItsName) {
    WriteFile(dir / "out.mivm", "previous archive");
    // The name is printed whole, its control bytes escaped.
    const auto missing = Create({"no\x1b[2Jwhere", "out.mivm", "n", "1.0.0.0-dev"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, "mivraarchivecreate: not a directory: no\\x1b[2Jwhere\n");

    fs::create_directories(dir / "src" / "a");
    fs::create_symlink("..", dir / "src" / "a" / "loop");
    const auto loop = Create({"src", "out.mivm", "n", "1.0.0.0-dev"});
    EXPECT_EQ(loop.status, 2);
    EXPECT_NE(loop.err.find("Directory loop"), std::string::npos) << loop.err;
    EXPECT_EQ(ReadFile(dir / "out.mivm"), "previous archive");
    EXPECT_EQ(Listing(), (std::vector<std::string>{"out.mivm", "src"}));
}

TEST_F(CreateCommand, OutputThatCannotBeWrittenLeavesNoArchive) {
    // A file-size limit of 64 KiB makes writes past it fail (with the signal ignored), as a
    // full disk would.
    WriteFile(dir / "src" / "big", std::string(300000, 'b'));
    WriteFile(dir / "out.mivm", "previous archive");
    const auto result = RunProcess("/bin/sh",
                                   {"-c", "trap '' XFSZ; ulimit -f 128; exec '" + CreateTool.string() + "' src out.mivm n 1.0.0.0-dev"},
                                   dir.Path());
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "mivraarchivecreate: cannot write out.mivm: File too large\n");
    EXPECT_EQ(ReadFile(dir / "out.mivm"), "previous archive");
    EXPECT_EQ(Listing(), (std::vector<std::string>{"out.mivm", "src"}));
}
