/*
 * Holds a path as a list of names plus a relative flag, and provides parsing from text, rendering
 * back to text, name and extension edits, joining, and conversion between relative and absolute
 * forms. Text is split at every slash and empty runs are dropped, so repeated or trailing slashes
 * vanish. A leading slash, or a first name ending in ':', marks the path absolute. Absolute
 * conversions go through the process's current directory, read and set via LocalFS. The '/'
 * operators join whole paths, while '+' glues text onto the last name.
 */
#include <mivra/framework/filesystem/VFSPath.hpp>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <utility>

#include <mivra/framework/filesystem/LocalFilesystem.hpp>

namespace Orvane::Framework::Filesystem {

namespace {

// A drive name such as "C:" is recognised only by its trailing colon.
bool IsDrivePart(const std::string& part) { return !part.empty() && part.back() == ':'; }

/// Appends the non-empty runs between slashes of `text` to `parts`, each built in place.
void AppendSplit(std::vector<std::string>& parts, const std::string& text) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('/', start);
        if (end == std::string::npos) end = text.size();
        // Empty runs come from doubled, leading or trailing slashes and are skipped: "/a//b/"
        // gives "a" and "b".
        if (end > start) parts.emplace_back(text, start, end - start);
        start = end + 1;
    }
}

} // namespace

VFSPath::VFSPath() = default;

// Taken as absolute; callers wanting a relative path set the flag afterwards.
VFSPath::VFSPath(std::vector<std::string> pathParts) : relative(false), parts(std::move(pathParts)) {}

// Starts relative and turns absolute on a leading slash or a drive first name: "C:/x" gives ["C:",
// "x"], absolute. Empty text stays a relative path with no names.
VFSPath::VFSPath(const std::string& text) : relative(true), parts(SplitPath(text)) {
    if (text.empty()) return;
    if (text.front() == '/') relative = false;
    if (!parts.empty() && IsDrivePart(parts.front())) relative = false;
}

VFSPath::VFSPath(const char* text) : VFSPath(std::string(text)) {}

// Only the base's relative flag is kept, so the sub path's own flag plays no part.
VFSPath::VFSPath(const VFSPath& base, const VFSPath& sub) : relative(base.relative) {
    parts.reserve(base.parts.size() + sub.parts.size());
    parts.assign(base.parts.begin(), base.parts.end());
    parts.insert(parts.end(), sub.parts.begin(), sub.parts.end());
}

// The sub path's parts go straight behind the base's: no parsed copy of `sub` in between.
// Joining a name to its directory is what every walk over a tree does per entry.
VFSPath::VFSPath(const VFSPath& base, const std::string& sub) : relative(base.relative) {
    parts.reserve(base.parts.size() + 1);
    parts.assign(base.parts.begin(), base.parts.end());
    AppendSplit(parts, sub);
}

VFSPath::VFSPath(const VFSPath& base, const char* sub) : VFSPath(base, VFSPath(sub)) {}

std::vector<std::string> VFSPath::SplitPath(const std::string& text) {
    std::vector<std::string> result;
    AppendSplit(result, text);
    return result;
}

std::string VFSPath::ToString() const {
    // An absolute path with no names is the root.
    if (parts.empty() && !relative) return "/";
    // A lone drive keeps its slash: ["C:"] renders as "C:/" rather than "C:".
    if (!relative && parts.size() == 1 && IsDrivePart(parts.front())) return parts.front() + "/";
    // Sized once and filled by copies: every host call renders its path through here.
    const bool bareFirst = !parts.empty() && (relative || IsDrivePart(parts.front()));
    // One separator per name, less one when the first name carries no leading slash. Absolute
    // ["a","b"] needs 2+2=4 bytes for "/a/b", relative ["a","b"] needs 1+2=3 for "a/b", and
    // ["C:","x"] gives "C:/x".
    size_t length = parts.size() - (bareFirst ? 1 : 0);
    for (const std::string& part : parts) length += part.size();
    std::string text(length, '/');
    char* out = text.data();
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0 || !bareFirst) ++out;  // over the slash already there
        std::memcpy(out, parts[i].data(), parts[i].size());
        out += parts[i].size();
    }
    return text;
}

VFSPath VFSPath::GetParent() const {
    if (parts.empty()) return VFSPath();
    // The parent of a bare drive is the drive itself, so walking upward stops there.
    if (!relative && parts.size() == 1 && IsDrivePart(parts.front())) return *this;
    VFSPath parent(std::vector<std::string>(parts.begin(), parts.end() - 1));
    parent.relative = relative;
    return parent;
}

std::string VFSPath::GetFileName() const { return parts.empty() ? std::string() : parts.back(); }

// Any dot counts, including a leading one as in ".profile".
bool VFSPath::HasExtension() const { return !parts.empty() && parts.back().find('.') != std::string::npos; }

std::string VFSPath::GetExtension() const {
    if (parts.empty()) return {};
    // Only the text after the last dot is the extension, dot included: "a.tar.gz" gives ".gz".
    size_t dot = parts.back().rfind('.');
    return dot == std::string::npos ? std::string() : parts.back().substr(dot);
}

void VFSPath::ChangeExtension(const std::string& extension) {
    if (parts.empty()) return;
    std::string& last = parts.back();
    size_t dot = last.rfind('.');
    if (dot != std::string::npos) last.erase(dot);
    if (extension.empty()) return;
    // The dot is optional in the argument: "md" and ".md" both turn "a.txt" into "a.md".
    if (extension.front() != '.') last.push_back('.');
    last += extension;
}

