#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include <mivra/framework/date/DateTime.hpp>

namespace Orvane::Framework::Http {

/// Orders names by their bytes after ASCII lower-casing (`HttpUtils::ToLower`), compared as
/// unsigned values, a proper prefix first. Bytes 0x80-0xFF do not fold.
struct CaseInsensitiveLess {
    bool operator()(const std::string& left, const std::string& right) const;
};

/// An integer type a dictionary stores as text: every integral type but the character types,
/// whose values are characters rather than numbers.
template <typename Value>
concept DictionaryInteger = std::integral<Value> && !std::same_as<Value, char> && !std::same_as<Value, wchar_t> &&
                            !std::same_as<Value, char8_t> && !std::same_as<Value, char16_t> &&
                            !std::same_as<Value, char32_t>;

/// Names mapped to lists of text values, names compared without regard to ASCII case, as
/// header fields and query parameters need.
///
/// A name keeps the spelling of its first insertion; later writes in another case reuse that
/// entry. A name may be present with no values (`Clear(name, true)`, `SetValue` with an empty
/// list): it then counts as present but has no first value. Typed values are stored as text:
/// integers in decimal, doubles as "%f" writes them, date-times as HTTP dates (in UTC).
///
/// \code
///   HttpDictionary headers;
///   headers.SetValue("Content-Length", 42);
///   headers.AddValue("Accept", {"text/html", "text/plain"});
///   int64_t length = 0;
///   headers.TryGetFirstInt("content-length", length);   // true, 42
/// \endcode
class HttpDictionary {
public:
    using Entries = std::map<std::string, std::vector<std::string>, CaseInsensitiveLess>;

    /// Every name with its values in insertion order, iterated in `CaseInsensitiveLess` order.
    Entries entries;

    /// Removes every entry.
    void Clear();
    /// With `keepName`, empties the entry for `name` (creating it if absent); without it,
    /// removes the entry if there is one.
    void Clear(const std::string& name, bool keepName);

    /// Replaces the values of `name` (created if absent) with the text of `value` alone.
    void SetValue(const std::string& name, const std::string& value);
    void SetValue(const std::string& name, int64_t value);
    void SetValue(const std::string& name, double value);
    void SetValue(const std::string& name, const Date::DateTime& value);
    /// Replaces the values of `name` with a copy of `values`; an empty list keeps the name.
    void SetValue(const std::string& name, const std::vector<std::string>& values);
    /// A braced list of strings, as the list form: `SetValue("Accept", {"a", "b"})`.
    void SetValue(const std::string& name, std::initializer_list<std::string> values);
    /// Any other integer type: in decimal like `int64_t`; a `bool` as "true" or "false", the
    /// text `GetFirstBoolean` reads back.
    template <DictionaryInteger Integer>
    void SetValue(const std::string& name, Integer value) {
        SetValue(name, IntegerText(value));
    }

    /// Appends the text of `value` to the values of `name` (created empty if absent).
    void AddValue(const std::string& name, const std::string& value);
    void AddValue(const std::string& name, int64_t value);
    void AddValue(const std::string& name, double value);
    void AddValue(const std::string& name, const Date::DateTime& value);
    /// Appends every item of `values`, in order.
    void AddValue(const std::string& name, const std::vector<std::string>& values);
    void AddValue(const std::string& name, std::initializer_list<std::string> values);
    template <DictionaryInteger Integer>
    void AddValue(const std::string& name, Integer value) {
        AddValue(name, IntegerText(value));
    }

    /// The first value of `name`; false, `out` untouched, when absent or without values.
    bool TryGetFirst(const std::string& name, std::string& out) const;
    /// The first value read as `strtoll` does in base 10 (leading white space and a sign
    /// allowed). False, `out` untouched, unless the whole text is a number in range.
    bool TryGetFirstInt(const std::string& name, int64_t& out) const;
    /// As `TryGetFirstInt` with `strtod` (exponents, infinities, NaN, hexadecimal forms).
    /// Every range error is a failure, as for `TryGetFirstInt`: a value too large for a double
    /// (1e400) and one too small to be held without loss (1e-400, denormals) alike.
    bool TryGetFirstDouble(const std::string& name, double& out) const;
    /// The first value read by `DateTime::TryParseHttpDate`, which keeps `out`'s local flag:
    /// pass a UTC value to receive UTC.
    bool TryGetFirstDate(const std::string& name, Date::DateTime& out) const;
    /// True exactly when the first value is "true" or "on" (case matters).
    bool GetFirstBoolean(const std::string& name) const;
    /// True when any value of `name` equals `value` exactly.
    bool AnyEquals(const std::string& name, const std::string& value) const;

private:
    // A template of its own, so that a string literal (which converts to bool) still takes the
    // string overloads.
    template <DictionaryInteger Integer>
    static std::string IntegerText(Integer value) {
        if constexpr (std::same_as<Integer, bool>) {
            return value ? "true" : "false";
        } else {
            return std::to_string(value);
        }
    }
};

} // namespace Orvane::Framework::Http
