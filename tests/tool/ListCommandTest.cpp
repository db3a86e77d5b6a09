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

// Runs the list tool as a separate process, with the temporary folder as its working directory.
TEST(ListCommand, PrintsSummaryThenEntriesAndWritesNothing) {
    TempDir dir;
    WriteFile(dir / "demo.mivm", SampleImage());
    const auto result = RunProcess(ListTool, {"demo.mivm"}, dir.Path());
    EXPECT_EQ(result.status, 0) << result.err;
    // Summary lines come first, then one line per entry: a directory as its path and a slash, and
    // a file as its path, a tab and its byte count.
    EXPECT_EQ(result.out, "Mivm Name: demo\nMivm Version: 1.2.3.4-beta\nMivm Info: \nhello\na\t5\nd/\nd/b\t5\n");
    // Only demo.mivm remains in the folder, so listing created nothing.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

TEST(ListCommand, ControlBytesInNamesAreEscaped) {
    TempDir dir;
    // The name holds an escape byte, a newline, a tab and a backslash, and each must come out as a
    // visible escape.
    const std::string hostile = "evil\x1b[2J\n\tname\\";
    WriteFile(dir / "a.mivm", Image({StringsSection({hostile}), ResourceSection(std::string("x")),
                                     TreeSection(DirectoryEntry({{0, FileEntry(0)}}))}));
    const auto result = RunProcess(ListTool, {"a.mivm"}, dir.Path());
    EXPECT_EQ(result.status, 0);
    // The escaped name is followed by a tab and 1, the size of resource x.
    EXPECT_NE(result.out.find("evil\\x1b[2J\\n\\tname\\\\\t1\n"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find('\x1b'), std::string::npos);
}

TEST(ListCommand, PrintsExactlyThePathsTheExtractorCreates) {
    TempDir dir;
    // Resources hold 1, 2 and 3 bytes. C: holds ./z on resource 2, d: holds f on resource 0, and
    // .. holds x/../y on resource 1.
    WriteFile(dir / "a.mivm",
              Image({StringsSection({"C:", "d:", "f", "..", "x/../y", "./z"}), ResourceSection(std::string("1")),
                     ResourceSection(std::string("22")), ResourceSection(std::string("333")),
                     TreeSection(DirectoryEntry({{0, DirectoryEntry({{5, FileEntry(2)}})},
                                                 {1, DirectoryEntry({{2, FileEntry(0)}})},
                                                 {3, DirectoryEntry({{4, FileEntry(1)}})}}))}));
    const auto listed = RunProcess(ListTool, {"a.mivm"}, dir.Path());
    ASSERT_EQ(listed.status, 0) << listed.err;
    const auto extracted = RunProcess(MIVRA_EXTRACT_TOOL, {"a.mivm", "out"}, dir.Path());
    ASSERT_EQ(extracted.status, 0) << extracted.err;

    std::string created;
    for (const auto& [path, content] : Snapshot(dir / "out")) {
        created += content == "<dir>" ? path + "/\n" : path + "\t" + std::to_string(content.size()) + "\n";
    }
    // Keeping only the text after the first empty line leaves just the entry lines.
    const std::string entries = listed.out.substr(listed.out.find("\n\n") + 2);
    // ./z lands as z, and .. with x/../y lands as y at the top, while C: and d: stay plain
    // directories.
    EXPECT_EQ(entries, "C:/\nC:/z\t3\nd:/\nd:/f\t1\ny\t2\n");
    EXPECT_EQ(created, entries);  // the snapshot is sorted; so is this tree's listing
}

TEST(ListCommand, StatusesMatchTheExtractor) {
    TempDir dir;
    const auto usage = RunProcess(ListTool, {}, dir.Path());
    EXPECT_EQ(usage.status, 1);
    EXPECT_EQ(usage.err, "USAGE: " + ListTool.string() + " <archive.mivm>\n");

    // An archive that cannot be opened is reported on standard output, with the system's reason
    // and status 1.
    const auto missing = RunProcess(ListTool, {"missing.mivm"}, dir.Path());
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "ERROR: could not open missing.mivm: No such file or directory\n");

    fs::create_directory(dir / "folder");
    const auto folder = RunProcess(ListTool, {"folder"}, dir.Path());
    EXPECT_EQ(folder.status, 1);
    EXPECT_EQ(folder.out, "ERROR: could not open folder: Is a directory\n");
    EXPECT_EQ(folder.err, "");

    WriteFile(dir / "bad.mivm", std::string("X"));
    const auto bad = RunProcess(ListTool, {"bad.mivm"}, dir.Path());
    // A one-byte file fails while being read: status 2, nothing on standard output, and the
    // exception with offset 1 on standard error.
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err, "mivraarchivelist: VMException: End of file, could not read 18 byte(s)., offset=1\n");
}
