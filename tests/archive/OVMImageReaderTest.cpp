/*
 * Drives OVMImageReader the way a caller does: ReadHeader first, then ReadSections with a handler,
 * and afterwards the name, info, image version and string table it gathered. ReadAll runs that
 * sequence against a RecordingSource and catches the VMException, so a row can compare the exact
 * text and still see what was read before the failure. The tests cover header checks, string-table
 * numbering and look-ups, and the skipping of declined sections on seekable and non-seekable
 * sources. They also cover declared sizes far larger than the data, and a handler that reads its
 * own payload through the reader.
 */
#include <mivra/archive/OVMImageReader.hpp>

#include <gtest/gtest.h>

#include <mivra/archive/VMException.hpp>
#include "support/ArchiveBuilder.hpp"
#include "support/FakeStreams.hpp"

using namespace Orvane::MivraLang;
using namespace MivraTest;

namespace {

// Holds what ReadAll observed. error stays empty when nothing was thrown, and offeredTags lists
// the four-character tag of each section passed to the handler, in file order.
struct ReadResult {
    std::string name, info, version, error;
    std::vector<std::string> strings;
    std::vector<std::string> offeredTags;
};

/// Reads a whole image; sections other than the built-in three are offered to a handler that
/// declines them, so they are skipped.
ReadResult ReadAll(const Bytes& image, bool seekable = true) {
    RecordingSource source(image, seekable);
    OVMImageReader reader(source);
    ReadResult result;
    try {
        // ReadSections is called only after ReadHeader succeeds; a header failure jumps straight
        // to the catch.
        reader.ReadHeader();
        reader.ReadSections([&](const OVMSectionHeader& section) {
            result.offeredTags.emplace_back(section.tag.begin(), section.tag.end());
            // Returning false declines the section, so the reader skips its payload itself.
            return false;
        });
    } catch (const VMException& e) {
        result.error = e.what();
    }
    // These are read after the try, so a failing row still reports whatever the reader gathered
    // before the error.
    result.name = reader.Name();
    result.info = reader.Info();
    result.version = reader.ImageVersion().ToString();
    const OVMStringTable& strings = reader.Strings();
    for (size_t i = 0; i < strings.Size(); ++i) result.strings.emplace_back(strings[i]);
    return result;
}

// Builds the reader's end-of-file text. For example, EndOfFile(18, 0) is the message for an
// 18-byte read on an empty file.
std::string EndOfFile(size_t requested, size_t length) {
    return "VMException: End of file, could not read " + std::to_string(requested) +
           " byte(s)., offset=" + std::to_string(length);
}

} // namespace

TEST(OVMImageReaderHeader, FailuresCarryTheirExactMessages) {
    const Bytes good = Image({});
    auto withByte = [&](size_t offset, uint8_t value) {
        Bytes copy = good;
        copy[offset] = value;
        return copy;
    };
    auto runtime = [&](Bytes bytes) {
        ImageOptions options;
        options.runtime = std::move(bytes);
        return Image({}, options);
    };
    struct Row {
        const char* name;
        Bytes image;
        std::string error;
    };
    const std::vector<Row> rows = {
        {"empty file", {}, EndOfFile(18, 0)},
        {"shorter than the header", Bytes(good.begin(), good.begin() + 17), EndOfFile(18, 17)},
        {"no section count", Bytes(good.begin(), good.begin() + 20), EndOfFile(4, 20)},
        {"last magic byte differs", withByte(7, 'X'), "VMException: Invalid OMivraVM image."},
        {"magic is tested before the runtime", [&] { Bytes b = runtime({9, 0, 0, 0, 0}); b[0] = 'o'; return b; }(),
         "VMException: Invalid OMivraVM image."},
        {"needs alpha", runtime({1, 0, 0, 0, 1}), "VMException: Runtime is too old."},
        {"needs a newer patch", runtime({1, 0, 1, 0, 0}), "VMException: Runtime is too old."},
        {"needs 2.0", runtime({2, 0, 0, 0, 0}), "VMException: Runtime is too old."},
        {"exact runtime", runtime({1, 0, 0, 0, 0}), ""},
        {"older runtime", runtime({0, 0xFF, 0xFF, 0xFF, 0xFF}), ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ReadAll(row.image).error, row.error);
    }
}

