/*
 * Checks the string helpers of HttpUtils against fixed tables of inputs and expected results. Most
 * tests loop over a vector of rows with SCOPED_TRACE, so a failure names its row. The cases pin
 * down edge behaviour: empty inputs, an empty find string or delimiter, zero and negative widths,
 * every one of the 256 byte values, and malformed percent escapes. AllBytes feeds the exhaustive
 * round-trip and case-conversion checks. The locale test changes the process-wide LC_CTYPE setting
 * and restores it before any assertion runs.
 */
#include <mivra/framework/http/HttpUtils.hpp>

#include <clocale>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using Orvane::Framework::Http::HttpUtils;
using namespace std::string_literals;

namespace {

using Parts = std::vector<std::string>;

/// Every byte value once, 0x00 first.
std::string AllBytes() {
    std::string bytes;
    // Appending one char at a time keeps the leading 0x00, which building from a C string literal
    // would stop at, so the result has all 256 bytes.
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    return bytes;
}

} // namespace

// Scanning resumes after each inserted replacement. In "aaa" the first "aa" becomes "b" and the
// single "a" left over cannot match, giving "ba". In "ab" the inserted "aa" is not searched again,
// giving "aab". An empty find string leaves the text as it was.
TEST(HttpUtilsTest, ReplaceSubstitutesLeftToRightWithoutOverlap) {
    struct Row {
        const char* name;
        std::string text, find, replacement, expected;
    };
    const std::vector<Row> rows = {
        {"no occurrence", "abc", "x", "y", "abc"},
        {"empty text", "", "x", "y", ""},
        {"every occurrence", "a-b-c", "-", "+", "a+b+c"},
        {"no overlap", "aaa", "aa", "b", "ba"},
        {"replacement not searched again", "ab", "a", "aa", "aab"},
        {"replace with nothing", "a--b--", "--", "", "ab"},
        {"whole text", "abc", "abc", "x", "x"},
        {"longer find than text", "ab", "abc", "x", "ab"},
        {"empty find changes nothing", "abc", "", "x", "abc"},
        {"high bytes", "\xC3\xA9t\xC3\xA9", "\xC3\xA9", "e", "ete"},
    };
    for (const Row& row : rows) {
        // All rows share one EXPECT line, so the trace is what tells which row failed.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(HttpUtils::Replace(row.text, row.find, row.replacement), row.expected);
    }
}

// The width is the minimum result length. Text already at or beyond it comes back unchanged, and
// so does any text when the width is zero or negative. The fill goes in front of everything,
// including a sign, so "-5" at width 4 becomes "00-5".
TEST(HttpUtilsTest, LeftPadFillsButNeverCuts) {
    struct Row {
        const char* name;
        std::string text;
        int32_t width;
        char fill;
        std::string expected;
    };
    const std::vector<Row> rows = {
        {"one zero", "7", 2, '0', "07"},
        {"longer text kept", "123", 2, '0', "123"},
        {"spaces", "5", 3, ' ', "  5"},
        {"exact width", "ab", 2, '*', "ab"},
        {"empty text", "", 3, 'x', "xxx"},
        {"zero width", "ab", 0, 'x', "ab"},
        {"negative width", "ab", -5, 'x', "ab"},
        {"negative number", "-5", 4, '0', "00-5"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(HttpUtils::LeftPad(row.text, row.width, row.fill), row.expected);
    }
}

// NibbleToHex uses only the low four bits of its argument, so all 256 inputs are tried; for
// example, 0xAB gives 'b'. HexToNibble accepts both letter cases and returns 0 for any non-hex
// character instead of signalling an error.
TEST(HttpUtilsTest, HexDigitsConvertBothWays) {
    const std::string digits = "0123456789abcdef";
    for (int v = 0; v < 256; ++v) {
        EXPECT_EQ(HttpUtils::NibbleToHex(static_cast<uint8_t>(v)), digits[v & 0x0F]) << v;
    }
    for (int v = 0; v < 16; ++v) {
        EXPECT_EQ(HttpUtils::HexToNibble(digits[v]), v);
    }
    const std::string upper = "ABCDEF";
    for (int v = 0; v < 6; ++v) {
        EXPECT_EQ(HttpUtils::HexToNibble(upper[v]), 10 + v);
    }
    // '/' and ':' lie just outside '0'..'9', '@' and '`' just before 'A' and 'a', and 'G' and 'g'
    // just after 'F' and 'f', so an off-by-one range check would fail here.
    for (char c : {'G', 'g', 'z', ' ', '/', ':', '@', '`', '\0', '\xFF', '\xC3'}) {
        // Going through unsigned char prints the byte as 0..255 rather than a negative number
        // where char is signed.
        EXPECT_EQ(HttpUtils::HexToNibble(c), 0) << static_cast<int>(static_cast<unsigned char>(c));
    }
}

// Over all 256 bytes, Invalid must be true exactly for 0x00-0x1F, 0x7F and the nine characters in
// flagged. The space and every byte from 0x80 up must pass.
TEST(HttpUtilsTest, InvalidFlagsControlBytesAndNineCharacters) {
    const std::string flagged = "\\*/|:<>\"?";
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        const bool expected = b <= 0x1F || b == 0x7F || flagged.find(c) != std::string::npos;
        EXPECT_EQ(HttpUtils::Invalid(c), expected) << "byte " << b;
    }
}

