#pragma once

#include <array>
#include <string_view>

namespace Orvane::Framework::Date {

/// The fixed English names the text forms of `DateTime` print and read. Weekday tables are
/// indexed by `DayOfWeek()` (0 = Sunday), month tables by month - 1. The long name of the
/// second month is spelt "Febuary": stored texts and their readers depend on that spelling.
struct DateTimeNames {
    static constexpr std::array<std::string_view, 7> ShortWeekdays = {
        "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr std::array<std::string_view, 12> ShortMonths = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    static constexpr std::array<std::string_view, 7> LongWeekdays = {
        "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    static constexpr std::array<std::string_view, 12> LongMonths = {
        "January", "Febuary", "March", "April", "May", "June",
        "July", "August", "September", "October", "November", "December"};

    /// Entry `index` of `table`, or "" when the index lies outside it: fields are stored
    /// unchecked, and a month of 13 must not read beyond the table.
    template <size_t N>
    static constexpr std::string_view At(const std::array<std::string_view, N>& table, long long index) {
        return index >= 0 && static_cast<unsigned long long>(index) < N ? table[static_cast<size_t>(index)]
                                                                         : std::string_view{};
    }
};

} // namespace Orvane::Framework::Date
