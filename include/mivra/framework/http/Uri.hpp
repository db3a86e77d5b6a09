#pragma once

#include <cstdint>
#include <string>

#include <mivra/framework/http/HttpDictionary.hpp>

namespace Orvane::Framework::Http {

/// A URL split into scheme, host, port, path, query and fragment by a forgiving splitter: no
/// character is validated or decoded except the query, which is held decoded in a
/// case-insensitive dictionary and printed back re-encoded in dictionary order.
///
/// \code
///   Uri base;
///   Uri::TryParse("https://h:8443/a/b?x=1#top", base);   // scheme "https:", port 8443
///   Uri image;
///   base.Relative("../img/a.png", image);                 // path "/a/img/a.png"
/// \endcode
class Uri {
public:
    /// Everything before the first "//", colon included ("https:"); empty when none.
    std::string scheme;
    /// The host as written, without port.
    std::string host;
    /// The explicit port; 0 when none was given.
    uint16_t port = 0;
    /// The path, starting with "/" after a successful parse; escapes stay as written.
    std::string path;
    /// The decoded query parameters.
    HttpDictionary query;
    /// The text after the first "#" of the path part, without the "#".
    std::string hash;

    /// Parses `text` into `target`, which is not cleared first: `scheme` and `port` are reset,
    /// `host` and `path` written on success, `hash` only when the text has a "#", and query
    /// parameters are added to those already there; pass a fresh `Uri` for a clean result.
    /// "?" and "#" count only after the first "/" following the host ("http://h?x" has the
    /// host "h?x"). False for an empty text, an empty host part ("http:///x"), and a port
    /// that is not a number or is above 65535; `target` may then be partly written.
    static bool TryParse(const std::string& text, Uri& target);

    /// Resolves `reference` against this URI into `target` (not cleared first). A reference
    /// holding "//" before its first "?" or "#" is parsed whole, borrowing this scheme when it
    /// starts with "//"; a "//" inside the query or hash ("page?next=http://x/y") does not
    /// count. Otherwise
    /// the path is rooted ("/x") or appended to this whole path as a directory ("d.html"
    /// against "/a/b.html" gives "/a/b.html/d.html"), "." and ".." are resolved without ever
    /// climbing above the root, and scheme, host and port are this URI's. This query and hash
    /// are never carried over. False for an empty reference or when parsing fails.
    bool Relative(const std::string& reference, Uri& target) const;

    /// `port`, or when it is 0 the default port of the scheme ("http:" 80, "https:" 443,
    /// "sftp:" 22, "ftp:" 21, "tftp:" 69, compared exactly), else 0.
    uint16_t GetPort() const;
    /// `host`, with ":" and the port when an explicit port is set.
    std::string HostPort() const;
    /// "" without query names, otherwise "?" and the encoded query (just "?" when no name has
    /// a value).
    std::string GetQuery() const;
    /// `path` followed by `GetQuery()`.
    std::string GetPathAndQuery() const;
    /// scheme, "//", `HostPort()`, path and query; the fragment is not written.
    std::string ToString() const;
};

} // namespace Orvane::Framework::Http
