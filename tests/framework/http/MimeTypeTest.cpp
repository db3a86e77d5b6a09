/*
 * Checks HttpUtils::MimeType on a table of paths. Only the text after the last '.' of the last
 * path element counts, and it is matched case-sensitively. So "notes.TXT" falls back to
 * application/octet-stream, as does an extension the table lacks, such as gz or woff2. The same
 * fallback applies to a dot only in a directory name, a trailing dot, a name that starts with its
 * only dot such as ".webm", and an empty path.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <mivra/framework/http/HttpUtils.hpp>

using Orvane::Framework::Http::HttpUtils;

// Compare "archive.tar.gz" with "x.tar.html": the earlier ".tar" is ignored in both, and only the
// final extension decides.
TEST(MimeTypeTest, TypeComesFromTheLastElementsExtension) {
    struct Row {
        const char* path;
        const char* type;
    };
    const std::vector<Row> rows = {
        {"/srv/site/index.html", "text/html"},
        {"page.htm", "text/html"},
        {"server.log", "text/plain"},
        {"theme.owss", "text/plain"},
        {"font.woff", "application/x-font-woff"},
        {"font.woff2", "application/octet-stream"},
        {"card.vcf", "text/v-card"},
        {"feed.atom", "application/xml"},
        {"app.js", "text/javascript"},
        {"data.json", "application/json"},
        {"photo.jpeg", "image/jpeg"},
        {"clip.m4a", "audio/mp4"},
        {"clip.webm", "video/webm"},
        {"app.webmanifest", "application/manifest+json"},
        {"favicon.ico", "image/x-icon"},
        {"dir.png/readme", "application/octet-stream"},
        {"notes.TXT", "application/octet-stream"},
        {"photo.PNG", "application/octet-stream"},
        {"archive.tar.gz", "application/octet-stream"},
        {"a.b/file", "application/octet-stream"},
        {".webm", "application/octet-stream"},
        {"..", "application/octet-stream"},
        {"site/", "application/octet-stream"},
        {"trailing.", "application/octet-stream"},
        {"", "application/octet-stream"},
        {"caf\xC3\xA9.svg", "image/svg+xml"},
        {"x.tar.html", "text/html"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(HttpUtils::MimeType(row.path), row.type);
    }
}
