#pragma once

#include <string>
#include <vector>

namespace Orvane::Framework::Filesystem {

/// A host-independent path: a list of parts and a flag telling whether it is relative.
///
/// Parts are byte strings kept exactly as written: `.` and `..` are ordinary parts until
/// `CollapseRelativeParents` resolves them, names are case-sensitive, a backslash or a zero byte
/// is an ordinary character. Parsing never produces an empty part or a part holding `/`; only the
/// list constructor can build those.
///
/// A part ending in `:` that stands first in an absolute path is a drive (`C:` in `C:/dir`): it
/// makes a parsed string absolute, renders without a leading `/` and is its own parent.
///
/// The path without parts has two forms: the absolute root (rendered "/", the default) and the
/// relative current directory (rendered as the empty string). They are not equal.
///
/// \code
///   VFSPath p("/usr//lib/");           // absolute, parts {"usr", "lib"}
///   p.ToString();                      // "/usr/lib"
///   (p / "x.so").GetExtension();       // ".so"
///   VFSPath("/a/./b/../c").CollapseRelativeParents().ToString();  // "/a/c"
/// \endcode
class VFSPath {
public:
    /// True for a relative path, false for an absolute one.
    bool relative = false;
    /// The parts, first to last.
    std::vector<std::string> parts;

    /// The absolute root "/".
    VFSPath();
    /// An absolute path with exactly these parts: no splitting, empty parts stay.
    explicit VFSPath(std::vector<std::string> parts);
    /// Parses `text`: parts split at `/`; absolute when it starts with `/` or its first part
    /// ends in `:`. `VFSPath("")` is the relative empty path.
    VFSPath(const std::string& text);
    VFSPath(const char* text);
    /// The base's parts followed by the sub path's parts, with the base's flag; the sub path's
    /// own flag is not looked at: `VFSPath(VFSPath("/a"), VFSPath("/b"))` is "/a/b".
    VFSPath(const VFSPath& base, const VFSPath& sub);
    /// As the two-path form, with `sub` parsed first.
    VFSPath(const VFSPath& base, const std::string& sub);
    VFSPath(const VFSPath& base, const char* sub);

    /// The non-empty runs between slashes: "/a//b/" and "a/b" both give {"a", "b"}.
    static std::vector<std::string> SplitPath(const std::string& text);

    /// The path as text: "/a/b", "a/b", "/" for the root, "" for the relative empty path,
    /// "C:/x" for a drive path and "C:/" for a drive alone.
    std::string ToString() const;

    /// All parts but the last, keeping the flag. The parent of a path without parts is the
    /// absolute root (also for the relative empty path); a drive alone is its own parent.
    VFSPath GetParent() const;
    /// The last part, or "" when there are none.
    std::string GetFileName() const;
    /// True when the last part holds a `.` anywhere (".profile" counts).
    bool HasExtension() const;
    /// The last part from its last `.` on, dot included (".gz" for "a.tar.gz"); "" when there is
    /// no last part or no dot in it.
    std::string GetExtension() const;
    /// Replaces the last part's extension in place; a missing leading dot is added. An empty
    /// `extension` only removes: "a.tar.gz" with "zip" is "a.tar.zip", ".profile" with "" is "".
    /// Does nothing on a path without parts.
    void ChangeExtension(const std::string& extension);
    /// `ChangeExtension("")`.
    void RemoveExtension();

    /// A copy with `.` dropped and each `..` removing the part before it; a `..` with nothing
    /// before it vanishes, for relative and absolute paths alike ("../a" gives "a", "/../a"
    /// gives "/a"). The result therefore never climbs above its own start.
    VFSPath CollapseRelativeParents() const;

    /// The host's current working directory as an absolute path. Throws
    /// `std::filesystem::filesystem_error` when the host cannot tell it.
    static VFSPath GetAbsoluteCurrentDirectory();
    /// Makes `path` the process's current working directory. Throws
    /// `std::filesystem::filesystem_error` when the host refuses (missing directory, a host text
    /// holding a zero byte).
    static void SetAbsoluteCurrentDirectory(const VFSPath& path);
    /// The relative path without parts (""), which stands for the current directory.
    static VFSPath CurrentDirectoryAsRelative();

    /// `MakeAbsolute(GetAbsoluteCurrentDirectory())`, reading the current directory afresh.
    VFSPath MakeAbsolute() const;
    /// `(base / *this).CollapseRelativeParents()`. This path's own flag is not looked at, so an
    /// absolute path is appended like a relative one; the result has the base's flag.
    /// \code
    ///   VFSPath("docs/../a.txt").MakeAbsolute(VFSPath("/home/u"));  // "/home/u/a.txt"
    /// \endcode
    VFSPath MakeAbsolute(const VFSPath& base) const;
    /// `MakeRelative(GetAbsoluteCurrentDirectory())`, reading the current directory afresh.
    VFSPath MakeRelative() const;
    /// This path relative to the directory `base`; always a relative result. A relative path is
    /// returned unchanged. Two paths that differ only in their last part give that bare name.
    /// \code
    ///   VFSPath("/a/x/y").MakeRelative(VFSPath("/a/b"));  // "../x/y"
    ///   VFSPath("/a/x").MakeRelative(VFSPath("/a/b"));    // "x"
    /// \endcode
    VFSPath MakeRelative(const VFSPath& base) const;
};

/// The left path's parts, then the right path's, with the left path's flag.
VFSPath operator/(const VFSPath& left, const VFSPath& right);
VFSPath operator/(const VFSPath& left, const std::string& right);
VFSPath operator/(const VFSPath& left, const char* right);
VFSPath operator/(const std::string& left, const VFSPath& right);
VFSPath operator/(const char* left, const VFSPath& right);

/// Glues the left path's last part and the right path's first part into one part:
/// "/a/b" + "c/d" is "/a/bc/d", "/dir/file" + ".txt" is "/dir/file.txt". The flag is the left
/// path's. Two paths without parts give one empty part.
VFSPath operator+(const VFSPath& left, const VFSPath& right);
VFSPath operator+(const VFSPath& left, const std::string& right);
VFSPath operator+(const VFSPath& left, const char* right);
VFSPath operator+(const std::string& left, const VFSPath& right);
VFSPath operator+(const char* left, const VFSPath& right);

/// Equality of the stored form: same flag, same parts, compared exactly. No normalisation, so
/// "/a/./b" differs from "/a/b", while "/a//b/" equals "/a/b" because parsing drops empty parts.
bool operator==(const VFSPath& left, const VFSPath& right);
bool operator==(const VFSPath& left, const std::string& right);
bool operator==(const VFSPath& left, const char* right);
bool operator==(const std::string& left, const VFSPath& right);
bool operator==(const char* left, const VFSPath& right);
bool operator!=(const VFSPath& left, const VFSPath& right);
bool operator!=(const VFSPath& left, const std::string& right);
bool operator!=(const VFSPath& left, const char* right);
bool operator!=(const std::string& left, const VFSPath& right);
bool operator!=(const char* left, const VFSPath& right);

} // namespace Orvane::Framework::Filesystem
