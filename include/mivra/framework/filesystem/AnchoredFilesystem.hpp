#pragma once

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <mivra/framework/filesystem/VFS.hpp>

namespace Orvane::Framework::Filesystem {

/// The host's filesystem below one directory, the root, reached only through directory handles:
/// a symbolic link below the root is never followed, neither one that was there before nor one
/// planted while the filesystem is in use.
///
/// Paths: every path, absolute or relative, names a node below the root ("/a" and "a" are the
/// same); "." and ".." are resolved first and never climb above the root, as in
/// `SubdirFilesystem`. A part holding "/" is split at its slashes; a part holding a zero byte is
/// refused with `filesystem_error` (`errc::invalid_argument`) before any host call.
///
/// Anchoring: the root is given as a host path and opened once, at the first operation that
/// needs it, following any link in that path (the caller named it); a relative root is taken
/// against the current directory at construction. A root that does not exist yet is created
/// with its missing parents by the first `CreateDirectory`; until then the existence tests
/// answer false. From then on every host call is made relative to a handle: the root's, or a
/// directory's below it opened one level at a time from its parent's handle with `openat2`
/// (`RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS`), or, where the host lacks `openat2`, with `openat`
/// and `O_NOFOLLOW | O_DIRECTORY`. Handles of recently used directories are kept, so making a
/// directory or moving a file into one costs one host call however deep it lies, and paths of
/// any length (longer than the host's 4,096-byte limit too) work.
///
/// Links: a symbolic link met on the way to a node, or at a node that is opened (`OpenFile`,
/// `EnumeratePaths`), fails the operation with a `FileError` whose `Name()` is the link's path
/// below the root and whose code is `SymbolicLinkNotFollowed()` ("Is a symbolic link"); nothing
/// has been changed then, and the link stays. Operations that act on a name itself never follow
/// it and so never fail for a link there: `MoveFile` replaces a link at its destination (or moves
/// a link at its source), `DeleteFile` removes a link, and the existence tests answer for the
/// link itself: `SymlinkExists` is true and every other test, `DirectoryExists` included, false.
/// `DeleteDirectoryRecurse` therefore removes links as links and never enters one.
///
/// A kept handle stays with its directory: if the directory is moved away while in use, what
/// comes next for it lands in it where it now is; if it is removed, the next operation that
/// needs it resolves its path afresh (and meets whatever now stands there).
///
/// Other host failures are `std::filesystem::filesystem_error` with the host's error code, as
/// `LocalFilesystem` raises them. One object is for one thread at a time.
///
/// \code
///   // Unpacks an archive as safely as mivraarchiveextract does.
///   AnchoredFilesystem host("/srv/unpacked");
///   SubdirFilesystem target(&host, VFSPath("/"), false);
///   FileStream archive("upload.mivm", "rb");
///   try {
///       MivraArchiveExtract(&archive, &target);
///   } catch (const FileError& e) {
///       if (e.code() == SymbolicLinkNotFollowed()) { /* e.Name() is the link, e.g. "docs" */ }
///       throw;
///   }
/// \endcode
class AnchoredFilesystem : public VFS {
public:
    /// How directories below the root are opened.
    enum class Resolution {
        /// `openat2`, falling back to `WalkParts` for good when the host answers `ENOSYS`.
        Beneath,
        /// One `openat` per part with `O_NOFOLLOW | O_DIRECTORY`, as on hosts without `openat2`.
        WalkParts,
    };

    /// A filesystem anchored at the host directory `root`; nothing is opened yet.
    explicit AnchoredFilesystem(std::filesystem::path root, Resolution resolution = Resolution::Beneath);
    ~AnchoredFilesystem() override;

    /// The root's directory handle, or -1 until the first operation has anchored it. An atomic
    /// read, safe from a signal handler (which may then make its own `*at` calls below it).
    int RootHandle() const noexcept { return rootHandle.load(std::memory_order_acquire); }
    /// The resolution in use: `Beneath` turns into `WalkParts` once the host lacked `openat2`.
    Resolution InUse() const noexcept { return resolution; }

