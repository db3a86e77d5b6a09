/*
 * Exercises Uri parsing, printing, port defaults and relative resolution through its public fields
 * scheme, host, port, path, query and hash. Parts holds the expected fields, and ExpectParts
 * compares them, flattening the query dictionary into name and value-list pairs so order and
 * duplicates are checked. The scheme keeps its trailing colon, the path defaults to "/", and port
 * 0 means none. ToString prints the query in sorted order and never prints the hash. TryParse adds
 * to a target's existing fields rather than resetting them, so the tables parse into a fresh Uri
 * per row.
 */
#include <mivra/framework/http/Uri.hpp>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

using Orvane::Framework::Http::Uri;

namespace {

using Listing = std::vector<std::pair<std::string, std::vector<std::string>>>;

struct Parts {
    std::string scheme;
    std::string host;
    uint16_t port;
    std::string path;
    Listing query;
    std::string hash;
};

void ExpectParts(const Uri& uri, const Parts& expected) {
    EXPECT_EQ(uri.scheme, expected.scheme);
    EXPECT_EQ(uri.host, expected.host);
    EXPECT_EQ(uri.port, expected.port);
    EXPECT_EQ(uri.path, expected.path);
    // The entries are copied in the dictionary's iteration order, so the expected lists must
    // follow that order, which is sorted by name.
    EXPECT_EQ(Listing(uri.query.entries.begin(), uri.query.entries.end()), expected.query);
    EXPECT_EQ(uri.hash, expected.hash);
}

// A non-fatal EXPECT lets the caller go on with whatever was parsed, while the failing text is
// still reported.
Uri Parsed(const std::string& text) {
    Uri uri;
    EXPECT_TRUE(Uri::TryParse(text, uri)) << text;
    return uri;
}

} // namespace

