// The mivraarchivecat command, run as a process, from files and from pipes.

#include <gtest/gtest.h>

#include "support/ArchiveBuilder.hpp"
#include "support/Files.hpp"
#include "support/RunProcess.hpp"
#include "support/TempDir.hpp"

using namespace MivraTest;
namespace fs = std::filesystem;

namespace {

// The path comes from the MIVRA_CAT_TOOL macro at compile time.
const fs::path CatTool = MIVRA_CAT_TOOL;

// Single quotes make the shell keep the tool's path as one word.
std::string Quoted(const std::string& text) { return "'" + text + "'"; }

} // namespace

TEST(CatCommand, PrintsNamedFilesInArgumentOrder) {
    // SampleImage: a -> "third", d/ -> { b -> "first" }; a truncated copy of it as well.
    TempDir dir;
    WriteFile(dir / "demo.mivm", SampleImage());
    Bytes cut = SampleImage();
    // Dropping the last 20 bytes makes the archive end early, for the malformed rows.
    cut.resize(cut.size() - 20);
    WriteFile(dir / "cut.mivm", cut);
    // folder.mivm is the third entry of the folder, the count checked after the rows.
    fs::create_directory(dir / "folder.mivm");
    const std::string cat = Quoted(CatTool.string());
    // The offset that ends the message is the cut file's size when read from the file, and 0 when
    // the same bytes come through a pipe.
    const std::string cutError = "mivraarchivecat: VMException: End of file, could not read 4 byte(s)., offset=";

    struct Row {
        const char* name;
        std::string command;
        int status;
        std::string out;
        std::string err;
    };
    // A missing path or a directory is reported and skipped while the remaining paths still print,
    // with status 1; a malformed archive gives status 2; an archive that cannot be opened is
    // reported on standard output.
    const std::vector<Row> rows = {
        {"one file", cat + " demo.mivm d/b", 0, "first", ""},
        {"several, repeated, in argument order", cat + " demo.mivm a d/b a", 0, "thirdfirstthird", ""},
        {"a missing path", cat + " demo.mivm nope a", 1, "third", "mivraarchivecat: not a file in the archive: nope\n"},
        {"a directory", cat + " demo.mivm a d", 1, "third", "mivraarchivecat: not a file in the archive: d\n"},
        {"paths are written as the list prints them", cat + " demo.mivm /a ./a", 1, "",
         "mivraarchivecat: not a file in the archive: /a\nmivraarchivecat: not a file in the archive: ./a\n"},
        {"a hostile missing path is escaped", cat + " demo.mivm \"$(printf 'x\\033[2J')\"", 1, "",
         "mivraarchivecat: not a file in the archive: x\\x1b[2J\n"},
        {"from a pipe", "cat demo.mivm | " + cat + " - d/b nope a", 1, "firstthird",
         "mivraarchivecat: not a file in the archive: nope\n"},
        {"a malformed archive", cat + " cut.mivm a", 2, "", cutError + std::to_string(cut.size()) + "\n"},
        {"a malformed archive from a pipe", "cat cut.mivm | " + cat + " - a", 2, "", cutError + "0\n"},
        {"an archive that cannot be opened", cat + " missing.mivm a", 1, "ERROR: could not open missing.mivm: No such file or directory\n", ""},
        {"a directory as the archive", cat + " folder.mivm a", 1,
         "ERROR: could not open folder.mivm: Is a directory\n", ""},
        {"too few arguments", cat + " demo.mivm", 1, "", "USAGE: " + CatTool.string() + " <archive.mivm> <path>...\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Every row runs through sh in the temporary folder, so pipes and the relative names work.
        const auto result = RunProcess("/bin/sh", {"-c", row.command}, dir.Path());
        EXPECT_EQ(result.status, row.status);
        EXPECT_EQ(result.out, row.out);
        EXPECT_EQ(result.err, row.err);
    }
    // Nothing is ever written beside the archive, from a pipe neither.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 3);
}

TEST(CatCommand, HelpAndVersion) {
    const auto help = RunProcess(CatTool, {"--help"});
    EXPECT_EQ(help.status, 0);
    // rfind at position 0 matches only at the start, so this checks that the output begins with
    // the usage line.
    EXPECT_EQ(help.out.rfind("USAGE: " + CatTool.string() + " <archive.mivm> <path>...\n", 0), 0u);
    const auto version = RunProcess(CatTool, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("mivraarchivecat ", 0), 0u);
}

TEST(CatCommand, NamesAreRawBytesNotTheListingsEscapes) {
    TempDir dir;
    // One name holding a tab, a backslash and a byte past ASCII.
    const std::string raw = "tab\there\\\xff";
    WriteFile(dir / "a.mivm", Image({StringsSection({raw}), ResourceSection(std::string("bytes")),
                                     TreeSection(DirectoryEntry({{0, FileEntry(0)}}))}));
    const auto listed = RunProcess(MIVRA_LIST_TOOL, {"a.mivm"}, dir.Path());
    ASSERT_EQ(listed.status, 0) << listed.err;
    const std::string escaped = "tab\\there\\\\\xff";  // bytes past ASCII pass as they are
    // The listing escapes the tab and the backslash, and gives the size 5 after a tab.
    EXPECT_NE(listed.out.find(escaped + "\t5\n"), std::string::npos) << listed.out;

    const auto byRaw = RunProcess(CatTool, {"a.mivm", raw}, dir.Path());
    EXPECT_EQ(byRaw.status, 0) << byRaw.err;
    EXPECT_EQ(byRaw.out, "bytes");
    // The escaped spelling names nothing: the cat tool matches names byte for byte.
    const auto byEscape = RunProcess(CatTool, {"a.mivm", escaped}, dir.Path());
    EXPECT_EQ(byEscape.status, 1);
    EXPECT_EQ(byEscape.out, "");
}
