// The limits the manual pages and the README state are the ones the code enforces.

#include <gtest/gtest.h>

#include <regex>

#include <mivra/archive/MivraArchiveExtract.hpp>
#include "support/Files.hpp"

namespace fs = std::filesystem;

TEST(DocumentedLimits, EveryStatedTreeDepthIsTheEnforcedOne) {
    const fs::path source = MIVRA_SOURCE_DIR;
    // Words may be broken across lines in the pages.
    const std::regex stated(R"(deeper\s+than\s+(\S+)\s+levels)");
    for (const char* document : {"README.md", "man/mivraarchiveextract.1", "man/mivraarchivecreate.1"}) {
        SCOPED_TRACE(document);
        const std::string text = MivraTest::ReadFile(source / document);
        int found = 0;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), stated); it != std::sregex_iterator(); ++it, ++found) {
            EXPECT_EQ((*it)[1].str(), std::to_string(Orvane::MivraLang::MaxTreeDepth));
        }
        EXPECT_GT(found, 0) << "the depth limit is not stated";
    }
}
