/*
 * Checks DateTime's strftime-like formatting, its HTTP-date output and TryParseHttpDate. Table
 * rows pin each directive on fixed UTC fields, including fields outside their usual ranges. The
 * wide sweeps compare against the C library's strftime on gmtime_r over many instants between
 * years 1000 and 9999, where both agree. Parsing rows map accepted loose forms to their ToString
 * result and show that rejected text leaves the target untouched. A last test sets the
 * process-wide time-zone globals to show that a local value is converted for HTTP output while
 * ToString prints it as stored.
 */
#include <mivra/framework/date/DateTimeFormat.hpp>

#include <climits>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <mivra/framework/date/DateTime.hpp>
#include "framework/date/ZoneRestoringTest.hpp"

using Orvane::Framework::Date::DateTime;
using Orvane::Framework::Date::DateTimeNames;

namespace {

// Formats an epoch second in UTC through gmtime_r. strftime returns 0 when the result does not fit
// in 512 bytes, which would give an empty string.
std::string Strftime(const char* pattern, int64_t epoch) {
    const time_t asTimeT = static_cast<time_t>(epoch);
    std::tm fields{};
    gmtime_r(&asTimeT, &fields);
    char buffer[512];
    const size_t length = std::strftime(buffer, sizeof buffer, pattern, &fields);
    return std::string(buffer, length);
}

/// Instants from year 1000 to 9999 (where four-digit years need no padding either side),
/// spaced by a prime so that weekdays, months and times of day all vary.
std::vector<int64_t> ManyInstants() {
    std::vector<int64_t> instants;
    // Stepping by 9,999,991 seconds from the lower to the upper bound gives roughly 28,400
    // instants, and the upper bound is included.
    for (int64_t e = -30610224000; e <= 253402300799; e += 9'999'991) instants.push_back(e);
    // Fixed points are added on top, among them the epoch itself, one second before it, 2147483647
    // (the largest signed 32-bit value) and the sweep's upper bound.
    for (int64_t e : {int64_t{0}, int64_t{-1}, int64_t{951782400}, int64_t{2147483647}, int64_t{253402300799}}) {
        instants.push_back(e);
    }
    return instants;
}

struct Fields {
    int year, month, day, hour, minute, second;
};

// The final false builds a value that is not local, as IsLocal reports; true builds a local one.
DateTime Utc(const Fields& f) { return DateTime(f.year, f.month, f.day, f.hour, f.minute, f.second, false); }

// This is the fixture for the test that writes the process-wide ::timezone and ::daylight.
class DateTimeFormatZoneTest : public MivraTest::ZoneRestoringTest {};

} // namespace

TEST(DateTimeFormatTest, NameTablesHaveTheirFixedEntries) {
    EXPECT_EQ(DateTimeNames::ShortWeekdays.front(), "Sun");
    EXPECT_EQ(DateTimeNames::LongWeekdays.back(), "Saturday");
    EXPECT_EQ(DateTimeNames::ShortMonths[8], "Sep");
    EXPECT_EQ(DateTimeNames::LongMonths[1], "Febuary");
    // At returns an empty name for an index outside the table in either direction instead of
    // throwing.
    EXPECT_EQ(DateTimeNames::At(DateTimeNames::LongMonths, 12), "");
    EXPECT_EQ(DateTimeNames::At(DateTimeNames::LongMonths, -1), "");
}

