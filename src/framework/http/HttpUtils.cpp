/*
 * Provides string helpers for HTTP work: percent encoding and decoding of query and path text,
 * splitting, joining and replacing, HTML escaping, filename sanitising and ASCII case conversion.
 * Both encoders keep letters, digits and "-_.~", and they differ over space and slash. Both
 * decoders share one body and differ only in reading '+' as a space. Case conversion is pinned to
 * a separately created "C" locale, so it does not follow the process locale.
 */
#include <mivra/framework/http/HttpUtils.hpp>

#include <cctype>
#include <clocale>
#include <locale.h>

namespace Orvane::Framework::Http {

namespace {

bool IsAsciiAlphanumeric(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

void AppendPercentEscape(std::string& out, unsigned char c) {
    out += '%';
    out += HttpUtils::NibbleToHex(static_cast<uint8_t>(c >> 4));
    // High nibble first, in lower case: byte 0x2F becomes "%2f".
    out += HttpUtils::NibbleToHex(static_cast<uint8_t>(c));
}

/// Shared body of the two decoders. A "%" near the end takes only the characters that are
/// there; a missing digit counts as 0, so nothing past the text is ever read.
std::string PercentDecode(const std::string& text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+' && plusIsSpace) {
            out += ' ';
        } else if (c == '%') {
            // A "%4" at the end reads as "%40" and gives '@'; a bare "%" gives a zero byte.
            const char high = i + 1 < text.size() ? text[i + 1] : '0';
            const char low = i + 2 < text.size() ? text[i + 2] : '0';
            // Non-hex digits count as 0, so "%zz" decodes to a zero byte rather than failing.
            out += static_cast<char>(HttpUtils::HexToNibble(high) * 16 + HttpUtils::HexToNibble(low));
            // Skips the two digits; near the end this can step past the size, and the loop test
            // then stops.
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

/// The "C" locale as an object of its own, so the case helpers (and the dictionary order
/// built on them) stay ASCII-only even if the process locale is changed. Null only if the
/// C library could not allocate it; the process locale is used then.
locale_t ClassicLocale() {
    // Created once, on first use; C++ guarantees that only one thread initialises this static.
    static const locale_t classic = newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
    return classic;
}

} // namespace

std::string HttpUtils::Replace(std::string text, std::string find, std::string replacement) {
    // An empty pattern would match at every position, so the text is returned as it is.
    if (find.empty()) return text;
    std::string result;
    size_t start = 0;
    while (start < text.size()) {
        const size_t hit = text.find(find, start);
        if (hit == std::string::npos) {
            result.append(text, start, std::string::npos);
            break;
        }
        result.append(text, start, hit - start);
        result += replacement;
        // Scanning resumes after the match, so matches never overlap: replacing "aa" with "b" in
        // "aaa" gives "ba".
        start = hit + find.size();
    }
    return result;
}

std::string HttpUtils::LeftPad(std::string text, int32_t width, char fill) {
    // Width counts bytes. Text already at or past the width is unchanged, and a zero or negative
    // width pads nothing.
    if (width <= 0 || text.size() >= static_cast<size_t>(width)) return text;
    return std::string(static_cast<size_t>(width) - text.size(), fill) + text;
}

char HttpUtils::NibbleToHex(uint8_t value) { return "0123456789abcdef"[value & 0x0F]; }

uint8_t HttpUtils::HexToNibble(char character) {
    const auto c = static_cast<unsigned char>(character);
    if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
    return 0;
}

bool HttpUtils::Invalid(char character) {
    const auto c = static_cast<unsigned char>(character);
    // Control bytes, DEL and the characters not allowed in Windows file names are the ones
    // Sanitise drops.
    if (c <= 0x1F || c == 0x7F) return true;
    switch (c) {
    case '\\': case '*': case '/': case '|': case ':': case '<': case '>': case '"': case '?':
        return true;
    default:
        return false;
    }
}

std::string HttpUtils::Sanitise(std::string text) {
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        if (!Invalid(c)) result += c;
    }
    return result;
}

std::string HttpUtils::Join(std::string separator, std::vector<std::string> items) {
    std::string result;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i != 0) result += separator;
        result += items[i];
    }
    return result;
}

std::string HttpUtils::UrlEncode(std::string text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == ' ') {
            // Space becomes '+', which UrlDecode turns back into a space: "a b&" encodes to
            // "a+b%26".
            out += '+';
        } else if (IsAsciiAlphanumeric(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += ch;
        } else {
            AppendPercentEscape(out, c);
        }
    }
    return out;
}

std::string HttpUtils::UrlDecode(std::string text) { return PercentDecode(text, true); }

std::string HttpUtils::UrlPathEncode(std::string text, bool keepSpaces) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (IsAsciiAlphanumeric(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '/' ||
            (c == ' ' && keepSpaces)) {
            out += ch;
        } else {
            AppendPercentEscape(out, c);
        }
    }
    return out;
}

std::string HttpUtils::UrlPathDecode(std::string text) { return PercentDecode(text, false); }

std::vector<std::string> HttpUtils::SplitString(std::string text, std::string delimiter, uint32_t limit) {
    std::vector<std::string> parts;
    // An empty delimiter matches everywhere without consuming anything; without a limit that
    // would never end, so it is then treated as matching nowhere.
    if (delimiter.empty() && (limit == 0 || limit == NoLimit)) {
        if (!text.empty()) parts.push_back(std::move(text));
        return parts;
    }
    size_t start = 0;
    // count numbers the piece being cut, and when it reaches limit the rest of the text becomes
    // the last piece whole: "a=b=c" with "=" and limit 2 gives "a" and "b=c". A limit of 0 is
    // never reached, since count starts at 1.
    uint32_t count = 1;
    // Empty text gives no pieces. A trailing delimiter adds no empty last piece, but a leading one
    // gives an empty first piece: "&a&" splits into "" and "a".
    while (start < text.size()) {
        if (count == limit) {
            parts.emplace_back(text, start);
            break;
        }
        // With an empty delimiter and a limit of 3, this yields two empty pieces and then the
        // whole text.
        const size_t hit = text.find(delimiter, start);
        if (hit == std::string::npos) {
            parts.emplace_back(text, start);
            break;
        }
        parts.emplace_back(text, start, hit - start);
        start = hit + delimiter.size();
        ++count;
    }
    return parts;
}

std::string HttpUtils::HtmlEncode(std::string text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Covers both quote characters, for attribute values, as well as the markup characters.
        switch (c) {
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c; break;
        }
    }
    return out;
}

std::string HttpUtils::ToLower(std::string text) {
    const locale_t classic = ClassicLocale();
    for (char& c : text) {
        const int byte = static_cast<unsigned char>(c);
        // Under "C", tolower_l changes only 'A' to 'Z', so UTF-8 bytes pass through unchanged.
        c = static_cast<char>(classic ? tolower_l(byte, classic) : std::tolower(byte));
    }
    return text;
}

std::string HttpUtils::ToUpper(std::string text) {
    const locale_t classic = ClassicLocale();
    for (char& c : text) {
        const int byte = static_cast<unsigned char>(c);
        c = static_cast<char>(classic ? toupper_l(byte, classic) : std::toupper(byte));
    }
    return text;
}

} // namespace Orvane::Framework::Http