    /// Opens with a C `fopen` mode, never following a link at the name (a link there is the
    /// `FileError` above). A file that cannot be opened for another reason gives a stream
    /// without read or write capability whose `Close` reports why, as `LocalFilesystem`'s does.
    std::unique_ptr<Streams::Stream> OpenFile(VFSPath path, const std::string& mode) override;
    /// Makes the directory and its missing parents, one level per host call; an existing
    /// directory is fine, an existing file (here or on the way) is `errc::not_a_directory`.
    void CreateDirectory(VFSPath path) override;
    /// Same as `DeleteFile`.
    void DeleteDirectory(VFSPath path) override;
    bool RegularFileExists(VFSPath path) override;
    bool SymlinkExists(VFSPath path) override;
    bool CharacterDeviceExists(VFSPath path) override;
    bool BlockDeviceExists(VFSPath path) override;
    bool SocketFileExists(VFSPath path) override;
    bool FIFOFileExists(VFSPath path) override;
    /// A link whose content climbs from the link's directory to `target` ("../x"), so that it
    /// stays below the root wherever the root is mounted.
    void CreateSymlink(VFSPath target, VFSPath link) override;
    void CreateHardlink(VFSPath existing, VFSPath newPath) override;
    bool DirectoryExists(VFSPath path) override;
    /// Removes a file, a link itself or an empty directory; a missing name is fine. Removing
    /// the root is refused (`errc::device_or_resource_busy`): it holds the anchor.
    void DeleteFile(VFSPath path) override;
    VFSPathEnumerator EnumeratePaths(VFSPath directory) override;
    /// One `renameat`: an existing file or link at the destination is replaced.
    void MoveFile(VFSPath source, VFSPath destination) override;
    void MoveDirectory(VFSPath source, VFSPath destination) override;
    /// A link's content taken from the link's directory and resolved as the paths above are.
    VFSPath ReadLink(VFSPath path) override;
    /// The host path: the root's, "/" and the parts (for messages; never used for host calls).
    std::string VFSPathToSystem(VFSPath path) override;
    /// A host path at or below the root as a path below it; any other text as its parts.
    VFSPath SystemToVFSPath(const std::string& text) override;
    void GetDate(VFSPath path, Date::DateTime& lastWrite, Date::DateTime& lastAccess) override;
    void SetDate(VFSPath path, Date::DateTime lastWrite, Date::DateTime lastAccess) override;

private:
    /// A path below the root: its parts joined by "/" ("" for the root) and where each ends,
    /// so the text of every ancestor is a prefix of `text`.
    struct Below {
        std::string text;
        std::vector<size_t> ends;
        size_t Depth() const { return ends.size(); }
        std::string_view Prefix(size_t depth) const { return std::string_view(text).substr(0, depth == 0 ? 0 : ends[depth - 1]); }
        std::string_view Name() const;
    };

    Below Parse(const VFSPath& path, const char* operation) const;
    /// The root's handle; with `create`, a missing root is made first. -1 when it is missing.
    int Anchor(bool create);
    /// The handle of the directory at `depth` parts of `path` (the parent of the named node when
    /// `depth` is one less than its depth). -1 with errno set when it is missing or not a
    /// directory (and `create` is false); a link on the way throws. With `create`, missing
    /// directories are made.
    int Directory(const Below& path, size_t depth, bool create);
    /// Opens one directory below the directory `from` (at depth `fromDepth` of `path`), down
    /// to depth `depth`; -1 and errno on failure, a link throws.
    int OpenBelow(int from, const Below& path, size_t fromDepth, size_t depth);
    /// Runs `call` with the parent's handle of `path`; when the call fails with ENOENT and the
    /// handle came from the cache (its directory may have gone), resolves afresh and retries
    /// once. Returns the call's result; errno as the call left it.
    template <typename Call>
    int WithParent(const Below& path, bool create, Call&& call);
    /// Finds which part of `path`, up to `depth`, is a symbolic link below `from` and throws
    /// the link's `FileError`; returns when none is.
    void ThrowIfLinkOnTheWay(int from, const Below& path, size_t fromDepth, size_t depth);
    [[noreturn]] void ThrowLink(std::string_view below) const;
    [[noreturn]] void ThrowHost(const char* operation, const Below& path, int error) const;
    /// fstatat of the node itself (links not followed); false when it is missing.
    bool Status(const Below& path, struct stat& status);
    bool HasType(VFSPath path, unsigned type, const char* operation);

    // The cache of directory handles, most recently used first.
    int Cached(std::string_view key);
    void Remember(std::string_view key, int handle);
    /// Forgets `key` and everything below it (a directory removed or moved).
    void Forget(std::string_view key);
    void ForgetAll();

    struct TransparentHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
    };
    using Recent = std::list<std::pair<std::string, int>>;

    std::string rootText;
    Resolution resolution;
    std::atomic<int> rootHandle{-1};
    Recent recent;
    std::unordered_map<std::string, Recent::iterator, TransparentHash, std::equal_to<>> byPath;
};

/// The error code of a `FileError` raised at a symbolic link that is not followed: its message is
/// "Is a symbolic link", and it compares equal to `std::errc::too_many_symbolic_link_levels`,
/// the host's own answer to a link met where none is followed.
std::error_code SymbolicLinkNotFollowed();

} // namespace Orvane::Framework::Filesystem
