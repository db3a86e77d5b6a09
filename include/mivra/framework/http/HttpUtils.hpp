#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <mivra/framework/http/StatusCode.hpp>

namespace Orvane::Framework::Http {

class HttpDictionary;

/// Stateless helpers on byte strings: URL and HTML encodings, splitting, joining, padding and
/// ASCII case conversion.
///
/// Strings carry bytes, not characters: UTF-8 text is handled one byte at a time, and every
/// byte is compared as an unsigned value, so bytes 0x80-0xFF are never letters or digits.
/// Arguments are taken by value and never changed; nothing here throws except on exhausted
/// memory.
class HttpUtils {
public:
    HttpUtils() = delete;

    /// Replaces every occurrence of `find`, left to right and without overlap; the inserted
    /// text is never searched again ("aaa", "aa" -> "b" gives "ba"). An empty `find` matches
    /// nothing, so the text comes back unchanged.
    static std::string Replace(std::string text, std::string find, std::string replacement);

    /// Fills `text` on the left with `fill` up to `width` bytes; never cuts a longer text.
    static std::string LeftPad(std::string text, int32_t width, char fill);

    /// The lower-case hexadecimal digit of the low four bits of `value`.
    static char NibbleToHex(uint8_t value);

    /// The value of a hexadecimal digit of either case; any other character gives 0.
    static uint8_t HexToNibble(char character);

    /// True for the bytes that may not appear in a file name: 0x00-0x1F, 0x7F and
    /// \ * / | : < > " ?
    static bool Invalid(char character);

    /// `text` without the bytes for which `Invalid` holds.
    static std::string Sanitise(std::string text);

    /// The items with `separator` between neighbours. Note: the separator comes first.
    static std::string Join(std::string separator, std::vector<std::string> items);

    /// Form encoding of a query key or value: a space becomes "+", letters, digits and
    /// - _ . ~ stay, every other byte becomes "%" and two lower-case hex digits.
    static std::string UrlEncode(std::string text);

    /// Inverse of `UrlEncode`: "+" becomes a space and "%" takes the next two characters as
    /// hex digits, a non-digit (or a digit missing at the end of the text) counting as 0.
    static std::string UrlDecode(std::string text);

    /// Encoding of a URL path: as `UrlEncode` but "/" stays too, and a space stays when
    /// `keepSpaces` is set and becomes "%20" otherwise (never "+").
    static std::string UrlPathEncode(std::string text, bool keepSpaces);

    /// As `UrlDecode`, except that "+" is kept.
    static std::string UrlPathDecode(std::string text);

    /// Splits at each whole occurrence of `delimiter` from the left into at most `limit`
    /// parts, the last holding the unsplit rest. Pass `NoLimit` for no limit (0 works too).
    ///
    /// An empty text gives no parts; an empty part before a delimiter is kept, but a
    /// delimiter at the very end adds no empty last part ("a,b," gives "a", "b").
    /// An empty delimiter under a limit of n gives n - 1 empty parts and then the text;
    /// with no limit it gives the text as its only part.
    static std::vector<std::string> SplitString(std::string text, std::string delimiter, uint32_t limit);

    /// The limit that never takes effect.
    static constexpr uint32_t NoLimit = 4294967295u;

    /// Escapes " ' & < > as named character references; every other byte is copied.
    static std::string HtmlEncode(std::string text);

    /// ASCII case conversion byte by byte through the C library, always in the "C" locale
    /// whatever the process locale: only the 26 ASCII letters change.
    static std::string ToLower(std::string text);
    static std::string ToUpper(std::string text);

    /// Adds the pairs of a query string (without its leading "?") to `target`, keeping what
    /// it held. Pairs are split at "&" and then at the first "=" only; names and values are
    /// `UrlDecode`d; a pair without "=" has the empty value, and empty pairs are skipped.
    static void QueryParamsDecode(HttpDictionary& target, std::string query);

    /// The query string (without "?") of `dictionary`: one `UrlEncode`d "name=value" per value,
    /// joined by "&", names in dictionary order and values in list order. A name without
    /// values writes nothing.
    static std::string QueryParamsEncode(const HttpDictionary& dictionary);

    /// The content type for the extension of the last element of `path` (".png" ->
    /// "image/png"), compared with case significant; "application/octet-stream" for any
    /// extension not known, for ".PNG", and for no extension at all. The file is not opened.
    static std::string MimeType(std::filesystem::path path);

    /// The reason text of `code` ("Not Found"), or the empty string for a code without one.
    static std::string StatusCodeString(StatusCode code);
};

} // namespace Orvane::Framework::Http