// Sanitise removes exactly what Invalid flags and keeps the remaining bytes in order, including
// spaces and the bytes of multi-byte sequences.
TEST(HttpUtilsTest, SanitiseDropsInvalidBytesOnly) {
    EXPECT_EQ(HttpUtils::Sanitise("a/b:c?.txt"), "abc.txt");
    // The literal is split after \x7F because "\x7Fc" would be read as one longer hex escape.
    EXPECT_EQ(HttpUtils::Sanitise("a\tb\x01\x7F" "c"), "abc");
    EXPECT_EQ(HttpUtils::Sanitise("caf\xC3\xA9 x"), "caf\xC3\xA9 x");
    // The s suffix gives a three-byte std::string; a plain literal would end at the NUL and never
    // test its removal.
    EXPECT_EQ(HttpUtils::Sanitise("a\0b"s), "ab");
}

// An empty list gives an empty string. Empty elements still receive a separator on each side.
TEST(HttpUtilsTest, JoinPutsTheSeparatorBetweenNeighboursOnly) {
    EXPECT_EQ(HttpUtils::Join("/", {}), "");
    EXPECT_EQ(HttpUtils::Join("/", {"a"}), "a");
    EXPECT_EQ(HttpUtils::Join(", ", {"a", "", "c"}), "a, , c");
    EXPECT_EQ(HttpUtils::Join("", {"a", "b"}), "ab");
}

