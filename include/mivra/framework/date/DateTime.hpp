#pragma once

#include <cstdint>
#include <string>

namespace Orvane::Framework::Date {

/// The host's zone offset in seconds east of UTC: the C library's `timezone` negated
/// (a zone five hours behind UTC gives -18000). Read afresh at every call; `tzset` is never
/// called here, so a process that initialised no zone reads 0.
int32_t GetTimeZone();

/// True exactly when the C library's `daylight` equals 1. Read afresh at every call.
bool TimeZoneSupportDST();

/// Quotient rounded toward minus infinity, for a positive divisor: the truncated quotient,
/// less one when the dividend is negative and leaves a remainder.
int64_t div_floor(int64_t dividend, int64_t divisor);

/// A calendar date-time: six fields read either as local time or as UTC, told apart by a flag.
///
/// A plain value: nothing is range-checked when stored. Conversions read hour, minute and
/// second arithmetically (25 hours count as 90000 seconds); every conversion that writes the
/// fields leaves them inside their calendar ranges.
///
/// Local time is derived from `GetTimeZone()` plus one hour of daylight saving when
/// `TimeZoneSupportDST()` holds and a fixed rule says so: from 02:00 on the second Sunday of
/// March to 02:00 on the first Sunday of November, both read on the clock shifted by the zone
/// offset alone. The rule ignores the host's zone database on purpose, so conversions agree on
/// every host that reports the same offset.
///
/// \code
///   DateTime stamp(951782400);   // 2000-02-29 00:00:00, UTC
///   DateTime local = stamp.ToLocal();
/// \endcode
class DateTime {
public:
    /// 1970-01-01 00:00:00, UTC.
    DateTime();
    /// The UTC reading of `epochSeconds` (seconds since 1970-01-01 00:00:00 UTC).
    explicit DateTime(int64_t epochSeconds);
    /// Stores the seven values as given, unchecked.
    DateTime(int year, int month, int day, int hour, int minute, int second, bool local);

    /// Becomes the UTC reading of `epochSeconds`.
    void Set(int64_t epochSeconds);
    /// Stores the seven values as given, unchecked.
    void Set(int year, int month, int day, int hour, int minute, int second, bool local);
    /// Sets the six fields from `epochSeconds` without any zone conversion; the flag stays.
    void FromEpochNoConvert(int64_t epochSeconds);

    int Year() const;
    int Month() const;
    int Day() const;
    int Hour() const;
    int Minute() const;
    int Second() const;
    bool IsLocal() const;

    /// Field setters store the argument as is: no check, no normalisation, flag untouched.
    void SetYear(int value);
    void SetMonth(int value);
    void SetDay(int value);
    void SetHour(int value);
    void SetMinute(int value);
    void SetSecond(int value);
    /// Relabels the fields as local (true) or UTC (false) without converting them.
    void SetLocal(bool value);

    /// Weekday of the stored date, 0 = Sunday ... 6 = Saturday; time and flag play no part.
    int DayOfWeek() const;

    /// Epoch seconds of the six fields read as UTC, whatever the flag says.
    int64_t ToEpochNoConvert() const;
    /// Epoch seconds of the instant this value names (a local value is converted first).
    int64_t ToEpoch() const;

    /// Converts a UTC value to local time in place; a local value is left alone.
    void SetToLocal();
    DateTime ToLocal() const;
    /// Converts a local value to UTC in place; a UTC value is left alone.
    void SetToUTC();
    DateTime ToUTC() const;

    /// Becomes the current time (the C library's `time()`) as a UTC value.
    void SetToNowUTC();
    static DateTime NowUTC();
    /// Becomes the current time as a local value, whatever it held before.
    void SetToNow();
    static DateTime Now();

    /// The stored fields as "%Y/%m/%d %H:%M:%S" (2024/03/05 07:08:09), not converted and
    /// not marked local or UTC.
    std::string ToString() const;
    /// The stored fields formatted by `pattern`, in the manner of `strftime` but with a fixed
    /// set of directives: %% %a %A %b %h %B %C %c %D %d %e %F %H %I %M %m %n %p %R %r %S %T %t
    /// %u %w %Y %y. Any other directive, and a "%" ending the pattern, write nothing.
    /// Names are English and fixed; a month outside 1-12 has no name and writes nothing.
    std::string ToString(const std::string& pattern) const;
    /// The instant as an HTTP date in UTC ("Tue, 05 Mar 2024 07:08:09 GMT"); a local value is
    /// converted, this value is not changed.
    std::string ToHttpDate() const;
    /// Reads exactly the layout `ToHttpDate` writes (numbers may lack leading zeros, the
    /// weekday is not checked against the date). On success stores the six fields in `target`
    /// and keeps its flag, so pass a UTC value to receive UTC; on failure `target` is untouched.
    static bool TryParseHttpDate(const std::string& text, DateTime& target);

private:
    /// Sets the flag and the fields from a count already shifted by the zone offset, adding
    /// the daylight-saving hour where the rule applies.
    void SetLocalFromShifted(int64_t shiftedSeconds);

    int32_t year = 1970;
    int32_t month = 1;
    int32_t day = 1;
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
    bool local = false;
};

} // namespace Orvane::Framework::Date