TEST(DateTimeFormatTest, DirectivesWriteTheStoredFields) {
    struct Row {
        const char* name;
        Fields value;
        std::string pattern;
        std::string expected;
    };
    // Rows trace the 12-hour clock (hour 0 prints 12 AM, 13 prints 01 PM) and weekday numbering
    // (%u gives 7 and %w 0 on a Sunday). They also trace year splitting: 987 pads to 0987 with %C
    // 09, 12345 keeps all its digits with %C 123, and -5 pads to 00-5 with %C 00 and %y -5.
    // Unknown directives and a lone trailing percent write nothing, bytes outside directives are
    // copied unchanged, and out-of-range clock fields print as stored.
    const std::vector<Row> rows = {
        {"default form", {2024, 3, 5, 7, 8, 9}, "", "2024/03/05 07:08:09"},
        {"midnight on the 12-hour clock", {2024, 3, 5, 0, 0, 0}, "%I %p|%r", "12 AM|12:00:00 AM"},
        {"noon", {2024, 3, 5, 12, 0, 0}, "%I %p|%r", "12 PM|12:00:00 PM"},
        {"one in the afternoon", {2024, 3, 5, 13, 4, 5}, "%I %p|%r", "01 PM|01:04:05 PM"},
        {"eleven in the morning", {2024, 3, 5, 11, 0, 0}, "%I%p", "11AM"},
        {"weekday numbers on a Tuesday", {2024, 3, 5, 0, 0, 0}, "%u %w %a %A", "2 2 Tue Tuesday"},
        {"weekday numbers on a Sunday", {2024, 3, 10, 0, 0, 0}, "%u %w %a %A", "7 0 Sun Sunday"},
        {"day fills", {2024, 3, 5, 0, 0, 0}, "[%e] [%d]", "[ 5] [05]"},
        {"February misspelt", {2024, 2, 1, 0, 0, 0}, "%B %b %h", "Febuary Feb Feb"},
        {"c form", {2024, 12, 25, 10, 0, 0}, "%c", "Wed Dec 25 10:00:00 2024"},
        {"trailing percent dropped", {2024, 1, 1, 0, 0, 0}, "abc%", "abc"},
        {"unknown directive writes nothing", {2024, 1, 1, 0, 0, 0}, "a%qb%jc%zd%Ee%s", "abcde"},
        {"percent escape", {2024, 1, 1, 0, 0, 0}, "100%%", "100%"},
        {"short year", {987, 6, 7, 0, 0, 0}, "%Y %C %y %F", "0987 09 87 0987-06-07"},
        {"century", {2024, 6, 7, 0, 0, 0}, "%C %y %D", "20 24 06/07/24"},
        {"long year kept", {12345, 1, 2, 0, 0, 0}, "%Y %C", "12345 123"},
        {"negative year", {-5, 1, 1, 0, 0, 0}, "%Y|%C|%y", "00-5|00|-5"},
        {"control characters", {2024, 1, 1, 3, 4, 0}, "%R%n%t%T", "03:04\n\t03:04:00"},
        {"high bytes copied", {2024, 1, 1, 0, 0, 0}, "\xC3\xA9%Y\xFF", "\xC3\xA9" "2024\xFF"},
        {"out-of-range fields printed as stored", {2024, 1, 1, 25, 61, -1}, "%T", "25:61:-1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const DateTime value = Utc(row.value);
        EXPECT_EQ(row.pattern.empty() ? value.ToString() : value.ToString(row.pattern), row.expected);
    }
}

TEST(DateTimeFormatTest, MonthOutsideTheTablesHasNoName) {
    // Months from 0 up to both integer extremes fall outside the name tables, so every month
    // directive prints empty.
    for (int month : {0, 13, -1, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(month);
        const DateTime value(2024, month, 1, 0, 0, 0, false);
        EXPECT_EQ(value.ToString("[%b][%h][%B]"), "[][][]");
        // DayOfWeek must stay within 0 to 6 even for these months, or at() throws. The empty month
        // name leaves two spaces in both %c and the HTTP date.
        const std::string weekday(DateTimeNames::ShortWeekdays.at(static_cast<size_t>(value.DayOfWeek())));
        EXPECT_EQ(value.ToString("%c"), weekday + "  01 00:00:00 2024");
        EXPECT_EQ(value.ToHttpDate(), weekday + ", 01  2024 00:00:00 GMT");
    }
}

// The C library's strftime agrees with these directives for years 1000 to 9999; %B differs
// only in February's spelling, and %c only in filling the day with a zero instead of a space.
TEST(DateTimeFormatTest, AgreesWithStrftimeOverManyInstants) {
    // Every directive whose output strftime also produces, joined by bars, is checked in one
    // comparison per instant.
    const char* shared = "%a|%A|%b|%h|%C|%D|%d|%e|%F|%H|%I|%M|%m|%n|%p|%R|%r|%S|%T|%t|%u|%w|%Y|%y|%%";
    for (int64_t epoch : ManyInstants()) {
        const DateTime value(epoch);
        ASSERT_EQ(value.ToString(shared), Strftime(shared, epoch)) << "epoch " << epoch;
        ASSERT_EQ(value.ToString("%c"), Strftime("%a %b %d %H:%M:%S %Y", epoch)) << "epoch " << epoch;
        if (value.Month() != 2) {
            ASSERT_EQ(value.ToString("%B"), Strftime("%B", epoch)) << "epoch " << epoch;
        }
    }
}

TEST(DateTimeFormatTest, HttpDatesMatchStrftimeAndRoundTrip) {
    for (int64_t epoch : ManyInstants()) {
        const std::string text = DateTime(epoch).ToHttpDate();
        ASSERT_EQ(text, Strftime("%a, %d %b %Y %H:%M:%S GMT", epoch)) << "epoch " << epoch;
        // The HTTP form has a fixed width of 29 characters, as in "Sun, 06 Nov 1994 08:49:37 GMT",
        // for every year in the sweep.
        ASSERT_EQ(text.size(), 29u);
        DateTime parsed;
        ASSERT_TRUE(DateTime::TryParseHttpDate(text, parsed)) << text;
        // A default-constructed DateTime is not local, and parsing keeps the target's flag, as the
        // flag test further down shows.
        ASSERT_FALSE(parsed.IsLocal());
        ASSERT_EQ(parsed.ToEpoch(), epoch) << text;
    }
}

TEST(DateTimeFormatTest, ParsesTheExampleHttpDate) {
    const DateTime value = Utc({1994, 11, 6, 8, 49, 37});
    EXPECT_EQ(value.ToHttpDate(), "Sun, 06 Nov 1994 08:49:37 GMT");
    DateTime parsed;
    ASSERT_TRUE(DateTime::TryParseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT", parsed));
    EXPECT_EQ(parsed.ToString(), "1994/11/06 08:49:37");
    EXPECT_FALSE(parsed.IsLocal());
}

TEST(DateTimeFormatTest, TryParseHttpDateAcceptsLooseNumbersOnly) {
    struct Row {
        const char* name;
        std::string text;
        std::string expected; // ToString of the result
    };
    // Numbers are read leniently: a sign, leading white space and bytes after the digits are all
    // accepted. So "+7" is day 7, "-44" is year -44 (printed as 0-44) and "07x" is hour 7. The day
    // is only checked against 1 to 31, not against its month, and the weekday name is not checked
    // against the date.
    const std::vector<Row> rows = {
        {"no leading zeros", "Sun, 6 Nov 1994 8:49:37 GMT", "1994/11/06 08:49:37"},
        {"weekday not checked", "Mon, 06 Nov 1994 08:49:37 GMT", "1994/11/06 08:49:37"},
        {"signs and trailing bytes after digits", "Sun, +7 Nov -44 07x:-1:99 GMT", "0-44/11/07 07:-1:99"},
        {"leading white space in a number", "Sun, \t9 Nov 1994 08:49:37 GMT", "1994/11/09 08:49:37"},
        {"fourth clock part kept in the seconds", "Sun, 06 Nov 1994 08:49:37:55 GMT", "1994/11/06 08:49:37"},
        {"day 31 in any month", "Sun, 31 Feb 1994 00:00:00 GMT", "1994/02/31 00:00:00"},
        {"day 1", "Sat, 01 Jan 2000 00:00:00 GMT", "2000/01/01 00:00:00"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DateTime parsed;
        ASSERT_TRUE(DateTime::TryParseHttpDate(row.text, parsed));
        EXPECT_EQ(parsed.ToString(), row.expected);
    }
    const std::vector<std::string> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (size_t i = 0; i < months.size(); ++i) {
        DateTime parsed;
        ASSERT_TRUE(DateTime::TryParseHttpDate("Sun, 06 " + months[i] + " 1994 08:49:37 GMT", parsed)) << months[i];
        // Each month name maps to its 1-based number.
        EXPECT_EQ(parsed.Month(), static_cast<int>(i) + 1);
    }
}

TEST(DateTimeFormatTest, TryParseHttpDateRejectsOtherLayoutsAndKeepsTheTarget) {
    struct Row {
        const char* name;
        std::string text;
    };
    // Rejected forms include other layouts, wrong letter case, other zone text, days outside 1 to
    // 31, a year too large for 32 bits, empty numbers and extra spaces. The NUL row passes its
    // length explicitly so that the string keeps the embedded zero byte.
    const std::vector<Row> rows = {
        {"long weekday, two-digit year", "Sunday, 06-Nov-94 08:49:37 GMT"},
        {"no comma", "Sun Nov  6 08:49:37 1994"},
        {"weekday case", "sun, 06 Nov 1994 08:49:37 GMT"},
        {"month case", "Sun, 06 NOV 1994 08:49:37 GMT"},
        {"not GMT", "Sun, 06 Nov 1994 08:49:37 UTC"},
        {"text after GMT", "Sun, 06 Nov 1994 08:49:37 GMT "},
        {"missing seconds", "Sun, 06 Nov 1994 08:49 GMT"},
        {"day 32", "Sun, 32 Nov 1994 08:49:37 GMT"},
        {"day 0", "Sun, 0 Nov 1994 08:49:37 GMT"},
        {"negative day", "Sun, -1 Nov 1994 08:49:37 GMT"},
        {"unknown month", "Sun, 06 Foo 1994 08:49:37 GMT"},
        {"year without digits", "Sun, 06 Nov year 08:49:37 GMT"},
        {"year beyond 32 bits", "Sun, 06 Nov 99999999999 08:49:37 GMT"},
        {"hour without digits", "Sun, 06 Nov 1994 xx:49:37 GMT"},
        {"empty minute", "Sun, 06 Nov 1994 08::37 GMT"},
        {"double space", "Sun, 06  Nov 1994 08:49:37 GMT"},
        {"too few fields", "Sun, 06 Nov 1994 GMT"},
        {"empty", ""},
        {"weekday only", "Sun, "},
        {"comma only", ", "},
        {"embedded NUL in the day", std::string("Sun, \0" "6 Nov 1994 08:49:37 GMT", 29)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The target starts as a local value with known fields, so any partial write by a failed
        // parse would show up.
        DateTime target(2001, 2, 3, 4, 5, 6, true);
        EXPECT_FALSE(DateTime::TryParseHttpDate(row.text, target));
        EXPECT_EQ(target.ToString(), "2001/02/03 04:05:06");
        EXPECT_TRUE(target.IsLocal());
    }
}

TEST(DateTimeFormatTest, TryParseHttpDateKeepsTheTargetFlag) {
    // A local target stays local after a successful parse, even though the parsed text is in GMT.
    DateTime target(1, 1, 1, 0, 0, 0, true);
    ASSERT_TRUE(DateTime::TryParseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT", target));
    EXPECT_EQ(target.ToString(), "1994/11/06 08:49:37");
    EXPECT_TRUE(target.IsLocal());
}

TEST_F(DateTimeFormatZoneTest, HttpDateConvertsALocalValueButToStringDoesNot) {
    ::timezone = 18000; // five hours west
    ::daylight = 1;
    // ::timezone counts seconds west of UTC, so 18000 is five hours.
    const DateTime local(2024, 7, 1, 8, 0, 0, true);
    EXPECT_EQ(local.ToString(), "2024/07/01 08:00:00");
    // 8:00 plus five hours would be 13:00; the expected 12:00 shows the daylight flag taking one
    // hour off for this July date.
    EXPECT_EQ(local.ToHttpDate(), "Mon, 01 Jul 2024 12:00:00 GMT");
    EXPECT_TRUE(local.IsLocal());
    // Converting for HTTP output leaves both the stored fields and the local flag unchanged.
    EXPECT_EQ(local.ToString(), "2024/07/01 08:00:00");
}