// Each row goes through three encoders. UrlEncode writes a space as '+' and escapes '/'.
// UrlPathEncode keeps '/' and, depending on its flag, either keeps spaces or writes %20. All
// escapes use lower-case hex, and letters, digits and -_.~ pass through unchanged in every column.
TEST(HttpUtilsTest, EncodersUseLowerCaseEscapes) {
    struct Row {
        const char* name;
        std::string text, urlEncoded, pathKeepingSpaces, pathEscapingSpaces;
    };
    const std::vector<Row> rows = {
        {"mixed with UTF-8", "a b&c=d/\xC3\xA9", "a+b%26c%3dd%2f%c3%a9", "a b%26c%3dd/%c3%a9", "a%20b%26c%3dd/%c3%a9"},
        {"path", "/docs/a b?.txt", "%2fdocs%2fa+b%3f.txt", "/docs/a b%3f.txt", "/docs/a%20b%3f.txt"},
        {"unreserved", "AZaz09-_.~", "AZaz09-_.~", "AZaz09-_.~", "AZaz09-_.~"},
        {"plus and percent", "+%", "%2b%25", "%2b%25", "%2b%25"},
        {"nul and high byte", "\0\xFF"s, "%00%ff", "%00%ff", "%00%ff"},
        {"empty", "", "", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(HttpUtils::UrlEncode(row.text), row.urlEncoded);
        EXPECT_EQ(HttpUtils::UrlPathEncode(row.text, true), row.pathKeepingSpaces);
        EXPECT_EQ(HttpUtils::UrlPathEncode(row.text, false), row.pathEscapingSpaces);
    }
}

// All 256 bytes are encoded and each '%' is checked for two lower-case hex digits. Both decoders
// must then return the original exactly. UrlDecode can also read path-encoded text because that
// encoder escapes '+' as %2b, so no literal '+' is left to turn into a space.
TEST(HttpUtilsTest, EncodersRoundTripEveryByte) {
    const std::string bytes = AllBytes();
    const std::string encoded = HttpUtils::UrlEncode(bytes);
    for (size_t i = encoded.find('%'); i != std::string::npos; i = encoded.find('%', i + 1)) {
        // This requires both digit positions to lie inside the string; ASSERT stops the test
        // before encoded[i + 2] could be read past the end.
        ASSERT_LE(i + 2, encoded.size() - 1);
        EXPECT_NE(std::string("0123456789abcdef").find(encoded[i + 1]), std::string::npos) << encoded.substr(i, 3);
        EXPECT_NE(std::string("0123456789abcdef").find(encoded[i + 2]), std::string::npos) << encoded.substr(i, 3);
    }
    EXPECT_EQ(HttpUtils::UrlDecode(encoded), bytes);
    EXPECT_EQ(HttpUtils::UrlPathDecode(HttpUtils::UrlPathEncode(bytes, false)), bytes);
    EXPECT_EQ(HttpUtils::UrlDecode(HttpUtils::UrlPathEncode(bytes, false)), bytes);
}

// In these rows the two decoders differ only on '+': UrlDecode reads it as a space and
// UrlPathDecode keeps it. Malformed escapes never fail. A non-hex digit counts as 0, and so does a
// digit missing at the end. So "%4g" gives 0x40, "ab%3" gives "ab" plus 0x30, and "ab%" gives "ab"
// plus a NUL.
TEST(HttpUtilsTest, DecodersAcceptMalformedEscapesWithoutReadingPastTheEnd) {
    struct Row {
        const char* name;
        std::string text, urlDecoded, pathDecoded;
    };
    const std::vector<Row> rows = {
        {"plus and both cases", "a+b%2Fc%2fd", "a b/c/d", "a+b/c/d"},
        {"plus kept by path decoder", "a+b%2Fc", "a b/c", "a+b/c"},
        {"non-hex digits count as zero", "%zz%4g", "\0\x40"s, "\0\x40"s},
        {"one digit at the end", "ab%3", "ab0", "ab0"},
        {"percent at the end", "ab%", "ab\0"s, "ab\0"s},
        {"escape of a percent", "%25%2b", "%+", "%+"},
        {"high bytes", "%C3%a9\xC3\xA9", "\xC3\xA9\xC3\xA9", "\xC3\xA9\xC3\xA9"},
        {"empty", "", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(HttpUtils::UrlDecode(row.text), row.urlDecoded);
        EXPECT_EQ(HttpUtils::UrlPathDecode(row.text), row.pathDecoded);
    }
    // The digits that follow a truncated escape are taken from inside the string only, even
    // when the bytes after it in memory would be hex digits.
    const std::string backing = "x%4F";
    // substr returns a new three-byte string, so the 'F' in backing cannot be reached. The lone
    // '4' then yields 0x40, which is '@'.
    EXPECT_EQ(HttpUtils::UrlDecode(backing.substr(0, 3)), "x@");
}

// The limit caps the number of parts, and the last part holds the unsplit rest; 0 and NoLimit both
// mean no cap. A trailing empty part is dropped, so ",," gives two parts, but a rest that ends in
// the delimiter is kept. Empty text yields no parts. With an empty delimiter each cut takes zero
// bytes, so limit 3 on "ab" gives "", "" and "ab"; without a cap the text comes back whole.
TEST(HttpUtilsTest, SplitStringFollowsItsPartRules) {
    struct Row {
        const char* name;
        std::string text, delimiter;
        uint32_t limit;
        Parts expected;
    };
    const uint32_t none = HttpUtils::NoLimit;
    const std::vector<Row> rows = {
        {"empty text", "", ",", none, {}},
        {"empty text, limit 1", "", ",", 1, {}},
        {"multi-byte delimiter", "a, b, c", ", ", none, {"a", "b", "c"}},
        {"limit 1", "abc", ",", 1, {"abc"}},
        {"limit 1 with delimiters", "a,b", ",", 1, {"a,b"}},
        {"limit 2 keeps the rest", "a=b=c", "=", 2, {"a", "b=c"}},
        {"leading empty part", ",a", ",", none, {"", "a"}},
        {"empty part inside", "a,,b", ",", none, {"a", "", "b"}},
        {"no trailing empty part", "a,b,", ",", none, {"a", "b"}},
        {"only a trailing delimiter", "a=", "=", 2, {"a"}},
        {"only delimiters", ",,", ",", none, {"", ""}},
        {"limit 0 never takes effect", "a,b,c", ",", 0, {"a", "b", "c"}},
        {"no occurrence", "abc", ";", none, {"abc"}},
        {"rest with a trailing delimiter", "a,b,", ",", 2, {"a", "b,"}},
        {"empty delimiter, limit 3", "ab", "", 3, {"", "", "ab"}},
        {"empty delimiter, no limit", "ab", "", none, {"ab"}},
        {"empty delimiter, limit 0", "ab", "", 0, {"ab"}},
        {"empty delimiter, empty text", "", "", none, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(HttpUtils::SplitString(row.text, row.delimiter, row.limit), row.expected);
    }
}

// Only &, <, >, double quote and apostrophe are replaced. The '&' of an existing numeric reference
// is escaped again, so that reference comes out as literal text.
TEST(HttpUtilsTest, HtmlEncodeEscapesFiveCharacters) {
    EXPECT_EQ(HttpUtils::HtmlEncode("5 < 6 & x > y"), "5 &lt; 6 &amp; x &gt; y");
    EXPECT_EQ(HttpUtils::HtmlEncode("say \"it's\""), "say &quot;it&apos;s&quot;");
    EXPECT_EQ(HttpUtils::HtmlEncode("caf\xC3\xA9 &#233;"), "caf\xC3\xA9 &amp;#233;");
}

// Only 'A'-'Z' and 'a'-'z' change, each by 32. Every other byte, including all bytes above 0x7F,
// comes back as it was, so multi-byte sequences are not altered.
TEST(HttpUtilsTest, CaseConversionChangesAsciiLettersOnly) {
    const std::string bytes = AllBytes();
    const std::string lower = HttpUtils::ToLower(bytes);
    const std::string upper = HttpUtils::ToUpper(bytes);
    // The sizes are asserted before the loop indexes lower[b] and upper[b] up to 255.
    ASSERT_EQ(lower.size(), 256u);
    ASSERT_EQ(upper.size(), 256u);
    for (int b = 0; b < 256; ++b) {
        const bool isUpper = b >= 'A' && b <= 'Z';
        const bool isLower = b >= 'a' && b <= 'z';
        EXPECT_EQ(static_cast<unsigned char>(lower[b]), isUpper ? b + 32 : b) << "byte " << b;
        EXPECT_EQ(static_cast<unsigned char>(upper[b]), isLower ? b - 32 : b) << "byte " << b;
    }
    // The literal is split after \x9F because the hex digit 'e' would otherwise extend the escape.
    EXPECT_EQ(HttpUtils::ToUpper("stra\xC3\x9F" "e \xC3\xA9t\xC3\xA9"), "STRA\xC3\x9F" "E \xC3\xA9T\xC3\xA9");
}

// A single-byte Latin-1 locale would turn 0xC9 into 0xE9; the helpers must not follow it.
TEST(HttpUtilsTest, CaseConversionIgnoresTheProcessLocale) {
    // The name is copied into a std::string because a later setlocale call may overwrite the
    // buffer it points to.
    const std::string saved = std::setlocale(LC_CTYPE, nullptr);
    bool switched = false;
    // The names are tried in order, and the first one the system accepts is kept. If none is
    // accepted the locale stays unchanged and the test skips.
    for (const char* name : {"en_US.ISO-8859-1", "de_DE.ISO-8859-1", "fr_FR.ISO-8859-1", "en_US", "de_DE"}) {
        if (std::setlocale(LC_CTYPE, name) != nullptr) {
            switched = true;
            break;
        }
    }
    // Both conversions run while the substitute locale is active, which is the only moment the
    // check can catch locale-dependent behaviour.
    const std::string lower = HttpUtils::ToLower("\xC9Z");
    const std::string upper = HttpUtils::ToUpper("\xE9z");
    // The locale is restored before any EXPECT or skip, so neither a failure nor GTEST_SKIP can
    // leave later tests running in the substitute locale.
    std::setlocale(LC_CTYPE, saved.c_str());
    if (!switched) GTEST_SKIP() << "no Latin-1 locale installed";
    // Only the ASCII letter may change; the byte above 0x7F must come back unchanged.
    EXPECT_EQ(lower, "\xC9z");
    EXPECT_EQ(upper, "\xE9Z");
}
