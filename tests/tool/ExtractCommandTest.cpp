// The mivraarchiveextract command, run as a process.

#include <gtest/gtest.h>

#include <fstream>

#include "support/ArchiveBuilder.hpp"
#include "support/Files.hpp"
#include "support/RunProcess.hpp"
#include "support/TempDir.hpp"

using namespace MivraTest;
namespace fs = std::filesystem;

namespace {

const fs::path Tool = MIVRA_EXTRACT_TOOL;

// Each test gets a fresh TempDir as the tool's working directory, so relative archive and target
// names resolve inside it and emptiness checks see only what the run created.
class ExtractCommand : public ::testing::Test {
protected:
    // The expected usage line embeds this same `Tool` path, so the tool is expected to print the
    // path it was started by.
    ProcessResult Run(const std::vector<std::string>& args) { return RunProcess(Tool, args, dir.Path()); }
    TempDir dir;
};

// Standard output of a successful run on `SampleImage()`: name, version, an empty Info value, then
// a fourth line "hello".
const char* const SampleLines = "Mivm Name: demo\nMivm Version: 1.2.3.4-beta\nMivm Info: \nhello\n";

} // namespace

TEST_F(ExtractCommand, TooFewArgumentsPrintUsage) {
    // Neither no arguments nor the archive alone reaches the two required ones; usage goes to
    // standard output with status 1, not to standard error.
    for (const auto& args : std::vector<std::vector<std::string>>{{}, {"a.mivm"}}) {
        const auto result = Run(args);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "USAGE: " + Tool.string() + " <archive.mivm> <dirasroot>\n");
        EXPECT_EQ(result.err, "");
    }
    EXPECT_TRUE(fs::is_empty(dir.Path()));
}

TEST_F(ExtractCommand, MissingArchiveOrADirectoryIsAnOpenErrorAndCreatesNothing) {
    fs::create_directory(dir / "folder");
    // A directory opens on this host, but holds no archive to read.
    for (const std::string archive : {"missing.mivm", "folder"}) {
        SCOPED_TRACE(archive);
        const auto result = Run({archive, "out"});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "ERROR: could not open " + archive + "\n");
        EXPECT_EQ(result.err, "");
        // The open failure is reported before the target directory is made.
        EXPECT_FALSE(fs::exists(dir / "out"));
    }
}

TEST_F(ExtractCommand, SuccessPrintsFourLinesAndIgnoresExtraArguments) {
    WriteFile(dir / "demo.mivm", SampleImage());
    // Arguments past the second are dropped, and the missing parent "out" of the target is created
    // along the way.
    const auto result = Run({"demo.mivm", "out/nested", "ignored", "too"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, SampleLines);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(ReadFile(dir / "out/nested/a"), "third");
    EXPECT_EQ(ReadFile(dir / "out/nested/d/b"), "first");
    // The scratch directory the resources pass through is removed once the tree has placed them.
    EXPECT_FALSE(fs::exists(dir / "out/nested/__resdir_tmp"));
}

TEST_F(ExtractCommand, RelativeTargetsLandBelowTheWorkingDirectory) {
    WriteFile(dir / "demo.mivm", SampleImage());
    // A first part ending in ":" is no drive on this host: "q:" is a folder of the working
    // directory like any other name.
    for (const std::string target : {"out", "q:", "q:/inner", "./r:/x"}) {
        SCOPED_TRACE(target);
        const auto result = Run({"demo.mivm", target});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(ReadFile(dir / target / "a"), "third");
        EXPECT_EQ(ReadFile(dir / target / "d/b"), "first");
    }
}

TEST_F(ExtractCommand, NoNameOrInfoGivesBareLines) {
    // With no sections, the name and info lines are empty and the fourth line is blank, yet the
    // version still comes from the header.
    WriteFile(dir / "bare.mivm", Image({}));
    const auto result = Run({"bare.mivm", "out"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "Mivm Name: \nMivm Version: 1.2.3.4-beta\nMivm Info: \n\n");
}

// Status 2 with a program-name prefix on standard error separates reader failures from the status
// 1 argument and open errors, which print to standard output.
TEST_F(ExtractCommand, ReaderFailuresGoToStandardErrorWithStatusTwo) {
    struct Row {
        const char* name;
        Bytes image;
        std::string message;
    };
    ImageOptions newer;
    // This runtime field makes the reader report the running runtime as too old.
    newer.runtime = {1, 0, 0, 0, 1};
    ImageOptions badMagic;
    badMagic.magic = "OMIVRAVX";
    const std::vector<Row> rows = {
        {"runtime too old", Image({}, newer), "VMException: Runtime is too old."},
        {"bad magic", Image({}, badMagic), "VMException: Invalid OMivraVM image."},
        {"empty file", {}, "VMException: End of file, could not read 18 byte(s)., offset=0"},
        {"bad string index", Image({NameSection(3)}),
         "VMException: String does not exist in OMivraVM file, expected string index: 3, total strings: 0"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        WriteFile(dir / "bad.mivm", row.image);
        const auto result = Run({"bad.mivm", "out"});
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "mivraarchiveextract: " + row.message + "\n");
    }
    // The header checks precede the first filesystem call.
    WriteFile(dir / "bad.mivm", Image({}, newer));
    // Only the absence of "fresh" matters here, so the result is ignored.
    Run({"bad.mivm", "fresh"});
    EXPECT_FALSE(fs::exists(dir / "fresh"));
}

TEST_F(ExtractCommand, TruncatedArchivesNeverSucceed) {
    const Bytes whole = SampleImage();
    // Every proper prefix, from zero bytes to one short of the whole, goes to its own target so no
    // earlier partial output affects a later cut.
    for (size_t length = 0; length < whole.size(); ++length) {
        SCOPED_TRACE("cut at " + std::to_string(length));
        WriteFile(dir / "cut.mivm", Bytes(whole.begin(), whole.begin() + static_cast<long>(length)));
        const auto result = Run({"cut.mivm", "out" + std::to_string(length)});
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        // `rfind(prefix, 0) == 0` holds only when the text starts with the prefix; the rest of the
        // message depends on where the cut falls.
        EXPECT_EQ(result.err.rfind("mivraarchiveextract: ", 0), 0u);
    }
}

TEST_F(ExtractCommand, ReadsAnArchiveFromAPipe) {
    // The code section must be read through, not seeked past, on a pipe.
    WriteFile(dir / "demo.mivm", SampleImage());
    // `cat` feeds the archive through a pipe read as /dev/stdin; the tool path is single-quoted so
    // the shell keeps it as one word.
    const auto result = RunProcess("/bin/sh", {"-c", "cat demo.mivm | '" + Tool.string() + "' /dev/stdin out"}, dir.Path());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, SampleLines);
    EXPECT_EQ(ReadFile(dir / "out/a"), "third");
}
