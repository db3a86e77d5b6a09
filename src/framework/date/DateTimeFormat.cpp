/*
 * Renders a DateTime as text and reads the HTTP date form back. ToString walks a strftime-like
 * pattern, taking names from DateTimeNames and numbers from helpers that pass decimal text to
 * HttpUtils::LeftPad. ToHttpDate uses a fixed layout and converts to UTC first. TryParseHttpDate
 * splits the text with HttpUtils::SplitString into weekday, day, month name, year, clock and
 * "GMT", checks each piece, and writes the target only when all pass.
 */
#include <mivra/framework/date/DateTimeFormat.hpp>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include <mivra/framework/date/DateTime.hpp>
#include <mivra/framework/http/HttpUtils.hpp>

namespace Orvane::Framework::Date {

using Http::HttpUtils;

namespace {

std::string Padded(long long value, int32_t width, char fill) {
    return HttpUtils::LeftPad(std::to_string(value), width, fill);
}

std::string TwoDigit(long long value) { return Padded(value, 2, '0'); }
std::string FourDigit(long long value) { return Padded(value, 4, '0'); }

void Append(std::string& out, std::string_view text) { out.append(text.data(), text.size()); }

// Maps the 24-hour clock to 1..12: 0 becomes 12, 12 stays 12, 13 becomes 1.
int TwelveHour(int hour) {
    const int h = hour % 12;
    return h == 0 ? 12 : h;
}

// Hours 0 to 11 give AM; every other value, out-of-range ones included, gives PM.
std::string_view Meridiem(int hour) { return hour <= 11 ? "AM" : "PM"; }

std::string ClockTime(int hour, int minute, int second) {
    return TwoDigit(hour) + ":" + TwoDigit(minute) + ":" + TwoDigit(second);
}

/// Base-10 reading as the C library does it: leading white space and a sign are allowed and
/// reading stops at the first non-digit, but no digits at all, or a value beyond 32 bits,
/// is a failure.
bool ReadInt32(const std::string& text, int& out) {
    const char* start = text.c_str();
    char* end = nullptr;
    // strtol sets errno only on failure, so it is cleared first; otherwise an ERANGE left by an
    // earlier call would reject a good number. The INT_MIN and INT_MAX check matters where long is
    // 64 bits: "3000000000" fits a long but not an int. Trailing text is accepted, so "12abc"
    // reads as 12.
    errno = 0;
    const long value = std::strtol(start, &end, 10);
    if (end == start || errno == ERANGE || value < INT_MIN || value > INT_MAX) return false;
    out = static_cast<int>(value);
    return true;
}

/// 1-based month of an exact short name, or 0.
int MonthOfShortName(const std::string& name) {
    // The comparison is exact and case-sensitive; index i gives month i + 1.
    for (size_t i = 0; i < DateTimeNames::ShortMonths.size(); ++i) {
        if (DateTimeNames::ShortMonths[i] == name) return static_cast<int>(i) + 1;
    }
    return 0;
}

bool IsShortWeekdayName(const std::string& name) {
    for (std::string_view candidate : DateTimeNames::ShortWeekdays) {
        if (candidate == name) return true;
    }
    return false;
}

} // namespace

std::string DateTime::ToString() const { return ToString("%Y/%m/%d %H:%M:%S"); }

std::string DateTime::ToString(const std::string& pattern) const {
    const int weekday = DayOfWeek();
    const std::string_view shortDay = DateTimeNames::At(DateTimeNames::ShortWeekdays, weekday);
    // month - 1LL is computed in 64 bits, so even a month of INT_MIN cannot overflow before At
    // receives it.
    const std::string_view shortMonth = DateTimeNames::At(DateTimeNames::ShortMonths, month - 1LL);
    std::string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            out += pattern[i];
            continue;
        }
        if (++i == pattern.size()) break; // a lone "%" at the end writes nothing
        switch (pattern[i]) {
        case '%': out += '%'; break;
        case 'a': Append(out, shortDay); break;
        case 'A': Append(out, DateTimeNames::At(DateTimeNames::LongWeekdays, weekday)); break;
        case 'b':
        case 'h': Append(out, shortMonth); break;
        case 'B': Append(out, DateTimeNames::At(DateTimeNames::LongMonths, month - 1LL)); break;
        // Division and remainder truncate toward zero: year 2024 gives 20 here and 24 for %y.
        case 'C': out += TwoDigit(year / 100); break;
        case 'c':
            Append(out, shortDay);
            out += ' ';
            Append(out, shortMonth);
            out += ' ' + TwoDigit(day) + ' ' + ClockTime(hour, minute, second) + ' ' + FourDigit(year);
            break;
        case 'D': out += TwoDigit(month) + '/' + TwoDigit(day) + '/' + TwoDigit(year % 100); break;
        case 'd': out += TwoDigit(day); break;
        case 'e': out += Padded(day, 2, ' '); break;
        case 'F': out += FourDigit(year) + '-' + TwoDigit(month) + '-' + TwoDigit(day); break;
        case 'H': out += TwoDigit(hour); break;
        case 'I': out += TwoDigit(TwelveHour(hour)); break;
        case 'M': out += TwoDigit(minute); break;
        case 'm': out += TwoDigit(month); break;
        case 'n': out += '\n'; break;
        case 'p': Append(out, Meridiem(hour)); break;
        case 'R': out += TwoDigit(hour) + ':' + TwoDigit(minute); break;
        case 'r':
            out += TwoDigit(TwelveHour(hour)) + ':' + TwoDigit(minute) + ':' + TwoDigit(second) + ' ';
            Append(out, Meridiem(hour));
            break;
        case 'S': out += TwoDigit(second); break;
        case 'T': out += ClockTime(hour, minute, second); break;
        case 't': out += '\t'; break;
        // ISO numbering from DayOfWeek's 0 = Sunday: Sunday gives (0 + 6) % 7 + 1 = 7, Monday
        // gives 1.
        case 'u': out += std::to_string((weekday + 6) % 7 + 1); break;
        case 'w': out += std::to_string(weekday); break;
        case 'Y': out += FourDigit(year); break;
        case 'y': out += TwoDigit(year % 100); break;
        default: break; // unknown directives write nothing, not even the "%"
        }
    }
    return out;
}

