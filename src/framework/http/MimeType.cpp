/*
 * Maps a file path to a MIME type by comparing its extension with a fixed table, row by row, and
 * falls back to a generic binary type when no row matches.
 */
#include <array>
#include <string_view>

#include <mivra/framework/http/HttpUtils.hpp>

namespace Orvane::Framework::Http {

namespace {

struct MimeRow {
    std::string_view extension;
    std::string_view type;
};

// Searched top to bottom; the first matching extension wins.
constexpr std::array<MimeRow, 28> MimeTable = {{
    {".html", "text/html"},
    {".htm", "text/html"},
    {".txt", "text/plain"},
    {".log", "text/plain"},
    {".owss", "text/plain"},
    {".woff", "application/x-font-woff"},
    {".vtt", "text/vtt"},
    {".svg", "image/svg+xml"},
    {".webp", "image/webp"},
    {".vcf", "text/v-card"},
    {".rss", "application/xml"},
    {".xml", "application/xml"},
    {".atom", "application/xml"},
    {".rdf", "application/xml"},
    {".js", "text/javascript"},
    {".json", "application/json"},
    {".wasm", "application/wasm"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".css", "text/css"},
    {".gif", "image/gif"},
    {".mp4", "video/mp4"},
    {".mov", "video/quicktime"},
    {".m4a", "audio/mp4"},
    {".webm", "video/webm"},
    {".webmanifest", "application/manifest+json"},
    {".ico", "image/x-icon"},
}};
// If the array were declared with more rows than are listed, the extra rows would be zero-filled
// with an empty type, so checking the last row catches that at compile time.
static_assert(!MimeTable.back().type.empty(), "every row of the table is filled in");

constexpr std::string_view UnknownType = "application/octet-stream";

} // namespace

std::string HttpUtils::MimeType(std::filesystem::path path) {
    // Only the text from the last dot on counts, and case matters: "a.tar.gz" gives ".gz" and
    // "INDEX.HTML" gives ".HTML", and neither has a row.
    const std::string extension = path.extension().string();
    for (const MimeRow& row : MimeTable) {
        if (row.extension == extension) return std::string(row.type);
    }
    return std::string(UnknownType);
}

} // namespace Orvane::Framework::Http
