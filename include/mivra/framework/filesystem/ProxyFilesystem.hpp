#pragma once

#include <memory>
#include <optional>
#include <string>

#include <mivra/framework/filesystem/VFS.hpp>

namespace Orvane::Framework::Filesystem {

/// A filesystem that hands every operation, unchanged, to another one (the underlying
/// filesystem): the base of a view that changes a few operations and leaves the rest alone.
/// A subclass overrides only what it changes and calls `ProxyFilesystem::X` (or
/// `Underlying().X`) for the rest of the work.
///
/// Every operation is forwarded whole, the composed ones too (`FileExists`,
/// `DeleteDirectoryRecurse`, ...): they run on the underlying filesystem's primitives, not on
/// this object's. A subclass that changes a primitive and wants the composed operations to
/// follow overrides them to call `VFS::X`, which composes through its own virtual table.
///
/// Every operation that may change the tree (creating, removing, moving, linking, opening a
/// file in any mode but plain reading) first calls `BeforeChange`, so a view that remembers
/// what it saw forgets it in one place.
///
/// The underlying filesystem is either borrowed (it must then outlive the proxy and every
/// enumerator obtained through it) or owned.
///
/// \code
///   // A view that refuses to open anything for writing.
///   class ReadOnlyView : public ProxyFilesystem {
///   public:
///       using ProxyFilesystem::ProxyFilesystem;
///       std::unique_ptr<Streams::Stream> OpenFile(VFSPath path, const std::string& mode) override {
///           if (mode != "rb") throw std::runtime_error("read-only: " + path.ToString());
///           return ProxyFilesystem::OpenFile(std::move(path), mode);
///       }
///   };
///   ReadOnlyView view(LocalFS);
/// \endcode
class ProxyFilesystem : public VFS {
public:
    /// Forwards to `underlying`, which must outlive this object.
    explicit ProxyFilesystem(VFS& underlying);
    /// Forwards to `underlying` and deletes it with this object.
    explicit ProxyFilesystem(std::unique_ptr<VFS> underlying);
    ~ProxyFilesystem() override;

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
    void CreateSymlink(VFSPath target, VFSPath link) override;
    void CreateHardlink(VFSPath existing, VFSPath newPath) override;
    bool DirectoryExists(VFSPath path) override;
    void DeleteFile(VFSPath path) override;
    void DeleteDirectoryRecurse(VFSPath path) override;
    VFSPathEnumerator EnumeratePaths(VFSPath directory) override;
    void MoveFile(VFSPath source, VFSPath destination) override;
    void MoveDirectory(VFSPath source, VFSPath destination) override;
    VFSPath ReadLink(VFSPath path) override;
    std::string VFSPathToSystem(VFSPath path) override;
    VFSPath SystemToVFSPath(const std::string& text) override;
    void GetDate(VFSPath path, Date::DateTime& lastWrite, Date::DateTime& lastAccess) override;
    void SetDate(VFSPath path, Date::DateTime lastWrite, Date::DateTime lastAccess) override;
    std::optional<UniqueID> GetUniqueID(VFSPath path) override;

protected:
    VFS& Underlying() const { return underlying; }
    /// Called before each forwarded operation that may change the tree. Default: nothing.
    virtual void BeforeChange();

private:
    std::unique_ptr<VFS> owned;
    VFS& underlying;
};

} // namespace Orvane::Framework::Filesystem
