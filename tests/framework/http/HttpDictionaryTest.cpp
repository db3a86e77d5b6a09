/*
 * Tests HttpDictionary, a map from names to lists of string values ordered by CaseInsensitiveLess.
 * Names that differ only in ASCII case share one entry, which keeps the spelling first inserted.
 * SetValue replaces and AddValue appends typed values, which are stored as text. The TryGetFirst
 * readers parse only the first value and leave their output untouched on failure. The last tests
 * run HttpUtils' query-string decode and encode against the dictionary and check that a round trip
 * gives back the same entries.
 */
#include <mivra/framework/http/HttpDictionary.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <mivra/framework/date/DateTime.hpp>
#include <mivra/framework/http/HttpUtils.hpp>

using Orvane::Framework::Date::DateTime;
using Orvane::Framework::Http::CaseInsensitiveLess;
using Orvane::Framework::Http::HttpDictionary;
using Orvane::Framework::Http::HttpUtils;
using namespace std::string_literals;

namespace {

using Values = std::vector<std::string>;
using Listing = std::vector<std::pair<std::string, Values>>;

/// The dictionary's entries in iteration order, for whole-content comparisons.
Listing ListingOf(const HttpDictionary& dictionary) {
    // entries iterates in comparator order, so listings compare sorted by folded name with each
    // entry's first spelling.
    return Listing(dictionary.entries.begin(), dictionary.entries.end());
}

// Stores under lower-case k, so the readers can then look it up under k or K.
HttpDictionary WithFirstValue(const std::string& text) {
    HttpDictionary dictionary;
    dictionary.SetValue("k", text);
    return dictionary;
}

} // namespace

