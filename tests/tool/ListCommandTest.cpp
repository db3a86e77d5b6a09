// The mivraarchivelist command, run as a process.

#include <gtest/gtest.h>

#include <fstream>

#include "support/ArchiveBuilder.hpp"
#include "support/Files.hpp"
#include "support/RunProcess.hpp"
#include "support/TempDir.hpp"

using namespace MivraTest;
namespace fs = std::filesystem;

namespace {

const fs::path ListTool = MIVRA_LIST_TOOL;

} // namespace

TEST(ListCommand, PrintsSummaryThenEntriesAndWritesNothing) {
    TempDir dir;
    WriteFile(dir / "demo.mivm", SampleImage());
    const auto result = RunProcess(ListTool, {"demo.mivm"}, dir.Path());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "Mivm Name: demo\nMivm Version: 1.2.3.4-beta\nMivm Info: \nhello\na\t5\nd/\nd/b\t5\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

TEST(ListCommand, ControlBytesInNamesAreEscaped) {
    TempDir dir;
    const std::string hostile = "evil\x1b[2J\n\tname\\";
    WriteFile(dir / "a.mivm", Image({StringsSection({hostile}), ResourceSection(std::string("x")),
                                     TreeSection(DirectoryEntry({{0, FileEntry(0)}}))}));
    const auto result = RunProcess(ListTool, {"a.mivm"}, dir.Path());
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.out.find("evil\\x1b[2J\\n\\tname\\\\\t1\n"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find('\x1b'), std::string::npos);
}

TEST(ListCommand, StatusesMatchTheExtractor) {
    TempDir dir;
    const auto usage = RunProcess(ListTool, {}, dir.Path());
    EXPECT_EQ(usage.status, 1);
    EXPECT_EQ(usage.out, "USAGE: " + ListTool.string() + " <archive.mivm>\n");

    const auto missing = RunProcess(ListTool, {"missing.mivm"}, dir.Path());
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "ERROR: could not open missing.mivm\n");

    WriteFile(dir / "bad.mivm", std::string("X"));
    const auto bad = RunProcess(ListTool, {"bad.mivm"}, dir.Path());
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err, "mivraarchivelist: VMException: End of file, could not read 18 byte(s)., offset=1\n");
}
