// What every tool answers to --version, run as a process.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/RunProcess.hpp"
#include "support/TempDir.hpp"

using namespace MivraTest;

TEST(ToolVersion, EveryToolPrintsItsNameAndTheProjectVersion) {
    struct Row {
        std::string name;
        std::filesystem::path program;
    };
    const std::vector<Row> rows = {
        {"mivraarchiveextract", MIVRA_EXTRACT_TOOL},
        {"mivraarchivecreate", MIVRA_CREATE_TOOL},
        {"mivraarchivelist", MIVRA_LIST_TOOL},
        {"mivraarchivecat", MIVRA_CAT_TOOL},
        {"mivraarchiveconvert", MIVRA_CONVERT_TOOL},
    };
    TempDir dir;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto result = RunProcess(row.program, {"--version"}, dir.Path());
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, row.name + " " + MIVRA_PROJECT_VERSION + "\n");
        EXPECT_EQ(result.err, "");
    }
}

TEST(ToolVersion, ExtractorTakesVersionAsAnArchiveWhenATargetFollows) {
    // Only a lone --version asks for the version; with two arguments it is an archive path.
    TempDir dir;
    const auto result = RunProcess(MIVRA_EXTRACT_TOOL, {"--version", "out"}, dir.Path());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "ERROR: could not open --version\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "out"));
}
