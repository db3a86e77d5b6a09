#pragma once

#include <string>

#include <mivra/framework/filesystem/VFS.hpp>

namespace Orvane::Framework::Filesystem {

/// One directory of another filesystem (the parent) presented as a filesystem whose root "/"
/// is that directory. Every operation translates its paths with `ToParent`, calls the same
/// operation of the parent, and translates paths coming back with `FromParent`. Composed
/// operations (`FileExists`, `DeleteDirectoryRecurse`, ...) are forwarded whole, so the
/// parent's own versions do the work.
///
/// Confinement: whatever a path says, the parent receives the root or a path below it.
/// `..` cannot climb above the view's root, and an absolute view path is joined behind the root
/// like a relative one. The view does not look at what the paths lead to: a symbolic link that
/// already exists below the root is followed by the parent like any other (a `LocalFilesystem`
/// follows it; an `AnchoredFilesystem` rooted at the same directory refuses it).
///
/// The parent must outlive the view (unless the view owns it), and the view must outlive every
/// enumerator obtained from it.
///
/// \code
///   LocalFilesystem host;
///   SubdirFilesystem out(&host, VFSPath("extracted"), false);  // anchored to the cwd now
///   out.CreateDirectory(VFSPath("/../../etc"));                 // creates <cwd>/extracted/etc
/// \endcode
class SubdirFilesystem : public VFS {
public:
    /// A view of `root` in `parent`; with `ownsParent` set, the view deletes the parent when it
    /// is destroyed. A relative root over a `LocalFilesystem` is anchored to the current
    /// directory once, here (a later change of directory does not move the view); any other
    /// root is stored as given. The root need not exist. Throws `filesystem_error` when the
    /// current directory cannot be read.
    SubdirFilesystem(VFS* parent, VFSPath root, bool ownsParent);
    ~SubdirFilesystem() override;

    /// The parent's path for a view path: the root followed by the view path with `.` and `..`
    /// resolved. The view path's own flag is not looked at.
    ///
    /// A part holding "/" (only `VFSPath`'s list constructor makes one) is split at its slashes
    /// before `..` is resolved, so {"../../etc"} is treated as "../../etc" and stays below the
    /// root; the host would otherwise take its slashes as separators after confinement.
    /// \code
    ///   // root "/t/out"
    ///   ToParent(VFSPath("/a/../../b"));  // "/t/out/b"
    /// \endcode
    VFSPath ToParent(const VFSPath& path) const;
    /// The view's path for a parent path: absolute, with the parent path's first n parts
    /// dropped, n being the root's part count (they are not compared with the root); "/" when
    /// the parent path is shorter than the root.
    VFSPath FromParent(const VFSPath& path) const;

    std::unique_ptr<Streams::Stream> OpenFile(VFSPath path, const std::string& mode) override;
    void CreateDirectory(VFSPath path) override;
    void DeleteDirectory(VFSPath path) override;
    bool RegularFileExists(VFSPath path) override;
    bool SymlinkExists(VFSPath path) override;
    bool CharacterDeviceExists(VFSPath path) override;
    bool BlockDeviceExists(VFSPath path) override;
    bool SocketFileExists(VFSPath path) override;
    bool FIFOFileExists(VFSPath path) override;
    bool FileExists(VFSPath path) override;
    bool SpecialFileExists(VFSPath path) override;
    /// A link that resolves to `target` below the root, whatever the root's form. It stores the
    /// target in the parent's terms (for a host parent, the host path below the root); when
    /// those terms are relative (a relative root over a parent that is not a view), it stores
    /// the climb from the link's directory to the target instead ("../x"), which is how the
    /// host reads a relative link.
    void CreateSymlink(VFSPath target, VFSPath link) override;
    void CreateHardlink(VFSPath existing, VFSPath newPath) override;
    bool DirectoryExists(VFSPath path) override;
    void DeleteFile(VFSPath path) override;
    void DeleteDirectoryRecurse(VFSPath path) override;
    /// The parent's listing, each entry through `FromParent`. A listing error of the parent
    /// passes out of this call before anything is made.
    VFSPathEnumerator EnumeratePaths(VFSPath directory) override;
    void MoveFile(VFSPath source, VFSPath destination) override;
    void MoveDirectory(VFSPath source, VFSPath destination) override;
    /// The link's target in the view's terms: the target given to `CreateSymlink`, with "."
    /// and ".." resolved. `FromParent` of the parent's answer, or, for a climb stored as
    /// above, the climb taken from the link's directory.
    VFSPath ReadLink(VFSPath path) override;
    /// The parent's text for `ToParent(path)`.
    std::string VFSPathToSystem(VFSPath path) override;
    /// `FromParent` of the parent's path for `text`.
    VFSPath SystemToVFSPath(const std::string& text) override;
    void GetDate(VFSPath path, Date::DateTime& lastWrite, Date::DateTime& lastAccess) override;
    void SetDate(VFSPath path, Date::DateTime lastWrite, Date::DateTime lastAccess) override;
    /// The parent's identity of `ToParent(path)`.
    std::optional<UniqueID> GetUniqueID(VFSPath path) override;

private:
    /// Whether a link target reaches the parent as a path relative to the link's directory.
    bool LinksRelativeToTheirDirectory() const;

    bool ownsParent;
    VFS* parent;
    VFSPath root;
};

} // namespace Orvane::Framework::Filesystem
