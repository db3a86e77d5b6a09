#pragma once

#include <filesystem>
#include <string>

#include <mivra/framework/filesystem/VFS.hpp>

namespace Orvane::Framework::Filesystem {

/// The host's own filesystem. It holds no state: every operation renders its paths as host
/// path strings with `VFSPathToSystem` (through the virtual table, so a subclass that changes
/// the mapping changes every operation) and calls the host with them.
///
/// An absolute path reaches the host with its leading "/" whatever its first part: this host
/// has no drives, so "/q:/x" is the host path "/q:/x", not "q:/x". A relative path reaches the
/// host as a relative host path and is resolved against the process's current directory. Host failures are `std::filesystem::filesystem_error`, naming
/// the operation, the path(s) and the system error; nothing is caught or undone.
///
/// Names are byte strings and may hold a zero byte, which the host would take as the end of
/// the path: "a/..\0x" would reach it as "a/..". Every operation that reaches the host
/// therefore refuses a host text holding a zero byte with `filesystem_error`
/// (`errc::invalid_argument`) before making any host call.
///
/// \code
///   LocalFilesystem fs;
///   fs.CreateDirectory(VFSPath("/tmp/out/a/b"));      // parents too
///   auto stream = fs.OpenFile(VFSPath("/tmp/out/a/b/f"), "wb");
/// \endcode
class LocalFilesystem : public VFS {
public:
    constexpr LocalFilesystem() = default;

    /// A `FileStream` over the host file; never null. A failed open gives a stream without read
    /// or write capability rather than an exception; for a writing mode its `Close` then throws
    /// the open's error. The stream's handle has a 256 KiB buffer, so a write the disk refuses
    /// may surface only at `Close`.
    std::unique_ptr<Streams::Stream> OpenFile(VFSPath path, const std::string& mode) override;
    /// Creates the directory and its missing parents; an existing directory is fine. An existing
    /// non-directory, the empty path or any host refusal throws (parents made so far stay).
    void CreateDirectory(VFSPath path) override;
    /// Same as `DeleteFile`.
    void DeleteDirectory(VFSPath path) override;
    bool RegularFileExists(VFSPath path) override;
    bool SymlinkExists(VFSPath path) override;
    bool CharacterDeviceExists(VFSPath path) override;
    bool BlockDeviceExists(VFSPath path) override;
    bool SocketFileExists(VFSPath path) override;
    bool FIFOFileExists(VFSPath path) override;
    /// The link stores the target's host text as written: a relative target stays relative (and
    /// is resolved by the host against the link's directory when followed).
    void CreateSymlink(VFSPath target, VFSPath link) override;
    void CreateHardlink(VFSPath existing, VFSPath newPath) override;
    bool DirectoryExists(VFSPath path) override;
    /// Removes a file, a link itself or an empty directory; a missing path is fine, and so is
    /// a path below a regular file (which the existence tests call missing too). A non-empty
    /// directory throws.
    void DeleteFile(VFSPath path) override;
    /// The host directory is opened at once (a missing or unreadable directory throws here);
    /// entries come in host order and keep the directory's form, so listing "d" gives "d/x".
    VFSPathEnumerator EnumeratePaths(VFSPath directory) override;
    /// One host rename: an existing file at the destination is replaced.
    void MoveFile(VFSPath source, VFSPath destination) override;
    /// One host rename of the whole tree.
    void MoveDirectory(VFSPath source, VFSPath destination) override;
    /// The link's content through `SystemToVFSPath`; a non-link throws.
    VFSPath ReadLink(VFSPath path) override;
    /// The host text: "/" and the parts joined by "/" for an absolute path ("/" for the root,
    /// "/q:/x" for the parts "q:", "x"), the parts joined by "/" for a relative one. Unlike
    /// `ToString`, no first part is taken for a drive.
    std::string VFSPathToSystem(VFSPath path) override;
    /// The parts of `text` split at "/"; absolute exactly when `text` starts with "/", as the
    /// host reads it ("q:/x" is relative here).
    VFSPath SystemToVFSPath(const std::string& text) override;
    /// The C `stat` times of the path (following links) as UTC values, whole seconds. When the
    /// path cannot be read, both values are left as they were (a host text holding a zero byte
    /// still throws, as everywhere).
    void GetDate(VFSPath path, Date::DateTime& lastWrite, Date::DateTime& lastAccess) override;
    /// The C `utime` of the path with the two instants (a local value is converted to UTC
    /// first). A refusal of the host is silent; a host text holding a zero byte throws.
    void SetDate(VFSPath path, Date::DateTime lastWrite, Date::DateTime lastAccess) override;
    /// The device and inode of the C `stat` of the path (following links); nothing when the
    /// host cannot tell (a missing path, no permission).
    std::optional<UniqueID> GetUniqueID(VFSPath path) override;

    /// `text` as a host path, or `filesystem_error` (`errc::invalid_argument`, naming
    /// `operation`) when it holds a zero byte, which the host would silently cut at.
    static std::filesystem::path CheckedHostPath(std::string text, const char* operation);

private:
    /// `VFSPathToSystem(path)`, refused as `CheckedHostPath` refuses it.
    std::string HostText(VFSPath path, const char* operation);
    std::filesystem::path HostPath(VFSPath path, const char* operation);
};

/// The process-wide host filesystem, usable before `main` runs.
extern LocalFilesystem LocalFS;

} // namespace Orvane::Framework::Filesystem
