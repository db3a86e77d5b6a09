#include <mivra/framework/date/DateTime.hpp>

#include <ctime>

#include <date/date.h>

namespace Orvane::Framework::Date {

namespace {

constexpr int64_t SecondsPerDay = 86400;
// The Gregorian calendar repeats exactly every 400 years, which hold 146097 days (a whole
// number of weeks). Working on the remainder inside one cycle keeps the calendar library's
// 16-bit year and its int day counts far from their limits for any 64-bit input, and the
// cycles are added back in 64-bit arithmetic.
constexpr int64_t YearsPerCycle = 400;
constexpr int64_t DaysPerCycle = 146097;

struct CivilDate {
    int64_t year;
    unsigned month;
    unsigned day;
    int weekday; // 0 = Sunday ... 6 = Saturday
};

CivilDate CivilFromDays(int64_t dayCount) {
    const int64_t cycles = div_floor(dayCount, DaysPerCycle);
    const auto inCycle = date::sys_days{date::days{static_cast<int>(dayCount - cycles * DaysPerCycle)}};
    const date::year_month_day ymd{inCycle};
    return CivilDate{
        static_cast<int>(ymd.year()) + cycles * YearsPerCycle,
        static_cast<unsigned>(ymd.month()),
        static_cast<unsigned>(ymd.day()),
        static_cast<int>(date::weekday{inCycle}.c_encoding()),
    };
}

// Month and day go to the library as they stand; values outside the calendar give whatever
// its arithmetic makes of them, which nothing relies on.
int64_t DaysFromCivil(int32_t year, int32_t month, int32_t day) {
    const int64_t cycles = div_floor(year, YearsPerCycle);
    const date::year_month_day ymd{
        date::year{static_cast<int>(year - cycles * YearsPerCycle)},
        date::month{static_cast<unsigned>(month)},
        date::day{static_cast<unsigned>(day)},
    };
    return static_cast<int64_t>(date::sys_days{ymd}.time_since_epoch().count()) + cycles * DaysPerCycle;
}

int64_t SecondOfDay(int64_t seconds) {
    int64_t s = seconds % SecondsPerDay;
    if (s < 0) s += SecondsPerDay;
    return s;
}

// Fixed rule on the zone-shifted clock: from 02:00 on March's second Sunday to 02:00 on
// November's first Sunday.
bool DaylightSavingApplies(int64_t shiftedSeconds) {
    const CivilDate date = CivilFromDays(div_floor(shiftedSeconds, SecondsPerDay));
    const int d = static_cast<int>(date.day);
    const int64_t hourOfDay = SecondOfDay(shiftedSeconds) / 3600;

    if (date.month >= 4 && date.month <= 10) return true;
    if (date.month == 3) {
        if (d >= 15) return true;
        if (d <= 7) return false;
        int secondSunday = d - date.weekday;
        if (secondSunday <= 7) secondSunday += 7;
        if (d != secondSunday) return d > secondSunday;
        return hourOfDay >= 2;
    }
    if (date.month == 11) {
        if (d >= 8) return false;
        int firstSunday = d - date.weekday;
        if (firstSunday <= 0) firstSunday += 7;
        if (d != firstSunday) return d < firstSunday;
        return hourOfDay < 2;
    }
    return false;
}

} // namespace

int32_t GetTimeZone() { return static_cast<int32_t>(-::timezone); }

bool TimeZoneSupportDST() { return ::daylight == 1; }

int64_t div_floor(int64_t dividend, int64_t divisor) {
    int64_t quotient = dividend / divisor;
    if (dividend < 0 && dividend % divisor != 0) --quotient;
    return quotient;
}

DateTime::DateTime() = default;

DateTime::DateTime(int64_t epochSeconds) { FromEpochNoConvert(epochSeconds); }

DateTime::DateTime(int year, int month, int day, int hour, int minute, int second, bool local)
    : year(year), month(month), day(day), hour(hour), minute(minute), second(second), local(local) {}

void DateTime::Set(int64_t epochSeconds) {
    local = false;
    FromEpochNoConvert(epochSeconds);
}

void DateTime::Set(int year, int month, int day, int hour, int minute, int second, bool local) {
    *this = DateTime(year, month, day, hour, minute, second, local);
}

void DateTime::FromEpochNoConvert(int64_t epochSeconds) {
    const CivilDate date = CivilFromDays(div_floor(epochSeconds, SecondsPerDay));
    // Years beyond the 32-bit range only arise from absurd counts; they wrap, nothing more.
    year = static_cast<int32_t>(date.year);
    month = static_cast<int32_t>(date.month);
    day = static_cast<int32_t>(date.day);
    const int64_t s = SecondOfDay(epochSeconds);
    second = static_cast<int32_t>(s % 60);
    minute = static_cast<int32_t>((s / 60) % 60);
    hour = static_cast<int32_t>((s / 3600) % 24);
}

int DateTime::Year() const { return year; }
int DateTime::Month() const { return month; }
int DateTime::Day() const { return day; }
int DateTime::Hour() const { return hour; }
int DateTime::Minute() const { return minute; }
int DateTime::Second() const { return second; }
bool DateTime::IsLocal() const { return local; }

void DateTime::SetYear(int value) { year = value; }
void DateTime::SetMonth(int value) { month = value; }
void DateTime::SetDay(int value) { day = value; }
void DateTime::SetHour(int value) { hour = value; }
void DateTime::SetMinute(int value) { minute = value; }
void DateTime::SetSecond(int value) { second = value; }
void DateTime::SetLocal(bool value) { local = value; }

int DateTime::DayOfWeek() const {
    return CivilFromDays(DaysFromCivil(year, month, day)).weekday;
}

int64_t DateTime::ToEpochNoConvert() const {
    return DaysFromCivil(year, month, day) * SecondsPerDay + int64_t{hour} * 3600 + int64_t{minute} * 60 +
           int64_t{second};
}

int64_t DateTime::ToEpoch() const { return local ? ToUTC().ToEpochNoConvert() : ToEpochNoConvert(); }

void DateTime::SetLocalFromShifted(int64_t shiftedSeconds) {
    if (TimeZoneSupportDST() && DaylightSavingApplies(shiftedSeconds)) shiftedSeconds += 3600;
    local = true;
    FromEpochNoConvert(shiftedSeconds);
}

void DateTime::SetToLocal() {
    if (local) return;
    SetLocalFromShifted(ToEpochNoConvert() + GetTimeZone());
}

DateTime DateTime::ToLocal() const {
    DateTime copy = *this;
    copy.SetToLocal();
    return copy;
}

void DateTime::SetToUTC() {
    if (!local) return;
    int64_t t = ToEpochNoConvert() - GetTimeZone();
    // The rule is asked about the reading with the offset already taken off, not about the
    // local reading; around the November change the two disagree, and this is the one used.
    if (TimeZoneSupportDST() && DaylightSavingApplies(t)) t -= 3600;
    local = false;
    FromEpochNoConvert(t);
}

DateTime DateTime::ToUTC() const {
    DateTime copy = *this;
    copy.SetToUTC();
    return copy;
}

void DateTime::SetToNowUTC() { Set(static_cast<int64_t>(std::time(nullptr))); }

DateTime DateTime::NowUTC() { return DateTime(static_cast<int64_t>(std::time(nullptr))); }

void DateTime::SetToNow() { SetLocalFromShifted(static_cast<int64_t>(std::time(nullptr)) + GetTimeZone()); }

DateTime DateTime::Now() {
    DateTime now;
    now.SetToNow();
    return now;
}

} // namespace Orvane::Framework::Date
