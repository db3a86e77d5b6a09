/*
 * Checks DateTime's conversions between epoch seconds and calendar fields, its setters that store
 * fields without normalising them, and its UTC and local conversions under a fixed daylight-saving
 * rule. The helpers pack the six calendar fields into one array, so a whole reading compares in
 * one assertion. Utc and Local build values with the local flag off or on. Tests that set the C
 * library's timezone and daylight variables run in a fixture that restores them afterwards. They
 * call UseZone before converting because the zone is read at each call. Most tests are tables
 * whose rows are named with SCOPED_TRACE.
 */
#include <mivra/framework/date/DateTime.hpp>

#include <array>
#include <cstdint>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/date/ZoneRestoringTest.hpp"

using Orvane::Framework::Date::DateTime;
using Orvane::Framework::Date::div_floor;
using Orvane::Framework::Date::GetTimeZone;
using Orvane::Framework::Date::TimeZoneSupportDST;

namespace {

using Fields = std::array<int, 6>;

// Order is year, month, day, hour, minute, second, matching every Fields literal below.
Fields FieldsOf(const DateTime& value) {
    return {value.Year(), value.Month(), value.Day(), value.Hour(), value.Minute(), value.Second()};
}

// The last constructor argument is the local flag: false here gives a UTC value, and true in Local
// gives a local one.
DateTime Utc(const Fields& f) { return DateTime(f[0], f[1], f[2], f[3], f[4], f[5], false); }
DateTime Local(const Fields& f) { return DateTime(f[0], f[1], f[2], f[3], f[4], f[5], true); }

class DateTimeZoneTest : public MivraTest::ZoneRestoringTest {};

} // namespace

TEST(DateTimeTest, DefaultIsTheEpochInUtc) {
    const DateTime value;
    EXPECT_EQ(FieldsOf(value), (Fields{1970, 1, 1, 0, 0, 0}));
    EXPECT_FALSE(value.IsLocal());
    EXPECT_EQ(value.ToEpoch(), 0);
    // Weekdays count from Sunday as 0, as tm_wday does, so the epoch, a Thursday, is 4.
    EXPECT_EQ(value.DayOfWeek(), 4);
}

