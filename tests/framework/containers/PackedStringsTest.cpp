#include <mivra/framework/containers/PackedStrings.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Orvane::Framework::Containers {
namespace {

constexpr size_t Block = PackedStrings<uint32_t>::BlockSize;

struct Layout {
    std::string name;
    std::vector<std::string> entries;
    /// Pieces each entry is appended in; 0 for `Add`.
    size_t piece = 0;
};

// Entries come back whole and in order whatever block boundaries they meet: empty entries, one
// filling a block exactly, one that does not fit the rest of its block, ones longer than a
// block, one built in pieces; and an entry once added never moves.
TEST(PackedStringsTest, EntriesSurviveEveryBlockBoundary) {
    const std::vector<Layout> layouts = {
        {"empty entries", {"", "", "a", "", ""}},
        {"block filled exactly", {std::string(Block, 'x'), "next", ""}},
        {"entry that does not fit", {std::string(Block - 10, 'x'), std::string(20, 'y'), "z"}},
        {"entry over several blocks", {"a", std::string(3 * Block + 5, 'l'), "b", std::string(Block + 1, 'm')}},
        {"entries built in pieces", {"head", std::string(5 * Block + 123, 'p'), std::string(Block - 3, 'q'), "tail"}, 1000},
        {"many short names", std::vector<std::string>(100000, "name-of-sixteen!")},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        PackedStrings<uint32_t> list;
        std::vector<const char*> firstSeen;
        for (const std::string& entry : layout.entries) {
            if (layout.piece == 0) {
                ASSERT_TRUE(list.Add(entry));
            } else {
                for (size_t at = 0; at < entry.size(); at += layout.piece) {
                    ASSERT_TRUE(list.Append(entry.data() + at, std::min(layout.piece, entry.size() - at)));
                }
                list.EndEntry();
            }
            firstSeen.push_back(list[list.Size() - 1].data());
        }
        ASSERT_EQ(list.Size(), layout.entries.size());
        for (size_t i = 0; i < layout.entries.size(); ++i) {
            ASSERT_EQ(list[i], layout.entries[i]) << "entry " << i;
            if (!layout.entries[i].empty()) {
                ASSERT_EQ(list[i].data(), firstSeen[i]) << "entry " << i << " moved";
            }
        }
    }
}

TEST(PackedStringsTest, EntriesChangeInPlace) {
    PackedStrings<uint32_t> list;
    ASSERT_TRUE(list.Add("abc"));
    ASSERT_TRUE(list.Add(""));
    ASSERT_TRUE(list.Add("xyz"));
    list.Data(2)[1] = 'Y';
    EXPECT_EQ(list[2], "xYz");
    EXPECT_EQ(list[0], "abc");
    EXPECT_EQ(list.Data(1), nullptr);
}

// The offset type bounds what the list holds, block tails left unused included; a refused
// entry leaves the list as it was.
TEST(PackedStringsTest, RefusesWhatItsOffsetsCannotAddress) {
    PackedStrings<uint16_t> list;  // 65,535 bytes, one block less one byte
    ASSERT_TRUE(list.Add(std::string(60000, 'a')));
    EXPECT_FALSE(list.Add(std::string(6000, 'b')));
    EXPECT_EQ(list.Size(), 1u);
    ASSERT_TRUE(list.Add(std::string(5535, 'c')));
    EXPECT_FALSE(list.Add("d"));
    ASSERT_TRUE(list.Add(""));
    EXPECT_EQ(list.Size(), 3u);
    EXPECT_EQ(list[0], std::string(60000, 'a'));
    EXPECT_EQ(list[1], std::string(5535, 'c'));
    EXPECT_EQ(list[2], "");

    PackedStrings<uint16_t> pieces;
    ASSERT_TRUE(pieces.Append("x", 1));
    EXPECT_FALSE(pieces.Append(std::string(65535, 'y').data(), 65535));
    pieces.EndEntry();
    EXPECT_EQ(pieces[0], "x");
}

} // namespace
} // namespace Orvane::Framework::Containers