std::string DateTime::ToHttpDate() const {
    // A local value is shifted to UTC first so that the trailing "GMT" holds; a UTC value is used
    // as it stands.
    const DateTime u = ToUTC();
    std::string out;
    Append(out, DateTimeNames::At(DateTimeNames::ShortWeekdays, u.DayOfWeek()));
    out += ", " + TwoDigit(u.day) + ' ';
    Append(out, DateTimeNames::At(DateTimeNames::ShortMonths, u.month - 1LL));
    out += ' ' + FourDigit(u.year) + ' ' + ClockTime(u.hour, u.minute, u.second) + " GMT";
    return out;
}

bool DateTime::TryParseHttpDate(const std::string& text, DateTime& target) {
    const auto halves = HttpUtils::SplitString(text, ", ", 2);
    // The weekday must be one of the short names, but it is not compared with the weekday of the
    // parsed date.
    if (halves.size() != 2 || !IsShortWeekdayName(halves[0])) return false;

    // With a limit of 5 anything after "GMT" stays in the fifth part and spoils it.
    const auto fields = HttpUtils::SplitString(halves[1], " ", 5);
    if (fields.size() != 5 || fields[4] != "GMT") return false;

    int parsedDay = 0;
    // Only the day is bounded; the year takes any 32-bit value, and the clock fields are not
    // range-checked.
    if (!ReadInt32(fields[0], parsedDay) || parsedDay < 1 || parsedDay > 31) return false;
    const int parsedMonth = MonthOfShortName(fields[1]);
    if (parsedMonth == 0) return false;
    int parsedYear = 0;
    if (!ReadInt32(fields[2], parsedYear)) return false;

    // With a limit of 3 a trailing ":00" stays in the third part, and ReadInt32 stops at its ':',
    // so "08:49:37:00" reads as 8, 49 and 37.
    const auto clock = HttpUtils::SplitString(fields[3], ":", 3);
    if (clock.size() != 3) return false;
    int parsedHour = 0, parsedMinute = 0, parsedSecond = 0;
    if (!ReadInt32(clock[0], parsedHour) || !ReadInt32(clock[1], parsedMinute) || !ReadInt32(clock[2], parsedSecond)) {
        return false;
    }

    // The target is written only here, after every field has parsed, so any failure leaves it
    // unchanged; its own local flag is kept.
    target.Set(parsedYear, parsedMonth, parsedDay, parsedHour, parsedMinute, parsedSecond, target.local);
    return true;
}

} // namespace Orvane::Framework::Date