void VFSPath::RemoveExtension() { ChangeExtension(""); }

VFSPath VFSPath::CollapseRelativeParents() const {
    VFSPath result(std::vector<std::string>{});
    result.relative = relative;
    result.parts.reserve(parts.size());
    for (const std::string& part : parts) {
        if (part == "..") {
            // A ".." with nothing before it is dropped, so "../a" collapses to "a" and "/.." to
            // the root.
            if (!result.parts.empty()) result.parts.pop_back();
        } else if (part != ".") {
            result.parts.push_back(part);
        }
    }
    return result;
}

VFSPath VFSPath::GetAbsoluteCurrentDirectory() {
    return LocalFS.SystemToVFSPath(std::filesystem::current_path().string());
}

void VFSPath::SetAbsoluteCurrentDirectory(const VFSPath& path) {
    // The host would cut the text at a zero byte and enter a different directory.
    std::filesystem::current_path(
        LocalFilesystem::CheckedHostPath(LocalFS.VFSPathToSystem(path), "current_path"));
}

VFSPath VFSPath::CurrentDirectoryAsRelative() {
    VFSPath current;
    current.relative = true;
    return current;
}

VFSPath VFSPath::MakeAbsolute() const { return MakeAbsolute(GetAbsoluteCurrentDirectory()); }

// The base's flag decides the result; this path's names go behind the base whatever its own flag
// says.
VFSPath VFSPath::MakeAbsolute(const VFSPath& base) const { return VFSPath(base, *this).CollapseRelativeParents(); }

VFSPath VFSPath::MakeRelative() const { return MakeRelative(GetAbsoluteCurrentDirectory()); }

VFSPath VFSPath::MakeRelative(const VFSPath& base) const {
    // A relative path is returned unchanged, without reference to the base.
    if (relative) return *this;
    size_t shared = 0;
    size_t limit = std::min(parts.size(), base.parts.size());
    while (shared < limit && parts[shared] == base.parts[shared]) ++shared;

    VFSPath result = CurrentDirectoryAsRelative();
    // Siblings: "/a/b/c" against base "/a/b/d" shares 2 names and gives just "c".
    if (parts.size() == shared + 1 && base.parts.size() == shared + 1) {
        // Siblings: a bare name rather than "../name".
        result = VFSPath(parts.back());
        result.relative = true;
        return result;
    }
    // One ".." per base name past the shared prefix: "/a/x" against base "/a/b/c" shares 1 name,
    // giving "../../x".
    result.parts.assign(base.parts.size() - shared, "..");
    result.parts.insert(result.parts.end(), parts.begin() + static_cast<std::ptrdiff_t>(shared), parts.end());
    return result;
}

VFSPath operator/(const VFSPath& left, const VFSPath& right) { return VFSPath(left, right); }
VFSPath operator/(const VFSPath& left, const std::string& right) { return VFSPath(left, right); }
VFSPath operator/(const VFSPath& left, const char* right) { return VFSPath(left, right); }
VFSPath operator/(const std::string& left, const VFSPath& right) { return VFSPath(VFSPath(left), right); }
VFSPath operator/(const char* left, const VFSPath& right) { return VFSPath(VFSPath(left), right); }

VFSPath operator+(const VFSPath& left, const VFSPath& right) {
    // Glues the last name of left to the first name of right: ["a","b"] + [".txt"] gives
    // ["a","b.txt"]. Two empty paths give a single empty name.
    VFSPath result = left.relative ? VFSPath::CurrentDirectoryAsRelative() : VFSPath();
    if (left.parts.size() > 1) result.parts.assign(left.parts.begin(), left.parts.end() - 1);
    std::string joined;
    if (!left.parts.empty()) joined = left.parts.back();
    if (!right.parts.empty()) joined += right.parts.front();
    result.parts.push_back(std::move(joined));
    if (right.parts.size() > 1) result.parts.insert(result.parts.end(), right.parts.begin() + 1, right.parts.end());
    return result;
}
VFSPath operator+(const VFSPath& left, const std::string& right) { return left + VFSPath(right); }
VFSPath operator+(const VFSPath& left, const char* right) { return left + VFSPath(right); }
VFSPath operator+(const std::string& left, const VFSPath& right) { return VFSPath(left) + right; }
VFSPath operator+(const char* left, const VFSPath& right) { return VFSPath(left) + right; }

// Compares the flag and the names exactly, with case and any "." or ".." parts counted as written.
bool operator==(const VFSPath& left, const VFSPath& right) {
    return left.relative == right.relative && left.parts == right.parts;
}
// The text side is parsed first, so "a//b" equals a path built from "a/b".
bool operator==(const VFSPath& left, const std::string& right) { return left == VFSPath(right); }
bool operator==(const VFSPath& left, const char* right) { return left == VFSPath(right); }
bool operator==(const std::string& left, const VFSPath& right) { return VFSPath(left) == right; }
bool operator==(const char* left, const VFSPath& right) { return VFSPath(left) == right; }
bool operator!=(const VFSPath& left, const VFSPath& right) { return !(left == right); }
bool operator!=(const VFSPath& left, const std::string& right) { return !(left == right); }
bool operator!=(const VFSPath& left, const char* right) { return !(left == right); }
bool operator!=(const std::string& left, const VFSPath& right) { return !(left == right); }
bool operator!=(const char* left, const VFSPath& right) { return !(left == right); }

} // namespace Orvane::Framework::Filesystem