TEST(UriTest, TryParseSplitsTheParts) {
    struct Row {
        const char* name;
        std::string text;
        Parts expected;
        std::string printed;
    };
    const std::vector<Row> rows = {
        {"everything", "https://h:8443/a/b?x=1&y=two%20words#top",
         {"https:", "h", 8443, "/a/b", {{"x", {"1"}}, {"y", {"two words"}}}, "top"},
         "https://h:8443/a/b?x=1&y=two+words"},
        {"host only", "http://h", {"http:", "h", 0, "/", {}, ""}, "http://h/"},
        {"fragment right after the slash", "http://h/#top", {"http:", "h", 0, "/", {}, "top"}, "http://h/"},
        {"query right after the slash", "http://h/?q", {"http:", "h", 0, "/", {{"q", {""}}}, ""}, "http://h/?q="},
        {"no scheme", "h:81/x", {"", "h", 81, "/x", {}, ""}, "//h:81/x"},
        {"scheme read as host", "http://", {"", "http", 0, "/", {}, ""}, "//http/"},
        {"query before any slash belongs to the host", "http://h?x=1", {"http:", "h?x=1", 0, "/", {}, ""},
         "http://h?x=1/"},
        {"path kept as written", "http://h/a/./../b%20c", {"http:", "h", 0, "/a/./../b%20c", {}, ""},
         "http://h/a/./../b%20c"},
        {"fragment holding a question mark", "http://h/a?b#c?d", {"http:", "h", 0, "/a", {{"b", {""}}}, "c?d"},
         "http://h/a?b="},
        {"query sorted on output", "http://h/p?b=2&A=1&a=3", {"http:", "h", 0, "/p", {{"A", {"1", "3"}}, {"b", {"2"}}}, ""},
         "http://h/p?A=1&A=3&b=2"},
        {"colon without port", "http://h:/", {"http:", "h", 0, "/", {}, ""}, "http://h/"},
        {"empty host before a port", "http://:8080/x", {"http:", "", 8080, "/x", {}, ""}, "http://:8080/x"},
        {"highest port", "http://h:65535/", {"http:", "h", 65535, "/", {}, ""}, "http://h:65535/"},
        {"port 0 means none", "http://h:0/", {"http:", "h", 0, "/", {}, ""}, "http://h/"},
        {"port with leading blank", "http://h: 81/", {"http:", "h", 81, "/", {}, ""}, "http://h:81/"},
        {"port digits up to the first non-digit", "http://h:81abc/", {"http:", "h", 81, "/", {}, ""}, "http://h:81/"},
        {"user info stays in the host", "ftp://u@h/f", {"ftp:", "u@h", 0, "/f", {}, ""}, "ftp://u@h/f"},
        {"scheme-relative", "//h/x", {"", "h", 0, "/x", {}, ""}, "//h/x"},
        {"high bytes", "http://h\xC3\xA9/\xC3\xA9", {"http:", "h\xC3\xA9", 0, "/\xC3\xA9", {}, ""},
         "http://h\xC3\xA9/\xC3\xA9"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Uri uri;
        ASSERT_TRUE(Uri::TryParse(row.text, uri));
        ExpectParts(uri, row.expected);
        EXPECT_EQ(uri.ToString(), row.printed);
    }
}

// A parse fails on empty text, on an empty host with no port, on a port with no digits, on a
// negative port, on one above 65535 even when it overflows 32 bits, and on a second colon, which
// also refuses bracketed addresses.
TEST(UriTest, TryParseRefusesEmptyHostsAndBadPorts) {
    struct Row {
        const char* name;
        std::string text;
    };
    const std::vector<Row> rows = {
        {"empty", ""},
        {"double slash alone", "//"},
        {"empty authority", "http:///x"},
        {"three slashes", "///x"},
        {"port without digits", "http://host:abc/"},
        {"port above 65535", "http://host:70000/"},
        {"port far beyond 32 bits", "http://host:99999999999999999999999/"},
        {"negative port", "http://host:-1/"},
        {"second colon", "http://h::80/"},
        {"bracketed address", "http://[::1]:80/"},
        {"sign only", "http://h:+/"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Uri uri;
        EXPECT_FALSE(Uri::TryParse(row.text, uri));
    }
}

// Scheme and port are overwritten with "" and 0 because the text has neither. The hash "old"
// survives, and "new" is appended after the existing "kept" value.
TEST(UriTest, TryParseDoesNotClearTheTarget) {
    Uri uri;
    uri.hash = "old";
    uri.port = 99;
    uri.scheme = "old:";
    uri.query.SetValue("k", std::string("kept"));
    ASSERT_TRUE(Uri::TryParse("h/p?k=new&z=1", uri));
    ExpectParts(uri, {"", "h", 0, "/p", {{"k", {"kept", "new"}}, {"z", {"1"}}}, "old"});
}

// GetPort returns the explicit port if there is one, otherwise a default looked up by the exact
// scheme, colon and case included. HostPort adds ":port" only when the port field is nonzero, even
// if it equals the default.
TEST(UriTest, PortsAndTheirTextForms) {
    struct Row {
        const char* name;
        std::string scheme;
        uint16_t port;
        uint16_t effective;
        std::string hostPort;
    };
    const std::vector<Row> rows = {
        {"http", "http:", 0, 80, "h"},
        {"https", "https:", 0, 443, "h"},
        {"sftp", "sftp:", 0, 22, "h"},
        {"ftp", "ftp:", 0, 21, "h"},
        {"tftp", "tftp:", 0, 69, "h"},
        {"unknown scheme", "gopher:", 0, 0, "h"},
        {"case matters", "HTTP:", 0, 0, "h"},
        {"colon matters", "http", 0, 0, "h"},
        {"no scheme", "", 0, 0, "h"},
        {"explicit port wins", "https:", 8443, 8443, "h:8443"},
        {"explicit default port still written", "http:", 80, 80, "h:80"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Uri uri;
        uri.scheme = row.scheme;
        uri.host = "h";
        uri.port = row.port;
        EXPECT_EQ(uri.GetPort(), row.effective);
        EXPECT_EQ(uri.HostPort(), row.hostPort);
    }
}

// GetQuery and GetPathAndQuery are rebuilt from the query dictionary on each call.
TEST(UriTest, QueryTextComesFromTheDictionary) {
    Uri uri = Parsed("http://h/p");
    EXPECT_EQ(uri.GetQuery(), "");
    EXPECT_EQ(uri.GetPathAndQuery(), "/p");
    uri.query.Clear("k", true);
    EXPECT_EQ(uri.GetQuery(), "?") << "a name without values still makes a query";
    EXPECT_EQ(uri.ToString(), "http://h/p?");
    uri.query.AddValue("a b", std::string("&"));
    // The valueless "k" adds no text, and both name and value are form-encoded: the space becomes
    // '+' and '&' becomes %26.
    EXPECT_EQ(uri.GetPathAndQuery(), "/p?a+b=%26");
    uri.hash = "frag";
    EXPECT_EQ(uri.ToString(), "http://h/p?a+b=%26");
}

// A relative path is appended to the whole base path, with no last segment removed. Then "." and
// ".." segments are collapsed, never above the root, and a trailing slash is dropped. Query and
// fragment come only from the reference, so the base's q=1 and #top are lost. A scheme-relative
// reference takes the base scheme but not its port. A segment ending in ':' stays part of the
// path.
TEST(UriTest, RelativeResolvesAgainstTheBase) {
    struct Row {
        const char* name;
        std::string base;
        std::string reference;
        Parts expected;
    };
    const std::string docs = "http://h:8080/docs/guide?q=1#top";
    const std::vector<Row> rows = {
        {"plain name appended to the whole path", docs, "intro", {"http:", "h", 8080, "/docs/guide/intro", {}, ""}},
        {"parent", docs, "../img/a.png", {"http:", "h", 8080, "/docs/img/a.png", {}, ""}},
        {"rooted with dots, query and fragment", docs, "/x/./y/../z?k=v#s",
         {"http:", "h", 8080, "/x/z", {{"k", {"v"}}}, "s"}},
        {"scheme-relative", docs, "//cdn/lib.js", {"http:", "cdn", 0, "/lib.js", {}, ""}},
        {"absolute", docs, "ftp://other/f", {"ftp:", "other", 0, "/f", {}, ""}},
        {"query only", docs, "?page=2", {"http:", "h", 8080, "/docs/guide", {{"page", {"2"}}}, ""}},
        {"fragment only", docs, "#part", {"http:", "h", 8080, "/docs/guide", {}, "part"}},
        {"never above the root", docs, "../../../../x", {"http:", "h", 8080, "/x", {}, ""}},
        {"root", docs, "/", {"http:", "h", 8080, "/", {}, ""}},
        {"dot", docs, ".", {"http:", "h", 8080, "/docs/guide", {}, ""}},
        {"trailing slash dropped", docs, "a/b/", {"http:", "h", 8080, "/docs/guide/a/b", {}, ""}},
        {"escapes kept", docs, "a%20b", {"http:", "h", 8080, "/docs/guide/a%20b", {}, ""}},
        {"file-like base path kept", "http://h/a/b.html", "d.html", {"http:", "h", 0, "/a/b.html/d.html", {}, ""}},
        {"parent of a file-like base path", "http://h/a/b.html", "../d.html", {"http:", "h", 0, "/a/d.html", {}, ""}},
        {"segment ending in a colon stays in the path", "http://h", "evil.example:",
         {"http:", "h", 0, "/evil.example:", {}, ""}},
        {"rooted segment ending in a colon", "http://h", "/C:/x", {"http:", "h", 0, "/C:/x", {}, ""}},
        // A "//" counts only before the first "?" or "#".
        {"full URL inside the query", "http://h/docs/", "page?next=http://x/y",
         {"http:", "h", 0, "/docs/page", {{"next", {"http://x/y"}}}, ""}},
        {"scheme-relative URL inside the query only", docs, "?u=//cdn/x",
         {"http:", "h", 8080, "/docs/guide", {{"u", {"//cdn/x"}}}, ""}},
        {"double slash inside the fragment", docs, "a#see//b", {"http:", "h", 8080, "/docs/guide/a", {}, "see//b"}},
        {"URL before the query holding another", docs, "//cdn/x?next=http://y/",
         {"http:", "cdn", 0, "/x", {{"next", {"http://y/"}}}, ""}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Uri base = Parsed(row.base);
        Uri target;
        ASSERT_TRUE(base.Relative(row.reference, target));
        ExpectParts(target, row.expected);
        // rfind with position 0 can only match at the start, so this requires the printed form to
        // begin with scheme, "//", host-port and '/'. That means the resolved path always starts
        // with '/'.
        EXPECT_EQ(target.ToString().rfind(target.scheme + "//" + target.HostPort() + "/", 0), 0u)
            << "the path never runs into the host: " << target.ToString();
    }
}

// Relative fails on an empty reference and on references that break the TryParse rules, such as an
// empty authority or a bad port.
TEST(UriTest, RelativeFailsOnEmptyReferencesAndBadParses) {
    const Uri base = Parsed("http://h:8080/docs");
    for (const std::string reference : {"", "//", "http:///x", "//h:abc/x", "http://h:70000/"}) {
        SCOPED_TRACE(reference);
        Uri target;
        EXPECT_FALSE(base.Relative(reference, target));
    }
}

// A default Uri has an empty path, yet ".." still collapses against the root, giving "/b".
TEST(UriTest, RelativeFromAnUnparsedBaseStillGivesARootedPath) {
    const Uri empty;
    Uri target;
    ASSERT_TRUE(empty.Relative("a/../b", target));
    EXPECT_EQ(target.path, "/b");
}
