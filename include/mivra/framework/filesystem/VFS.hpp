#pragma once

#include <memory>
#include <optional>
#include <string>

#include <mivra/framework/date/DateTime.hpp>
#include <mivra/framework/filesystem/UniqueID.hpp>
#include <mivra/framework/filesystem/VFSPath.hpp>
#include <mivra/framework/filesystem/VFSPathEnumerator.hpp>
#include <mivra/framework/streams/Stream.hpp>

namespace Orvane::Framework::Filesystem {

/// An abstract filesystem whose files and directories are named by `VFSPath` values.
///
/// An implementation supplies the abstract primitives; every other operation has a default.
/// The composed defaults (`FileExists`, `SpecialFileExists`, `DeleteDirectoryRecurse`,
/// `MoveDirectory`) are built only from other operations of the same object, called through
/// the virtual table, so overriding a primitive changes what they do. The remaining defaults
/// answer "nothing here": false for the type tests, no action for links, "/" for `ReadLink`.
///
/// Existence tests answer false for a missing path. `SymlinkExists` looks at the path itself;
/// the other tests follow a symbolic link to its target. Failures are exceptions of the
/// implementation (for the host filesystem, `std::filesystem::filesystem_error`); the defaults
/// raise nothing of their own and catch nothing.
///
/// \code
///   void Reset(VFS& fs) {
///     fs.DeleteDirectoryRecurse(VFSPath("/tmp_area"));
///     fs.CreateDirectory(VFSPath("/tmp_area/cache"));
///     auto out = fs.OpenFile(VFSPath("/tmp_area/cache/index"), "wb");
///   }
/// \endcode
class VFS {
public:
    VFS() = default;
    // A filesystem is used through pointers and references; copying would slice it.
    VFS(const VFS&) = delete;
    VFS& operator=(const VFS&) = delete;

    /// Opens a file with a C `fopen` mode ("rb", "wb", ...). The caller owns the stream.
    virtual std::unique_ptr<Streams::Stream> OpenFile(VFSPath path, const std::string& mode) = 0;
    /// Creates the directory and every missing parent; an existing directory is fine.
    virtual void CreateDirectory(VFSPath path) = 0;
    /// Removes an empty directory.
    virtual void DeleteDirectory(VFSPath path) = 0;
    virtual bool RegularFileExists(VFSPath path) = 0;
    /// True for a symbolic link itself, dangling or not. Default: false.
    virtual bool SymlinkExists(VFSPath path);
    /// Default: false.
    virtual bool CharacterDeviceExists(VFSPath path);
    /// Default: false.
    virtual bool BlockDeviceExists(VFSPath path);
    /// Default: false.
    virtual bool SocketFileExists(VFSPath path);
    /// Default: false.
    virtual bool FIFOFileExists(VFSPath path);
    /// A regular file or a special file; a directory is not a file, a link to one is.
    /// The special tests run only when `RegularFileExists` says no.
    virtual bool FileExists(VFSPath path);
    /// The first true of `SymlinkExists`, `BlockDeviceExists`, `CharacterDeviceExists`,
    /// `SocketFileExists`, `FIFOFileExists`, in that order. A link counts whatever it points to.
    virtual bool SpecialFileExists(VFSPath path);
    /// Makes `link` a symbolic link to `target`. Default: does nothing.
    virtual void CreateSymlink(VFSPath target, VFSPath link);
    /// Makes `newPath` another name of the file `existing`. Default: does nothing.
    virtual void CreateHardlink(VFSPath existing, VFSPath newPath);
    virtual bool DirectoryExists(VFSPath path) = 0;
    /// Removes a file, a symbolic link (the link itself) or an empty directory.
    virtual void DeleteFile(VFSPath path) = 0;
    /// Removes a directory with everything inside, children before parents, in listing order.
    /// A missing path or a non-directory is left alone without error. A symbolic link is never
    /// followed: a link to a directory, at `path` or anywhere inside, is removed as a link and
    /// what it points to stays untouched. Each listing is released before its directory goes.
    virtual void DeleteDirectoryRecurse(VFSPath path);
    /// Lists the entries directly inside a directory as the directory's path followed by each
    /// name; never "." or "..". The listing is lazy.
    virtual VFSPathEnumerator EnumeratePaths(VFSPath directory) = 0;
    /// Renames `source` to `destination`.
    virtual void MoveFile(VFSPath source, VFSPath destination) = 0;
    /// Default: moves each entry to `destination` + its name (`MoveDirectory` for a real
    /// directory, `MoveFile` for anything else, links included), then removes `source`.
    /// It creates no directory: the destination must exist or `MoveFile` must cope.
    virtual void MoveDirectory(VFSPath source, VFSPath destination);
    /// What a symbolic link points to. Default: the root "/", whatever `path` is.
    virtual VFSPath ReadLink(VFSPath path);
    /// The implementation's own text for a path (a host path for the host filesystem).
    virtual std::string VFSPathToSystem(VFSPath path) = 0;
    /// The inverse of `VFSPathToSystem`, up to the implementation's normalisation.
    virtual VFSPath SystemToVFSPath(const std::string& text) = 0;
    /// Fills the last-modification and last-access times, in that order.
    /// Default: does nothing; both values are left as they were.
    virtual void GetDate(VFSPath path, Date::DateTime& lastWrite, Date::DateTime& lastAccess);
    /// Sets the last-modification and last-access times, in that order. Default: does nothing.
    virtual void SetDate(VFSPath path, Date::DateTime lastWrite, Date::DateTime lastAccess);
    /// The node `path` leads to once links are followed, told apart from every other node of
    /// this filesystem (a walker uses it to notice a directory it is already inside); nothing
    /// when the filesystem cannot tell. Default: the path itself with `.` and `..` resolved,
    /// which is right for any filesystem where one node has one path; it makes no call.
    virtual std::optional<UniqueID> GetUniqueID(VFSPath path);

    virtual ~VFS() = default;
};

} // namespace Orvane::Framework::Filesystem