TEST(DateTimeTest, EpochSecondsAndFieldsConvertBothWays) {
    struct Row {
        const char* name;
        int64_t epoch;
        Fields fields;
        int dayOfWeek;
    };
    // Each row is checked both ways: from seconds to fields and weekday, and from fields back to
    // seconds. Negative epochs must round down to the previous day rather than toward zero, so -1
    // lands on 1969-12-31 23:59:59, not on 1970-01-01.
    const std::vector<Row> rows = {
        {"epoch", 0, {1970, 1, 1, 0, 0, 0}, 4},
        {"one second before", -1, {1969, 12, 31, 23, 59, 59}, 3},
        {"exactly one day before", -86400, {1969, 12, 31, 0, 0, 0}, 3},
        {"last second of day 0", 86399, {1970, 1, 1, 23, 59, 59}, 4},
        {"day 1", 86400, {1970, 1, 2, 0, 0, 0}, 5},
        {"leap day 2000", 951782400, {2000, 2, 29, 0, 0, 0}, 2},
        {"1900 has no leap day", -2203891200, {1900, 3, 1, 0, 0, 0}, 4},
        {"1900-01-01", -2208988800, {1900, 1, 1, 0, 0, 0}, 1},
        {"leap day 1600", -11670953355, {1600, 2, 29, 12, 30, 45}, 2},
        {"after 2038", 2147558400, {2038, 1, 20, 0, 0, 0}, 3},
        {"year 1", -62135596800, {1, 1, 1, 0, 0, 0}, 1},
        {"year 9999", 253402300799, {9999, 12, 31, 23, 59, 59}, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const DateTime fromEpoch(row.epoch);
        EXPECT_EQ(FieldsOf(fromEpoch), row.fields);
        EXPECT_FALSE(fromEpoch.IsLocal());
        EXPECT_EQ(fromEpoch.DayOfWeek(), row.dayOfWeek);
        // A UTC value has nothing to convert, so ToEpoch must equal ToEpochNoConvert.
        EXPECT_EQ(Utc(row.fields).ToEpochNoConvert(), row.epoch);
        EXPECT_EQ(Utc(row.fields).ToEpoch(), row.epoch);
    }
}

// The C library's own calendar is an independent check over a wide spread of instants,
// including years far beyond the range the calendar library represents directly.
TEST(DateTimeTest, AgreesWithTheCLibraryCalendarOverManyInstants) {
    struct Span {
        int64_t first;
        int64_t last;
        int64_t stride; // prime, so times of day and weekdays keep changing
    };
    // The mean Gregorian year, 365.2425 days of 86400 seconds; it only places the span ends, which
    // need not fall on year boundaries.
    const int64_t secondsPerYear = 31'556'952;
    // The first span runs 60,000 mean years either way from 1970 in steps of about 127 years. The
    // second covers 1900 to 2100 in steps of about 11.6 days.
    const std::vector<Span> spans = {
        {-60'000 * secondsPerYear, 60'000 * secondsPerYear, 3'999'999'937}, // beyond +-32767
        {-70 * secondsPerYear, 130 * secondsPerYear, 999'983},             // 1900 to 2100
    };
    int checked = 0;
    for (const Span& span : spans) {
        for (int64_t instant = span.first; instant <= span.last; instant += span.stride) {
            const time_t asTimeT = static_cast<time_t>(instant);
            std::tm expected{};
            // gmtime_r returns null when the year does not fit its tm fields; the ASSERT stops the
            // test there rather than comparing unset fields.
            ASSERT_NE(gmtime_r(&asTimeT, &expected), nullptr);
            const DateTime value(instant);
            // tm counts years from 1900 and months from 0, hence +1900 and +1: tm_year 124 with
            // tm_mon 6 is July 2024.
            ASSERT_EQ(FieldsOf(value), (Fields{expected.tm_year + 1900, expected.tm_mon + 1, expected.tm_mday,
                                               expected.tm_hour, expected.tm_min, expected.tm_sec}))
                << "epoch " << instant;
            ASSERT_EQ(value.DayOfWeek(), expected.tm_wday) << "epoch " << instant;
            ASSERT_EQ(value.ToEpochNoConvert(), instant);
            ++checked;
        }
    }
    // The spans give about 947 plus 6312 instants; the bound guards against strides that would run
    // too few iterations and pass vacuously.
    EXPECT_GT(checked, 1000);
}

TEST(DateTimeTest, TimeFieldsAreReadArithmetically) {
    // Out-of-range time fields are multiplied out, not rejected: hour 25 on the first day is 25 ×
    // 3600 = 90000 seconds.
    EXPECT_EQ(DateTime(1970, 1, 1, 25, 0, 0, false).ToEpochNoConvert(), 90000);
    // Day 2 contributes 86400, then -1 hour, 61 minutes and -5 seconds add -3600, +3660 and -5,
    // giving 86455.
    EXPECT_EQ(DateTime(1970, 1, 2, -1, 61, -5, false).ToEpochNoConvert(), 86400 - 3600 + 3660 - 5);
}

TEST(DateTimeTest, ConversionsWriteFieldsInsideTheirRanges) {
    // Epochs at both ends of int64 must still yield month, day, hour and weekday within calendar
    // ranges.
    const std::vector<int64_t> extremes = {
        std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::min() + 1,
        std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::max() - 86399,
    };
    for (int64_t epoch : extremes) {
        SCOPED_TRACE(epoch);
        const DateTime value(epoch);
        EXPECT_GE(value.Month(), 1);
        EXPECT_LE(value.Month(), 12);
        EXPECT_GE(value.Day(), 1);
        EXPECT_LE(value.Day(), 31);
        EXPECT_GE(value.Hour(), 0);
        EXPECT_LE(value.Hour(), 23);
        EXPECT_GE(value.DayOfWeek(), 0);
        EXPECT_LE(value.DayOfWeek(), 6);
    }
    // Stored garbage is carried, and converting it still writes calendar-range fields.
    const DateTime odd(std::numeric_limits<int>::max(), 200, -3, 99, -7, 1000, false);
    // ToEpochNoConvert accepts any stored fields, even year INT_MAX and month 200, and the seconds
    // it returns rebuild a value whose month and day are in range.
    const DateTime converted(odd.ToEpochNoConvert());
    EXPECT_GE(converted.Month(), 1);
    EXPECT_LE(converted.Month(), 12);
    EXPECT_GE(converted.Day(), 1);
    EXPECT_LE(converted.Day(), 31);
    // DayOfWeek is asked of the unnormalised value itself and must still give 0 to 6.
    EXPECT_GE(odd.DayOfWeek(), 0);
    EXPECT_LE(odd.DayOfWeek(), 6);
}

TEST(DateTimeTest, SettersStoreWithoutNormalising) {
    DateTime value;
    value.SetYear(2030);
    value.SetMonth(14);
    value.SetDay(0);
    value.SetHour(24);
    value.SetMinute(-1);
    // Each setter stores its argument as given: month 14, day 0, hour 24, minute -1 and second 60
    // are not carried into neighbouring fields.
    value.SetSecond(60);
    EXPECT_EQ(FieldsOf(value), (Fields{2030, 14, 0, 24, -1, 60}));
    EXPECT_FALSE(value.IsLocal());

    value.Set(1, 2, 3, 4, 5, 6, true);
    EXPECT_EQ(FieldsOf(value), (Fields{1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(value.IsLocal());

    // Writes the fields from the seconds but keeps the local flag set by Set above, unlike the
    // epoch-seconds Set below.
    value.FromEpochNoConvert(86400);
    EXPECT_EQ(FieldsOf(value), (Fields{1970, 1, 2, 0, 0, 0}));
    EXPECT_TRUE(value.IsLocal()) << "FromEpochNoConvert keeps the flag";

    // The int64_t type selects the epoch-seconds overload of Set.
    value.Set(int64_t{86400});
    EXPECT_EQ(FieldsOf(value), (Fields{1970, 1, 2, 0, 0, 0}));
    EXPECT_FALSE(value.IsLocal()) << "Set with epoch seconds gives a UTC value";
}

TEST(DateTimeTest, DivFloorRoundsTowardMinusInfinity) {
    struct Row {
        const char* name;
        int64_t dividend;
        int64_t expected;
    };
    const std::vector<Row> rows = {
        {"zero", 0, 0},
        {"positive remainder", 86399, 0},
        {"exact positive", 86400, 1},
        {"negative remainder", -1, -1},
        {"exact negative", -86400, -1},
        {"just past exact negative", -86401, -2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Built-in division truncates toward zero and gives 0 for -1/86400; div_floor must give -1
        // so that negative epochs fall on the previous day.
        EXPECT_EQ(div_floor(row.dividend, 86400), row.expected);
    }
}

TEST_F(DateTimeZoneTest, ZoneIsReadFromTheCLibraryVariablesAtEachCall) {
    // UseZone takes seconds east of UTC, so -18000 is five hours west, and GetTimeZone must report
    // it in the same sense.
    UseZone(-18000, 1);
    EXPECT_EQ(GetTimeZone(), -18000);
    EXPECT_TRUE(TimeZoneSupportDST());
    UseZone(3600, 0);
    EXPECT_EQ(GetTimeZone(), 3600);
    EXPECT_FALSE(TimeZoneSupportDST());
    ::daylight = 2;
    EXPECT_FALSE(TimeZoneSupportDST()) << "only the value 1 means daylight saving";
}

TEST_F(DateTimeZoneTest, WithoutOffsetOrDaylightSavingOnlyTheFlagMoves) {
    UseZone(0, 0);
    // With zero offset and no daylight saving, converting either way must change only IsLocal.
    DateTime value = Utc({2024, 7, 1, 12, 0, 0});
    value.SetToLocal();
    EXPECT_TRUE(value.IsLocal());
    EXPECT_EQ(FieldsOf(value), (Fields{2024, 7, 1, 12, 0, 0}));
    value.SetToUTC();
    EXPECT_FALSE(value.IsLocal());
    EXPECT_EQ(FieldsOf(value), (Fields{2024, 7, 1, 12, 0, 0}));
}

TEST_F(DateTimeZoneTest, ConvertingToTheKindAlreadyHeldChangesNothing) {
    UseZone(-18000, 1);
    DateTime local = Local({2024, 7, 1, 8, 0, 0});
    // SetToLocal on a value that is already local must not apply the offset again; SetToUTC on a
    // UTC value likewise.
    local.SetToLocal();
    EXPECT_EQ(FieldsOf(local), (Fields{2024, 7, 1, 8, 0, 0}));
    EXPECT_TRUE(local.IsLocal());
    DateTime utc = Utc({2024, 7, 1, 8, 0, 0});
    utc.SetToUTC();
    EXPECT_EQ(FieldsOf(utc), (Fields{2024, 7, 1, 8, 0, 0}));
    EXPECT_FALSE(utc.IsLocal());
}

TEST_F(DateTimeZoneTest, RelabellingAsLocalMovesTheInstant) {
    UseZone(-18000, 0);
    DateTime value = Utc({2020, 1, 1, 0, 0, 0});
    EXPECT_EQ(value.ToEpoch(), 1577836800);
    // SetLocal changes only the flag, so the same reading now names an instant five hours later:
    // 1577836800 + 18000 = 1577854800.
    value.SetLocal(true);
    EXPECT_EQ(FieldsOf(value), (Fields{2020, 1, 1, 0, 0, 0}));
    EXPECT_EQ(value.ToEpoch(), 1577854800);
}

TEST_F(DateTimeZoneTest, UtcToLocalFollowsTheFixedDaylightSavingRule) {
    struct Row {
        const char* name;
        int32_t offset;
        Fields utc;
        Fields local;
    };
    // From these rows, an hour is added from 02:00 on March's second Sunday until 02:00 on
    // November's first Sunday, judged on the standard reading, UTC plus offset. At 07:00 UTC on
    // 2024-03-10 that reading is 02:00, so the hour applies and local is 03:00. At 07:00 on
    // 2024-11-03 it is 02:00 again, now past the end, so local is 02:00, while one second earlier
    // reads 02:59:59.
    const std::vector<Row> rows = {
        {"March change, just before 02:00", -18000, {2024, 3, 10, 6, 59, 59}, {2024, 3, 10, 1, 59, 59}},
        {"March change, at 02:00", -18000, {2024, 3, 10, 7, 0, 0}, {2024, 3, 10, 3, 0, 0}},
        {"November change, just before 02:00", -18000, {2024, 11, 3, 6, 59, 59}, {2024, 11, 3, 2, 59, 59}},
        {"November change, at 02:00", -18000, {2024, 11, 3, 7, 0, 0}, {2024, 11, 3, 2, 0, 0}},
        {"summer", -18000, {2024, 7, 1, 12, 0, 0}, {2024, 7, 1, 8, 0, 0}},
        {"winter", -18000, {2024, 1, 15, 12, 0, 0}, {2024, 1, 15, 7, 0, 0}},
        {"back across a leap day", -18000, {2024, 3, 1, 3, 0, 0}, {2024, 2, 29, 22, 0, 0}},
        {"first week of March", -18000, {2024, 3, 7, 12, 0, 0}, {2024, 3, 7, 7, 0, 0}},
        {"second half of March", -18000, {2024, 3, 15, 0, 0, 0}, {2024, 3, 14, 20, 0, 0}},
        {"day after the March change", -18000, {2024, 3, 11, 5, 0, 0}, {2024, 3, 11, 1, 0, 0}},
        {"second Sunday on the 8th, before", -18000, {2026, 3, 8, 6, 59, 59}, {2026, 3, 8, 1, 59, 59}},
        {"second Sunday on the 8th, after", -18000, {2026, 3, 8, 7, 0, 0}, {2026, 3, 8, 3, 0, 0}},
        {"second Sunday on the 14th, day before", -18000, {2021, 3, 13, 12, 0, 0}, {2021, 3, 13, 7, 0, 0}},
        {"second Sunday on the 14th, after", -18000, {2021, 3, 14, 7, 0, 0}, {2021, 3, 14, 3, 0, 0}},
        {"first Sunday on the 7th, day before", -18000, {2021, 11, 6, 12, 0, 0}, {2021, 11, 6, 8, 0, 0}},
        {"first Sunday on the 7th, after", -18000, {2021, 11, 7, 7, 0, 0}, {2021, 11, 7, 2, 0, 0}},
        {"first Sunday on the 1st, before", -18000, {2026, 11, 1, 6, 0, 0}, {2026, 11, 1, 2, 0, 0}},
        {"first Sunday on the 1st, day after", -18000, {2026, 11, 2, 12, 0, 0}, {2026, 11, 2, 7, 0, 0}},
        {"second week of November", -18000, {2024, 11, 8, 12, 0, 0}, {2024, 11, 8, 7, 0, 0}},
        {"December", -18000, {2024, 12, 31, 23, 0, 0}, {2024, 12, 31, 18, 0, 0}},
        {"zone east of UTC, into the next year", 3600, {2024, 12, 31, 23, 30, 0}, {2025, 1, 1, 0, 30, 0}},
        {"zone east of UTC, summer", 3600, {2024, 7, 1, 23, 30, 0}, {2024, 7, 2, 1, 30, 0}},
    };
    // The second Sunday falling on the 8th or the 14th, and the first Sunday on the 1st or the
    // 7th, test the Sunday search at its earliest and latest days.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Set per row because offsets differ; daylight saving is always on here, so the summer row
        // east of UTC moves two hours.
        UseZone(row.offset, 1);
        const DateTime utc = Utc(row.utc);
        // ToLocal returns a new value, and the source is checked unchanged below.
        const DateTime local = utc.ToLocal();
        EXPECT_EQ(FieldsOf(local), row.local);
        EXPECT_TRUE(local.IsLocal());
        EXPECT_EQ(FieldsOf(utc), row.utc) << "ToLocal leaves its source alone";
        EXPECT_FALSE(utc.IsLocal());
    }
}

TEST_F(DateTimeZoneTest, LocalToUtcTestsTheRuleOnTheUnshiftedReading) {
    struct Row {
        const char* name;
        Fields local;
        Fields utc;
    };
    const std::vector<Row> rows = {
        {"summer", {2024, 7, 1, 8, 0, 0}, {2024, 7, 1, 12, 0, 0}},
        {"winter", {2024, 1, 15, 7, 0, 0}, {2024, 1, 15, 12, 0, 0}},
        // 02:30 local + 5 h = 07:30, past 02:00 of November's first Sunday: no hour comes off.
        {"November change", {2024, 11, 3, 2, 30, 0}, {2024, 11, 3, 7, 30, 0}},
        {"night before the November change", {2024, 11, 2, 20, 0, 0}, {2024, 11, 3, 0, 0, 0}},
        {"March change", {2024, 3, 10, 3, 0, 0}, {2024, 3, 10, 7, 0, 0}},
    };
    // Summer 08:00 plus five hours is 13:00, inside the period, so an hour comes off and gives
    // 12:00. The night before November, 20:00 becomes 01:00 on the 3rd, still before 02:00, so an
    // hour comes off and gives 00:00.
    UseZone(-18000, 1);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const DateTime local = Local(row.local);
        const DateTime utc = local.ToUTC();
        EXPECT_EQ(FieldsOf(utc), row.utc);
        EXPECT_FALSE(utc.IsLocal());
        EXPECT_EQ(FieldsOf(local), row.local) << "ToUTC leaves its source alone";
        EXPECT_TRUE(local.IsLocal());
        // ToEpoch on a local value converts as it goes and must land on the same seconds as the
        // explicit ToUTC result.
        EXPECT_EQ(local.ToEpoch(), utc.ToEpochNoConvert());
    }
}

TEST_F(DateTimeZoneTest, DaylightSavingNeedsTheFlag) {
    // With daylight 0, July gets only the five-hour offset and no extra summer hour.
    UseZone(-18000, 0);
    EXPECT_EQ(FieldsOf(Utc({2024, 7, 1, 12, 0, 0}).ToLocal()), (Fields{2024, 7, 1, 7, 0, 0}));
    EXPECT_EQ(FieldsOf(Local({2024, 7, 1, 7, 0, 0}).ToUTC()), (Fields{2024, 7, 1, 12, 0, 0}));
}

TEST_F(DateTimeZoneTest, NowReadsTheClock) {
    UseZone(-18000, 0);
    // Clock reads taken before and after bracket every Now value, so each must fall between them
    // to the second.
    const int64_t before = static_cast<int64_t>(std::time(nullptr));
    const DateTime utc = DateTime::NowUTC();
    const DateTime local = DateTime::Now();
    // Starting from values of the opposite kind shows that SetToNowUTC and SetToNow also set the
    // flag.
    DateTime setUtc = Local({1, 1, 1, 0, 0, 0});
    setUtc.SetToNowUTC();
    DateTime setLocal = Utc({1, 1, 1, 0, 0, 0});
    setLocal.SetToNow();
    const int64_t after = static_cast<int64_t>(std::time(nullptr));

    for (const DateTime& value : {utc, setUtc}) {
        EXPECT_FALSE(value.IsLocal());
        EXPECT_GE(value.ToEpoch(), before);
        EXPECT_LE(value.ToEpoch(), after);
    }
    for (const DateTime& value : {local, setLocal}) {
        EXPECT_TRUE(value.IsLocal());
        // Local readings are the clock shifted by the -18000 offset with no daylight hour, since
        // daylight is 0 here.
        EXPECT_GE(value.ToEpochNoConvert(), before - 18000);
        EXPECT_LE(value.ToEpochNoConvert(), after - 18000);
        EXPECT_GE(value.ToEpoch(), before);
        EXPECT_LE(value.ToEpoch(), after);
    }
}
