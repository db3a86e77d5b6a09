#include <mivra/framework/http/Uri.hpp>

#include <cerrno>
#include <cstdlib>

#include <mivra/framework/filesystem/VFSPath.hpp>
#include <mivra/framework/http/HttpUtils.hpp>

namespace Orvane::Framework::Http {

using Filesystem::VFSPath;

namespace {

/// Splits at the first occurrence of `delimiter` only.
std::vector<std::string> SplitOnce(const std::string& text, const char* delimiter) {
    return HttpUtils::SplitString(text, delimiter, 2);
}

constexpr unsigned long HighestPort = 65535;

/// Reads a port as `strtoul` does in base 10 (leading white space, digits up to the first
/// non-digit). A text without a number, or one above 65535, is refused rather than wrapped
/// into the 16 bits, where it would silently name another port.
bool ReadPort(const std::string& text, uint16_t& port) {
    const char* start = text.c_str();
    char* end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(start, &end, 10);
    if (end == start || errno == ERANGE || value > HighestPort) return false;
    port = static_cast<uint16_t>(value);
    return true;
}

/// The text form of a collapsed path as a URL path: always rooted. A first segment ending in
/// ":" is data here, not a drive; printed as a drive it would lose its leading "/" and run
/// into the host when the URI is written out.
std::string RootedPathText(const VFSPath& collapsed) {
    std::string text(1, '/');
    return text.append(HttpUtils::Join("/", collapsed.parts));
}

} // namespace

bool Uri::TryParse(const std::string& text, Uri& target) {
    target.scheme.clear();
    target.port = 0;

    const auto schemeSplit = SplitOnce(text, "//");
    if (schemeSplit.empty()) return false;
    std::string rest = schemeSplit.back();
    if (schemeSplit.size() == 2) target.scheme = schemeSplit[0];

    const auto pathSplit = SplitOnce(rest, "/");
    if (pathSplit.empty()) return false;
    if (pathSplit.size() == 1) {
        target.path.assign(1, '/');
    } else {
        const auto hashSplit = SplitOnce(pathSplit[1], "#");
        if (hashSplit.size() == 2) target.hash = hashSplit[1];
        const auto querySplit = SplitOnce(hashSplit[0], "?");
        target.path.assign(1, '/');
        if (!querySplit.empty()) target.path += querySplit[0];
        if (querySplit.size() == 2) HttpUtils::QueryParamsDecode(target.query, querySplit[1]);
    }

    const auto authority = SplitOnce(pathSplit[0], ":");
    if (authority.empty()) return false;
    if (authority.size() == 2 && !ReadPort(authority[1], target.port)) return false;
    target.host = authority[0];
    return true;
}

bool Uri::Relative(const std::string& reference, Uri& target) const {
    // Only a "//" before the query and the hash marks a full or scheme-relative URL: a
    // reference such as "page?next=http://x/y" is a relative path with a query.
    const size_t doubleSlash = reference.find("//");
    if (doubleSlash != std::string::npos && doubleSlash < reference.find_first_of("?#")) {
        if (!TryParse(reference, target)) return false;
        if (doubleSlash == 0) target.scheme = scheme;
        return true;
    }
    if (reference.empty()) return false;

    const auto hashSplit = SplitOnce(reference, "#");
    if (hashSplit.size() == 2) target.hash = hashSplit[1];
    const auto querySplit = SplitOnce(hashSplit[0], "?");
    const std::string pathText = querySplit.empty() ? std::string() : querySplit[0];

    const VFSPath resolved = reference.front() == '/' ? VFSPath(pathText) : VFSPath(VFSPath(path), pathText);
    target.path = RootedPathText(resolved.CollapseRelativeParents());
    if (querySplit.size() == 2) HttpUtils::QueryParamsDecode(target.query, querySplit[1]);

    target.scheme = scheme;
    target.host = host;
    target.port = port;
    return true;
}

uint16_t Uri::GetPort() const {
    if (port != 0) return port;
    if (scheme == "http:") return 80;
    if (scheme == "https:") return 443;
    if (scheme == "sftp:") return 22;
    if (scheme == "ftp:") return 21;
    if (scheme == "tftp:") return 69;
    return 0;
}

std::string Uri::HostPort() const { return port == 0 ? host : host + ":" + std::to_string(port); }

std::string Uri::GetQuery() const {
    if (query.entries.empty()) return {};
    std::string text(1, '?');
    return text.append(HttpUtils::QueryParamsEncode(query));
}

std::string Uri::GetPathAndQuery() const { return path + GetQuery(); }

std::string Uri::ToString() const { return scheme + "//" + HostPort() + GetPathAndQuery(); }

} // namespace Orvane::Framework::Http
