/*
 * Stores names with lists of values for HTTP headers and query parameters. Typed setters write
 * integers, doubles and dates as text, and typed getters parse them back on read. Setters replace
 * a name's whole list, adders append to it, and readers look only at the first value.
 * CaseInsensitiveLess orders names ignoring ASCII case, and the query-string encoder and decoder
 * at the end move a dictionary to and from "a=1&b=2" text.
 */
#include <mivra/framework/http/HttpDictionary.hpp>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <mivra/framework/http/HttpUtils.hpp>

namespace Orvane::Framework::Http {

namespace {

// "%f" always gives six decimals: 1.5 becomes "1.500000".
std::string DoubleText(double value) {
    // "%f" of a large double runs to hundreds of digits, so measure first.
    const int length = std::snprintf(nullptr, 0, "%f", value);
    if (length <= 0) return {};
    // One extra byte holds the terminator that snprintf writes; it is cut off afterwards.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), "%f", value);
    text.resize(static_cast<size_t>(length));
    return text;
}

/// True when the conversion stopped exactly at the end of `text`: trailing bytes, an
/// embedded NUL or no digits at all leave it short.
bool ConsumedWhole(const std::string& text, const char* end) {
    return !text.empty() && end == text.c_str() + text.size();
}

} // namespace

// Lower-casing both sides makes "Content-Type" and "content-type" equivalent under this order,
// with neither less than the other.
bool CaseInsensitiveLess::operator()(const std::string& left, const std::string& right) const {
    // std::string compares bytes as unsigned values, a proper prefix first.
    return HttpUtils::ToLower(left) < HttpUtils::ToLower(right);
}

void HttpDictionary::Clear() { entries.clear(); }

void HttpDictionary::Clear(const std::string& name, bool keepName) {
    if (keepName) {
        // Leaves the name with an empty list: TryGetFirst then fails as if the name were absent,
        // but the name stays in the map.
        entries[name].clear();
    } else {
        entries.erase(name);
    }
}

void HttpDictionary::SetValue(const std::string& name, const std::string& value) {
    entries[name] = std::vector<std::string>{value};
}

void HttpDictionary::SetValue(const std::string& name, int64_t value) { SetValue(name, std::to_string(value)); }

void HttpDictionary::SetValue(const std::string& name, double value) { SetValue(name, DoubleText(value)); }

void HttpDictionary::SetValue(const std::string& name, const Date::DateTime& value) {
    SetValue(name, value.ToHttpDate());
}

void HttpDictionary::SetValue(const std::string& name, const std::vector<std::string>& values) {
    entries[name] = values;
}

void HttpDictionary::SetValue(const std::string& name, std::initializer_list<std::string> values) {
    entries[name] = std::vector<std::string>(values);
}

// operator[] first creates the name with an empty list if it is new.
void HttpDictionary::AddValue(const std::string& name, const std::string& value) { entries[name].push_back(value); }

void HttpDictionary::AddValue(const std::string& name, int64_t value) { AddValue(name, std::to_string(value)); }

void HttpDictionary::AddValue(const std::string& name, double value) { AddValue(name, DoubleText(value)); }

void HttpDictionary::AddValue(const std::string& name, const Date::DateTime& value) {
    AddValue(name, value.ToHttpDate());
}

void HttpDictionary::AddValue(const std::string& name, const std::vector<std::string>& values) {
    auto& list = entries[name];
    list.insert(list.end(), values.begin(), values.end());
}

void HttpDictionary::AddValue(const std::string& name, std::initializer_list<std::string> values) {
    auto& list = entries[name];
    list.insert(list.end(), values.begin(), values.end());
}

bool HttpDictionary::TryGetFirst(const std::string& name, std::string& out) const {
    const auto entry = entries.find(name);
    // A name kept with an empty list reads as missing.
    if (entry == entries.end() || entry->second.empty()) return false;
    out = entry->second.front();
    return true;
}

bool HttpDictionary::TryGetFirstInt(const std::string& name, int64_t& out) const {
    std::string text;
    if (!TryGetFirst(name, text)) return false;
    char* end = nullptr;
    // strtoll sets errno only on failure, so it is cleared first to make the ERANGE test refer to
    // this call.
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // strtoll skips leading whitespace, so that is accepted, but anything after the digits fails:
    // " 12" reads as 12, "12 " does not.
    if (!ConsumedWhole(text, end) || errno == ERANGE) return false;
    out = static_cast<int64_t>(value);
    return true;
}

bool HttpDictionary::TryGetFirstDouble(const std::string& name, double& out) const {
    std::string text;
    if (!TryGetFirst(name, text)) return false;
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    // Any range error fails, underflow as much as overflow: a value that cannot be held is not
    // silently turned into 0 or a denormal.
    if (!ConsumedWhole(text, end) || errno == ERANGE) return false;
    out = value;
    return true;
}

bool HttpDictionary::TryGetFirstDate(const std::string& name, Date::DateTime& out) const {
    std::string text;
    return TryGetFirst(name, text) && Date::DateTime::TryParseHttpDate(text, out);
}

bool HttpDictionary::GetFirstBoolean(const std::string& name) const {
    std::string text;
    // Only the exact lower-case words count; "True", "1" and "yes" read as false.
    return TryGetFirst(name, text) && (text == "true" || text == "on");
}

bool HttpDictionary::AnyEquals(const std::string& name, const std::string& value) const {
    const auto entry = entries.find(name);
    if (entry == entries.end()) return false;
    for (const std::string& candidate : entry->second) {
        if (candidate == value) return true;
    }
    return false;
}

void HttpUtils::QueryParamsDecode(HttpDictionary& target, std::string query) {
    for (const std::string& pair : SplitString(query, "&", NoLimit)) {
        // Splits at the first '=' only: "a=b=c" gives name "a" and value "b=c", and "flag" alone
        // gives an empty value. The empty pair from "&&" yields no pieces and is skipped.
        const auto pieces = SplitString(pair, "=", 2);
        if (pieces.empty()) continue;
        target.AddValue(UrlDecode(pieces[0]), pieces.size() > 1 ? UrlDecode(pieces[1]) : std::string());
    }
}

std::string HttpUtils::QueryParamsEncode(const HttpDictionary& dictionary) {
    std::string result;
    for (const auto& [name, values] : dictionary.entries) {
        for (const std::string& value : values) {
            if (!result.empty()) result += '&';
            // Each value of a name becomes its own pair, in map order: name "x" with values 1 and
            // 2 gives "x=1&x=2".
            result += UrlEncode(name) + '=' + UrlEncode(value);
        }
    }
    return result;
}

} // namespace Orvane::Framework::Http