TEST(OVMImageReaderSections, ZeroSectionsGiveEmptyNameAndInfo) {
    const auto result = ReadAll(Image({}));
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.name, "");
    EXPECT_EQ(result.info, "");
    EXPECT_EQ(result.version, "1.2.3.4-beta");
}

TEST(OVMImageReaderSections, StringTableAndLookUps) {
    struct Row {
        const char* name;
        std::vector<Section> sections;
        std::string expectedName;
        std::string error;
    };
    // Indexes count across all string tables read so far, so a name section can only reach entries
    // that came before it. A look-up at or past the count throws with both the index and the
    // count, and a failed look-up leaves the earlier name in place.
    const std::vector<Row> rows = {
        {"empty and three-byte entries", {StringsSection({"", "abc"}), NameSection(1)}, "abc", ""},
        {"index equal to the size", {StringsSection({"", "abc"}), NameSection(2)}, "",
         "VMException: String does not exist in OMivraVM file, expected string index: 2, total strings: 2"},
        {"name before the table", {NameSection(0), StringsSection({"x"})}, "",
         "VMException: String does not exist in OMivraVM file, expected string index: 0, total strings: 0"},
        {"a second table continues the numbering", {StringsSection({"a"}), StringsSection({"b"}), NameSection(1)}, "b", ""},
        {"a later name replaces the earlier", {StringsSection({"a", "b"}), NameSection(0), NameSection(1)}, "b", ""},
        {"zero bytes are kept", {StringsSection({std::string("a\0b", 3)}), NameSection(0)}, std::string("a\0b", 3), ""},
        {"huge index", {StringsSection({"a"}), NameSection(0xFFFFFFFF)}, "",
         "VMException: String does not exist in OMivraVM file, expected string index: 4294967295, total strings: 1"},
        {"a name stays its entry while later tables grow", {StringsSection({"a"}), NameSection(0), StringsSection({"b", "c"})},
         "a", ""},
        {"a failed look-up keeps the earlier name", {StringsSection({"a"}), NameSection(0), NameSection(5)}, "a",
         "VMException: String does not exist in OMivraVM file, expected string index: 5, total strings: 1"},
        {"entries after one longer than a read piece", {StringsSection({std::string(70000, 'x'), "", "tail"}), NameSection(2)},
         "tail", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto result = ReadAll(Image(row.sections));
        EXPECT_EQ(result.error, row.error);
        EXPECT_EQ(result.name, row.expectedName);
    }

    // An entry cut by the end of the file is no entry: the table keeps the complete ones.
    Bytes cut = Image({StringsSection({"a", "bcdef"})});
    // Dropping two bytes cuts "bcdef" to three, so its 5-byte read fails at the end and only "a"
    // stays in the table.
    cut.resize(cut.size() - 2);
    const auto partial = ReadAll(cut);
    EXPECT_EQ(partial.error, EndOfFile(5, cut.size()));
    EXPECT_EQ(partial.strings, std::vector<std::string>{"a"});
}

TEST(OVMImageReaderSections, InfoIsLookedUpLikeTheName) {
    const auto result = ReadAll(Image({StringsSection({"n", "i"}), InfoSection(1), NameSection(0)}));
    EXPECT_EQ(result.name, "n");
    EXPECT_EQ(result.info, "i");
}

TEST(OVMImageReaderSkipping, UnknownAndCodeSectionsAreSkippedByBothRoutes) {
    const Bytes image = Image({
        CodeSection(),
        Section{"ZZZZ", Bytes(5000, 0xAB)},
        StringsSection({"after"}),
        NameSection(0),
    });
    // A seekable source jumps over skipped payloads and a non-seekable one reads through them;
    // either way the reader must land on the following string section.
    for (bool seekable : {true, false}) {
        SCOPED_TRACE(seekable ? "seeking" : "reading");
        const auto result = ReadAll(image, seekable);
        EXPECT_EQ(result.error, "");
        EXPECT_EQ(result.name, "after");
        // Only the code and unknown sections reach the handler; the string and name sections are
        // consumed by the reader itself.
        EXPECT_EQ(result.offeredTags, (std::vector<std::string>{"CHKS", "ZZZZ"}));
    }
}

TEST(OVMImageReaderSkipping, SkippedSectionRunningPastTheEndIsACutArchive) {
    // A seek passes the end unnoticed, so the check comes after the last section: 990 bytes
    // are missing. Reading through on a pipe comes up short on the whole declared size.
    Section last{"ZZZZ", Bytes(10, 1), 1000};
    const Bytes image = Image({last});
    EXPECT_EQ(ReadAll(image, true).error, EndOfFile(990, image.size()));
    EXPECT_EQ(ReadAll(image, false).error, EndOfFile(1000, 0));  // a pipe has no length

    // Not the last: the next section header reports it, as before.
    const Bytes notLast = Image({last, NameSection(0)});
    EXPECT_EQ(ReadAll(notLast, true).error, EndOfFile(4, notLast.size()));
}

TEST(OVMImageReaderHostileSizes, DeclaredSizesNeverOutrunTheData) {
    // A 4 GiB string or skipped section in a tiny file ends with the end-of-file message for the
    // declared size, after reading only what is there.
    ByteWriter hugeString;
    hugeString.U32(1).U32(0xFFFFFFFF).Text("tiny");
    Section strings{"STRS", hugeString.Get()};
    const Bytes image = Image({strings});
    EXPECT_EQ(ReadAll(image).error, EndOfFile(0xFFFFFFFF, image.size()));

    Section skipped{"ZZZZ", Bytes(3, 0), 0xFFFFFFFF};
    EXPECT_EQ(ReadAll(Image({skipped}), false).error, EndOfFile(0xFFFFFFFF, 0));

    ImageOptions manySections;
    // A count of 0xFFFFFFFF with no sections behind it fails on the first 4-byte section header
    // rather than on the count itself.
    manySections.sectionCount = 0xFFFFFFFF;
    const Bytes countOnly = Image({}, manySections);
    EXPECT_EQ(ReadAll(countOnly).error, EndOfFile(4, countOnly.size()));

    ByteWriter manyStrings;
    // This table claims 0xFFFFFFFF strings. The first entry, of length 0, reads fine, and then the
    // next 4-byte length read meets the end of the file.
    manyStrings.U32(0xFFFFFFFF).U32(0);
    const Bytes tableOnly = Image({Section{"STRS", manyStrings.Get()}});
    EXPECT_EQ(ReadAll(tableOnly).error, EndOfFile(4, tableOnly.size()));
}

TEST(OVMImageReaderHandlers, HandlerReadsItsPayloadThroughTheReader) {
    // The RESO payload is a single 4-byte string index, 1, so the handler's ReadStringIndex
    // consumes exactly the declared size and looks up "y".
    const Bytes image = Image({StringsSection({"x", "y"}), Section{"RESO", ByteWriter().U32(1).Get()}, NameSection(0)});
    RecordingSource source(image);
    OVMImageReader reader(source);
    reader.ReadHeader();
    std::string looked;
    reader.ReadSections([&](const OVMSectionHeader& section) {
        EXPECT_TRUE(section.Is("RESO"));
        EXPECT_EQ(section.size, 4u);
        looked = reader.Strings()[reader.ReadStringIndex()];
        // True tells the reader the payload was handled. The following name section still
        // resolving to "x" shows that the reader stays in step afterwards.
        return true;
    });
    EXPECT_EQ(looked, "y");
    EXPECT_EQ(reader.Name(), "x");
}
