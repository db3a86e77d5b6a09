#include <mivra/archive/OVMVersion.hpp>

#include <gtest/gtest.h>

#include <vector>

using namespace Orvane::MivraLang;

TEST(OVMVersionText, PrintsNumbersAndStageSuffix) {
    struct Row {
        OVMVersion version;
        const char* text;
    };
    const std::vector<Row> rows = {
        {OVMVersion(1, 2, 3, 4, OVMVersionStage::Beta), "1.2.3.4-beta"},
        {OVMVersion(1, 0, 0, 0, OVMVersionStage::Dev), "1.0.0.0-dev"},
        {OVMVersion(0, 0, 0, 1, OVMVersionStage::Alpha), "0.0.0.1-alpha"},
        {OVMVersion(255, 255, 255, 16383, OVMVersionStage::Prod), "255.255.255.16383-prod"},
    };
    for (const auto& row : rows) EXPECT_EQ(row.version.ToString(), row.text);
}

TEST(OVMVersionBytes, FiveByteFormRoundTrips) {
    uint8_t bytes[5];
    OVMVersion(1, 2, 3, 4, OVMVersionStage::Beta).ToArray(bytes);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 5), (std::vector<uint8_t>{0x01, 0x02, 0x03, 0x00, 0x12}));
    const OVMVersion back(bytes);
    EXPECT_EQ(back.ToString(), "1.2.3.4-beta");
    EXPECT_EQ(back.Build(), 4);
    EXPECT_EQ(back.VersionStage(), OVMVersionStage::Beta);
}

TEST(OVMVersionSetters, BuildKeepsFourteenBitsAndRawSetsBoth) {
    OVMVersion v(0, 0, 0, 0, OVMVersionStage::Dev);
    // 16385 is 2^14 + 1, so keeping fourteen bits leaves build 1, and the stage is taken from the
    // second argument.
    v.SetBuild(16385, OVMVersionStage::Beta);
    EXPECT_EQ(v.Build(), 1);
    EXPECT_EQ(v.VersionStage(), OVMVersionStage::Beta);
    // The one-argument form takes a raw 16-bit value: 0xFFFF splits into build 16383 and stage
    // bits 3, which is Prod.
    v.SetBuild(uint16_t{0xFFFF});
    EXPECT_EQ(v.Build(), 16383);
    EXPECT_EQ(v.VersionStage(), OVMVersionStage::Prod);
    v.SetVersion(9, 8, 7, 6, 5);
    EXPECT_EQ(v.ToString(), "9.8.7.385-alpha");  // raw 6*256+5 = 1541 = 385*4 + 1
    v.SetMajor(1);
    v.SetMinor(2);
    v.SetPatch(3);
    EXPECT_EQ(v.Major(), 1);
    EXPECT_EQ(v.Minor(), 2);
    EXPECT_EQ(v.Patch(), 3);
}

TEST(OVMVersionOrder, ComparesFieldByFieldWithStageLast) {
    struct Row {
        const char* name;
        OVMVersion left, right;
        int expected;
    };
    // Fields compare in the order major, minor, patch, build, and only then stage, with Dev below
    // Prod. Swapping the operands must negate the result, which each row checks both ways.
    const std::vector<Row> rows = {
        {"stage orders equal builds", {1, 2, 3, 4, OVMVersionStage::Dev}, {1, 2, 3, 4, OVMVersionStage::Prod}, -1},
        {"major wins over everything", {2, 0, 0, 0, OVMVersionStage::Dev}, {1, 255, 255, 16383, OVMVersionStage::Prod}, 1},
        {"same record", {1, 2, 3, 4, OVMVersionStage::Beta}, {1, 2, 3, 4, OVMVersionStage::Beta}, 0},
        {"patch", {1, 2, 4, 0, OVMVersionStage::Dev}, {1, 2, 3, 9, OVMVersionStage::Prod}, 1},
        {"build before stage", {1, 2, 3, 5, OVMVersionStage::Dev}, {1, 2, 3, 4, OVMVersionStage::Prod}, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.left.CompareTo(row.right), row.expected);
        EXPECT_EQ(row.right.CompareTo(row.left), -row.expected);
    }
}

TEST(OVMVersionOrder, RuntimeIsOneZeroZeroZeroDev) {
    EXPECT_EQ(OVMVersion::Runtime().ToString(), "1.0.0.0-dev");
    EXPECT_EQ(OVMVersion(1, 0, 0, 0, OVMVersionStage::Dev).CompareToRuntime(), 0);
    EXPECT_EQ(OVMVersion(1, 0, 0, 0, OVMVersionStage::Alpha).CompareToRuntime(), 1);
    EXPECT_EQ(OVMVersion(0, 255, 255, 16383, OVMVersionStage::Prod).CompareToRuntime(), -1);
}
