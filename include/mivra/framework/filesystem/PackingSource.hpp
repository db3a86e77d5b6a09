#pragma once

// A host directory as an archive writer wants to walk it.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <mivra/framework/filesystem/ProxyFilesystem.hpp>
#include <mivra/framework/filesystem/SubdirFilesystem.hpp>
#include <mivra/framework/filesystem/UniqueID.hpp>

namespace Orvane::Framework::Filesystem {

/// A host directory presented as a filesystem rooted there, forwarding to a `SubdirFilesystem`
/// over the `LocalFilesystem` and confining paths exactly as that view does. Three things differ:
///
/// - A listing holds every child of its directory in byte order of the names, whatever order
///   the host keeps them in, so one tree packs to the same archive on every filesystem.
/// - The kind tests (`DirectoryExists`, `RegularFileExists`, ...) of a listed entry are answered
///   from the listing: the entry type the host hands out with each name, and for an entry whose
///   type it cannot tell (a symbolic link, or a filesystem that reports none) one status query
///   on the first test, remembered. Packing tests every entry up to four times; the host is
///   asked at most once. Listings are remembered while the walk is inside their directory:
///   listing a directory forgets the listings of every directory that does not contain it, and
///   any change made through the view forgets them all. A path no remembered listing holds is
///   asked of the host, so every answer is one the host gave during the walk.
/// - Entries whose host node (device and inode, whatever name or link reaches it) is one of
///   `hidden` are left out of listings and answer false to every kind test: the tool's own
///   output never goes into the archive it is writing. `onFirstHidden` is called with the host
///   path of the first entry left out, once per view.
///
/// \code
///   OutputDestination archive("src/self.mivm");
///   PackingSource source("src", archive.OwnNodes(), [](const std::string& path) { ... });
///   MivraArchiveCreate(&source, &archive.Output(), "name", version, "", "");
/// \endcode
class PackingSource : public ProxyFilesystem {
public:

    /// A view of the host directory `root`; a relative root is anchored to the current
    /// directory now.
    PackingSource(const std::string& root, std::vector<UniqueID> hidden,
                  std::function<void(const std::string& hostPath)> onFirstHidden);
    ~PackingSource() override;

    bool RegularFileExists(VFSPath path) override;
    bool SymlinkExists(VFSPath path) override;
    bool CharacterDeviceExists(VFSPath path) override;
    bool BlockDeviceExists(VFSPath path) override;
    bool SocketFileExists(VFSPath path) override;
    bool FIFOFileExists(VFSPath path) override;
    bool FileExists(VFSPath path) override;
    bool SpecialFileExists(VFSPath path) override;
    bool DirectoryExists(VFSPath path) override;
    /// The whole directory is read at once, its entries sorted by name (bytes compared as
    /// unsigned values) and handed out as absolute view paths. A directory that cannot be
    /// listed throws `filesystem_error` from this call.
    VFSPathEnumerator EnumeratePaths(VFSPath directory) override;
    /// A file opened for reading relative to its directory's handle, so that paths longer than
    /// the host's limit open too; any other mode, or a file whose directory does not open so,
    /// goes to the host view. It is opened without waiting and without becoming a controlling
    /// terminal, and `std::runtime_error` "<host path>: no longer a regular file" is thrown when
    /// a FIFO, device or folder has taken its place since it was listed. A file that cannot be
    /// opened gives a stream that cannot read and keeps the host's reason (`OpenError`).
    std::unique_ptr<Streams::Stream> OpenFile(VFSPath path, const std::string& mode) override;
    /// The node's identity from a status query relative to its directory's handle.
    std::optional<UniqueID> GetUniqueID(VFSPath path) override;

    /// What a listing or a status query told of an entry.
    enum class Kind : uint8_t;

private:
    struct Listing;
    struct Found;
    class Handles;

    /// The remembered entry `path` names, if any.
    Found Find(const VFSPath& path);
    /// Whether `path` leads to a node of kind `wanted` once links are followed, when a
    /// remembered listing can tell; a link or an untold kind is asked of the host once.
    std::optional<bool> Leads(const VFSPath& path, Kind wanted);
    /// `Leads`, or else the host view's answer through `ask`.
    bool Is(VFSPath path, Kind wanted, bool (VFS::*ask)(VFSPath));
    /// Calls `onFirstHidden` the first time only.
    void ReportHidden(const std::string& hostPath);
    bool IsHidden(uint64_t device, uint64_t inode) const;
    /// Any change made through the view makes the remembered listings stale.
    void BeforeChange() override;

    SubdirFilesystem& view;
    std::vector<UniqueID> hidden;
    std::function<void(const std::string&)> onFirstHidden;
    bool reported = false;
    /// The listings of the directories the walk is inside, outermost first.
    std::vector<std::shared_ptr<Listing>> listings;
    /// Handles of the directories from the root down to the one used last: the walk is made
    /// with `openat`, `fdopendir` and `fstatat` relative to them, one level per call, so no
    /// host call takes a path longer than one name.
    std::unique_ptr<Handles> handles;
};

} // namespace Orvane::Framework::Filesystem