TEST(HttpDictionaryTest, CaseInsensitiveLessFoldsAsciiOnly) {
    struct Row {
        const char* name;
        std::string left, right;
        bool less;
    };
    // Letters are lowered before bytes are compared, so _, which sits between the upper- and
    // lower-case letters in ASCII, sorts after every letter. Bytes from 0x80 up aren't folded and
    // compare as unsigned, after all of ASCII.
    const CaseInsensitiveLess less;
    const std::vector<Row> rows = {
        {"same letters, other case", "Accept", "aCCEPT", false},
        {"letters fold before comparing", "B", "a", false},
        {"folded letters compare", "a", "B", true},
        {"prefix first", "Content", "content-length", true},
        {"underscore sorts after folded letters", "a", "_", false},
        {"underscore before lower case only once folded", "_", "A", true},
        {"high bytes after ASCII", "z", "\xC3\xA9", true},
        {"high bytes do not fold", "\xC3\x89", "\xC3\xA9", true},
        {"empty before anything", "", "\x01", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(less(row.left, row.right), row.less);
    }
}

TEST(HttpDictionaryTest, NamesIgnoreCaseAndKeepTheirFirstSpelling) {
    HttpDictionary headers;
    // Accept stays as the key; ACCEPT and accept only reach the same entry.
    headers.AddValue("Accept", "a"s);
    headers.AddValue("ACCEPT", "b"s);
    EXPECT_EQ(ListingOf(headers), (Listing{{"Accept", {"a", "b"}}}));
    headers.SetValue("accept", "c"s);
    EXPECT_EQ(ListingOf(headers), (Listing{{"Accept", {"c"}}}));
    headers.AddValue("x-list", Values{"1", "2"});
    headers.AddValue("X-LIST", Values{"3"});
    // Setting an empty list still creates the name.
    headers.SetValue("Empty", Values{});
    EXPECT_EQ(ListingOf(headers), (Listing{{"Accept", {"c"}}, {"Empty", {}}, {"x-list", {"1", "2", "3"}}}));
    headers.SetValue("X-List", Values{"z"});
    // at() goes through the comparator too, so the lower-case key finds the entry while its first
    // spelling stays x-list.
    EXPECT_EQ(headers.entries.at("x-list"), Values{"z"});
}

TEST(HttpDictionaryTest, TypedValuesAreStoredAsText) {
    struct Row {
        const char* name;
        // A plain function pointer, to which each row's captureless lambda converts.
        void (*store)(HttpDictionary&);
        std::string text;
    };
    // Integers are written in decimal and doubles in fixed notation with six decimals, as %f does,
    // so 1e20 is written in full and tiny values round to 0.000000. Dates are written in HTTP date
    // form in GMT.
    const std::vector<Row> rows = {
        {"integer", [](HttpDictionary& d) { d.SetValue("k", int64_t{42}); }, "42"},
        {"negative integer", [](HttpDictionary& d) { d.SetValue("k", int64_t{-7}); }, "-7"},
        {"smallest integer", [](HttpDictionary& d) { d.SetValue("k", std::numeric_limits<int64_t>::min()); },
         "-9223372036854775808"},
        {"double", [](HttpDictionary& d) { d.SetValue("k", 1.5); }, "1.500000"},
        {"zero", [](HttpDictionary& d) { d.SetValue("k", 0.0); }, "0.000000"},
        {"negative double", [](HttpDictionary& d) { d.SetValue("k", -2.25); }, "-2.250000"},
        {"rounded to six places", [](HttpDictionary& d) { d.SetValue("k", 0.0000004); }, "0.000000"},
        {"infinity", [](HttpDictionary& d) { d.SetValue("k", -std::numeric_limits<double>::infinity()); }, "-inf"},
        {"large double written in full", [](HttpDictionary& d) { d.SetValue("k", 1e20); },
         "100000000000000000000.000000"},
        {"date as HTTP date", [](HttpDictionary& d) { d.SetValue("k", DateTime(784111777)); },
         "Sun, 06 Nov 1994 08:49:37 GMT"},
        {"added integer", [](HttpDictionary& d) { d.AddValue("k", int64_t{5}); }, "5"},
        {"added double", [](HttpDictionary& d) { d.AddValue("k", 2.0); }, "2.000000"},
        {"added date", [](HttpDictionary& d) { d.AddValue("k", DateTime(0)); }, "Thu, 01 Jan 1970 00:00:00 GMT"},
        // Other integer types need no cast.
        {"int", [](HttpDictionary& d) { d.SetValue("k", 42); }, "42"},
        {"added int", [](HttpDictionary& d) { d.AddValue("k", -5); }, "-5"},
        {"unsigned", [](HttpDictionary& d) { d.SetValue("k", 7u); }, "7"},
        {"largest unsigned 64-bit", [](HttpDictionary& d) { d.SetValue("k", std::numeric_limits<uint64_t>::max()); },
         "18446744073709551615"},
        {"bool true", [](HttpDictionary& d) { d.SetValue("k", true); }, "true"},
        {"added bool false", [](HttpDictionary& d) { d.AddValue("k", false); }, "false"},
        {"string literal stays a string", [](HttpDictionary& d) { d.SetValue("k", "text"); }, "text"},
        {"braced list of one", [](HttpDictionary& d) { d.SetValue("k", {"only"}); }, "only"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HttpDictionary dictionary;
        row.store(dictionary);
        EXPECT_EQ(dictionary.entries.at("k"), Values{row.text});
    }
    HttpDictionary flags;
    flags.SetValue("yes", true);
    flags.SetValue("no", false);
    EXPECT_TRUE(flags.GetFirstBoolean("yes")) << "a stored bool reads back";
    EXPECT_FALSE(flags.GetFirstBoolean("no"));

    HttpDictionary huge;
    // The largest double is about 1.8e308, so fixed notation writes 309 integer digits before the
    // point.
    huge.SetValue("k", std::numeric_limits<double>::max());
    EXPECT_EQ(huge.entries.at("k").front().size(), 309u + 7u) << "309 digits, the point and six places";
}

TEST(HttpDictionaryTest, SetReplacesAndAddAppends) {
    HttpDictionary dictionary;
    // Text, typed and list values all append to one list in call order.
    dictionary.AddValue("k", "1"s);
    dictionary.AddValue("k", int64_t{2});
    dictionary.AddValue("k", Values{"3", "4"});
    EXPECT_EQ(dictionary.entries.at("k"), (Values{"1", "2", "3", "4"}));
    dictionary.SetValue("K", int64_t{9});
    EXPECT_EQ(dictionary.entries.at("k"), Values{"9"});
    dictionary.SetValue("k", Values{"a", "b"});
    EXPECT_EQ(dictionary.entries.at("k"), (Values{"a", "b"}));

    // Braced lists of strings, without naming the list type.
    dictionary.AddValue("Accept", {"a", "b"});
    dictionary.AddValue("ACCEPT", {"c"});
    EXPECT_EQ(dictionary.entries.at("accept"), (Values{"a", "b", "c"}));
    dictionary.SetValue("accept", {"x", "y"});
    EXPECT_EQ(dictionary.entries.at("Accept"), (Values{"x", "y"}));
    dictionary.SetValue("accept", {});
    EXPECT_EQ(dictionary.entries.at("Accept"), Values{}) << "an empty list keeps the name";
}

TEST(HttpDictionaryTest, ClearRemovesOrEmptiesEntries) {
    HttpDictionary dictionary;
    // Clear with true keeps the name with no values and creates it if absent. With false it
    // removes the entry, and a missing name is ignored.
    dictionary.Clear("k", true);
    EXPECT_EQ(ListingOf(dictionary), (Listing{{"k", {}}}));
    std::string first = "untouched";
    // An entry with no values has no first value, so the reader fails and leaves the output as it
    // was.
    EXPECT_FALSE(dictionary.TryGetFirst("k", first));
    EXPECT_EQ(first, "untouched");
    EXPECT_FALSE(dictionary.AnyEquals("k", ""));
    // A name with no values writes no pair at all.
    EXPECT_EQ(HttpUtils::QueryParamsEncode(dictionary), "");

    dictionary.Clear("absent", false);
    EXPECT_EQ(ListingOf(dictionary), (Listing{{"k", {}}}));

    dictionary.SetValue("a", Values{"1", "2"});
    dictionary.Clear("A", true);
    EXPECT_EQ(ListingOf(dictionary), (Listing{{"a", {}}, {"k", {}}}));
    dictionary.Clear("K", false);
    EXPECT_EQ(ListingOf(dictionary), (Listing{{"a", {}}}));
    dictionary.Clear();
    EXPECT_TRUE(dictionary.entries.empty());
}

TEST(HttpDictionaryTest, TryGetFirstIntNeedsTheWholeTextInRange) {
    struct Row {
        const char* name;
        std::string text;
        bool ok;
        int64_t value;
    };
    // The whole text must be a base-10 int64: leading whitespace and a sign are accepted, while
    // trailing characters, hex, points and out-of-range values fail. The embedded zero byte also
    // fails, so the parse sees the full std::string length rather than stopping at the zero.
    const std::vector<Row> rows = {
        {"plain", "42", true, 42},
        {"leading blank", " 12", true, 12},
        {"leading tab and newline", "\t\n12", true, 12},
        {"plus sign", "+7", true, 7},
        {"negative", "-7", true, -7},
        {"largest", "9223372036854775807", true, std::numeric_limits<int64_t>::max()},
        {"smallest", "-9223372036854775808", true, std::numeric_limits<int64_t>::min()},
        {"trailing letters", "12abc", false, 0},
        {"trailing blank", "12 ", false, 0},
        {"hexadecimal", "0x10", false, 0},
        {"too large", "99999999999999999999", false, 0},
        {"too small", "-9223372036854775809", false, 0},
        {"empty", "", false, 0},
        {"blank only", " ", false, 0},
        {"sign only", "-", false, 0},
        {"decimal point", "1.0", false, 0},
        {"embedded NUL", "12\0"s "3", false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The sentinel 12345 shows that a failed parse writes nothing.
        int64_t out = 12345;
        // Looked up as K, which also exercises case-insensitive lookup.
        EXPECT_EQ(WithFirstValue(row.text).TryGetFirstInt("K", out), row.ok);
        EXPECT_EQ(out, row.ok ? row.value : 12345);
    }
    int64_t out = 1;
    // A missing name fails as well.
    EXPECT_FALSE(HttpDictionary().TryGetFirstInt("k", out));
}

TEST(HttpDictionaryTest, TryGetFirstDoubleNeedsTheWholeTextInRange) {
    struct Row {
        const char* name;
        std::string text;
        bool ok;
        double value;
    };
    // Exponents, hexadecimal floats and inf are accepted. Results too large, underflowing, or
    // below the smallest normal double fail, as do commas and trailing characters.
    const std::vector<Row> rows = {
        {"stored form", "1.500000", true, 1.5},
        {"exponent", "1e3", true, 1000.0},
        {"leading blank and sign", " -2.25", true, -2.25},
        {"hexadecimal float", "0x1p4", true, 16.0},
        {"infinity", "inf", true, std::numeric_limits<double>::infinity()},
        {"smallest normal double", "2.2250738585072014e-308", true, 2.2250738585072014e-308},
        {"underflow", "1e-400", false, 0},
        {"denormal", "1e-310", false, 0},
        {"negative underflow", "-1e-400", false, 0},
        {"comma", "1,5", false, 0},
        {"empty", "", false, 0},
        {"trailing blank", "1.5 ", false, 0},
        {"overflow", "1e400", false, 0},
        {"letters", "abc", false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        double out = 7.0;
        EXPECT_EQ(WithFirstValue(row.text).TryGetFirstDouble("k", out), row.ok);
        EXPECT_EQ(out, row.ok ? row.value : 7.0);
    }
    double out = 7.0;
    // nan is checked separately because NaN never compares equal, even to itself.
    ASSERT_TRUE(WithFirstValue("nan").TryGetFirstDouble("k", out));
    EXPECT_TRUE(std::isnan(out));

    HttpDictionary stored;
    stored.SetValue("k", 1.5);
    // A stored double reads back exactly through its six-place text.
    ASSERT_TRUE(stored.TryGetFirstDouble("k", out));
    EXPECT_EQ(out, 1.5);
}

TEST(HttpDictionaryTest, IntegerStoredUnderOneCaseReadsUnderAnother) {
    HttpDictionary headers;
    headers.SetValue("Content-Length", 42);
    int64_t length = 0;
    ASSERT_TRUE(headers.TryGetFirstInt("content-length", length));
    EXPECT_EQ(length, 42);
    std::string text;
    ASSERT_TRUE(headers.TryGetFirst("CONTENT-LENGTH", text));
    EXPECT_EQ(text, "42");
}

TEST(HttpDictionaryTest, DatesReadBackAsTheSameInstantInUtc) {
    // The C library's process-wide timezone and daylight globals are saved so the forced zone can
    // be undone.
    const long savedTimezone = ::timezone;
    const int savedDaylight = ::daylight;
    ::timezone = 18000;
    ::daylight = 1;
    HttpDictionary headers;
    const DateTime local(2024, 7, 1, 8, 0, 0, true);
    headers.SetValue("Last-Modified", local);
    DateTime parsed;
    const bool ok = headers.TryGetFirstDate("last-modified", parsed);
    const int64_t expected = local.ToEpoch();
    ::timezone = savedTimezone;
    ::daylight = savedDaylight;

    ASSERT_TRUE(ok);
    // The date reads back as UTC with the same epoch as the local value it was written from.
    EXPECT_FALSE(parsed.IsLocal());
    EXPECT_EQ(parsed.ToEpoch(), expected);
    EXPECT_EQ(parsed.ToString(), "2024/07/01 12:00:00");

    // A local sentinel that must survive both failing reads below.
    DateTime untouched(1, 2, 3, 4, 5, 6, true);
    // Text that isn't an HTTP date fails to parse.
    headers.SetValue("Last-Modified", "yesterday"s);
    EXPECT_FALSE(headers.TryGetFirstDate("Last-Modified", untouched));
    EXPECT_FALSE(HttpDictionary().TryGetFirstDate("x", untouched));
    EXPECT_EQ(untouched.ToString(), "0001/02/03 04:05:06");
}

TEST(HttpDictionaryTest, BooleansAreTrueOrOnExactly) {
    struct Row {
        const char* text;
        bool expected;
    };
    // Only exact lower-case true and on count; case variants, digits, trailing blanks and all
    // other text read as false.
    const std::vector<Row> rows = {
        {"true", true}, {"on", true}, {"True", false}, {"ON", false}, {"1", false},
        {"yes", false}, {"off", false}, {"", false}, {"true ", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(WithFirstValue(row.text).GetFirstBoolean("K"), row.expected);
    }
    // A missing name reads as false.
    EXPECT_FALSE(HttpDictionary().GetFirstBoolean("k"));
    HttpDictionary laterValue;
    laterValue.AddValue("k", Values{"no", "true"});
    EXPECT_FALSE(laterValue.GetFirstBoolean("k")) << "only the first value counts";
}

TEST(HttpDictionaryTest, AnyEqualsLooksAtEveryValueCaseSensitively) {
    HttpDictionary headers;
    // The empty value is a value too, so an empty search matches it.
    headers.AddValue("Accept-Encoding", Values{"gzip", "br", ""});
    EXPECT_TRUE(headers.AnyEquals("accept-encoding", "br"));
    EXPECT_TRUE(headers.AnyEquals("ACCEPT-ENCODING", ""));
    // Names fold but values don't, so BR misses br.
    EXPECT_FALSE(headers.AnyEquals("Accept-Encoding", "BR"));
    // Whole values are compared, not prefixes.
    EXPECT_FALSE(headers.AnyEquals("Accept-Encoding", "gz"));
    EXPECT_FALSE(headers.AnyEquals("Accept", "gzip"));
}

TEST(HttpDictionaryTest, QueryParamsDecodeAddsEveryPair) {
    struct Row {
        const char* name;
        std::string query;
        Listing expected;
    };
    // The query splits on &, then each pair splits at its first =, so e=x=y keeps x=y as the
    // value. A pair without = gets an empty value, empty pieces between & are skipped, and an
    // empty name is kept. + and %XX are decoded only after splitting, so escaped & and = stay
    // data.
    const std::vector<Row> rows = {
        {"repeated, empty and missing values",
         "a=1&b=&c&=d&&e=x=y&a=2",
         {{"", {"d"}}, {"a", {"1", "2"}}, {"b", {""}}, {"c", {""}}, {"e", {"x=y"}}}},
        {"plus and escapes in names and values", "q=a+b%26c&n%20m=1", {{"n m", {"1"}}, {"q", {"a b&c"}}}},
        {"names differing in case share an entry", "Key=1&KEY=2&key=3", {{"Key", {"1", "2", "3"}}}},
        {"trailing ampersand", "a=1&", {{"a", {"1"}}}},
        {"escaped separators stay data", "k%3Dv=%26%3D", {{"k=v", {"&="}}}},
        {"truncated escape", "k=%4", {{"k", {"@"}}}},
        {"empty query", "", {}},
        {"only ampersands", "&&&", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HttpDictionary dictionary;
        HttpUtils::QueryParamsDecode(dictionary, row.query);
        EXPECT_EQ(ListingOf(dictionary), row.expected);
    }
}

TEST(HttpDictionaryTest, QueryParamsDecodeKeepsExistingEntries) {
    HttpDictionary dictionary;
    // Decoded values join the existing entry and keep its first spelling, A.
    dictionary.SetValue("A", "0"s);
    HttpUtils::QueryParamsDecode(dictionary, "a=1&b=2");
    EXPECT_EQ(ListingOf(dictionary), (Listing{{"A", {"0", "1"}}, {"b", {"2"}}}));
}

TEST(HttpDictionaryTest, QueryParamsEncodeWritesOnePairPerValueInDictionaryOrder) {
    HttpDictionary dictionary;
    dictionary.AddValue("b", "2"s);
    dictionary.AddValue("A", Values{"1", "x y"});
    // One name=value pair per value in dictionary order, A before b, with spaces written as +.
    EXPECT_EQ(HttpUtils::QueryParamsEncode(dictionary), "A=1&A=x+y&b=2");

    dictionary.SetValue("c", Values{});
    dictionary.SetValue("d", ""s);
    dictionary.SetValue("n m/\xC3\xA9", "&=%+"s);
    // Names with no values are skipped, while an empty value writes name=. Bytes other than
    // letters, digits and space become %xx with lower-case hex digits.
    EXPECT_EQ(HttpUtils::QueryParamsEncode(dictionary), "A=1&A=x+y&b=2&d=&n+m%2f%c3%a9=%26%3d%25%2b");
    EXPECT_EQ(HttpUtils::QueryParamsEncode(HttpDictionary()), "");
}

TEST(HttpDictionaryTest, QueryParamsRoundTripThroughText) {
    HttpDictionary original;
    // An empty value, spaces, reserved characters and non-ASCII and control bytes must all survive
    // encode then decode.
    original.AddValue("Z", Values{"last", ""});
    original.AddValue("a b", "1+1=2 & more"s);
    original.AddValue("\xC3\xA9t\xC3\xA9", "\x01\xFF"s);
    HttpDictionary decoded;
    HttpUtils::QueryParamsDecode(decoded, HttpUtils::QueryParamsEncode(original));
    // Equal listings mean the same names, first spellings and value order.
    EXPECT_EQ(ListingOf(decoded), ListingOf(original));
}
