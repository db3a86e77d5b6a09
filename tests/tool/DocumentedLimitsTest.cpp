// The limits the manual pages and the README state are the ones the code enforces.

#include <gtest/gtest.h>

#include <cctype>
#include <vector>

#include <mivra/archive/MivraArchiveExtract.hpp>
#include "support/Files.hpp"

namespace fs = std::filesystem;

namespace {

/// Every N of "deeper than N levels" in `text`; words may be broken across lines.
std::vector<std::string> StatedDepths(const std::string& text) {
    std::vector<std::string> depths;
    const std::string lead = "deeper than";
    for (size_t at = text.find(lead); at != std::string::npos; at = text.find(lead, at + 1)) {
        size_t start = at + lead.size();
        while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
        size_t end = start;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
        size_t next = end;
        while (next < text.size() && std::isspace(static_cast<unsigned char>(text[next]))) ++next;
        if (text.compare(next, 6, "levels") == 0) depths.push_back(text.substr(start, end - start));
    }
    return depths;
}

} // namespace

TEST(DocumentedLimits, EveryStatedTreeDepthIsTheEnforcedOne) {
    const fs::path source = MIVRA_SOURCE_DIR;
    for (const char* document : {"README.md", "man/mivraarchiveextract.1", "man/mivraarchivecreate.1"}) {
        SCOPED_TRACE(document);
        const auto depths = StatedDepths(MivraTest::ReadFile(source / document));
        EXPECT_FALSE(depths.empty()) << "the depth limit is not stated";
        for (const auto& depth : depths) EXPECT_EQ(depth, std::to_string(Orvane::MivraLang::MaxTreeDepth));
    }
}
