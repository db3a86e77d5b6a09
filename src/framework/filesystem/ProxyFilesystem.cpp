#include <mivra/framework/filesystem/ProxyFilesystem.hpp>

#include <utility>

namespace Orvane::Framework::Filesystem {

ProxyFilesystem::ProxyFilesystem(VFS& fs) : underlying(fs) {}
ProxyFilesystem::ProxyFilesystem(std::unique_ptr<VFS> fs) : owned(std::move(fs)), underlying(*owned) {}
ProxyFilesystem::~ProxyFilesystem() = default;

void ProxyFilesystem::BeforeChange() {}

std::unique_ptr<Streams::Stream> ProxyFilesystem::OpenFile(VFSPath path, const std::string& mode) {
    // Any mode but reading may create or empty a file.
    if (mode.empty() || mode[0] != 'r' || mode.find('+') != std::string::npos) BeforeChange();
    return underlying.OpenFile(std::move(path), mode);
}

bool ProxyFilesystem::RegularFileExists(VFSPath path) { return underlying.RegularFileExists(std::move(path)); }
bool ProxyFilesystem::SymlinkExists(VFSPath path) { return underlying.SymlinkExists(std::move(path)); }
bool ProxyFilesystem::CharacterDeviceExists(VFSPath path) { return underlying.CharacterDeviceExists(std::move(path)); }
bool ProxyFilesystem::BlockDeviceExists(VFSPath path) { return underlying.BlockDeviceExists(std::move(path)); }
bool ProxyFilesystem::SocketFileExists(VFSPath path) { return underlying.SocketFileExists(std::move(path)); }
bool ProxyFilesystem::FIFOFileExists(VFSPath path) { return underlying.FIFOFileExists(std::move(path)); }
bool ProxyFilesystem::FileExists(VFSPath path) { return underlying.FileExists(std::move(path)); }
bool ProxyFilesystem::SpecialFileExists(VFSPath path) { return underlying.SpecialFileExists(std::move(path)); }
bool ProxyFilesystem::DirectoryExists(VFSPath path) { return underlying.DirectoryExists(std::move(path)); }
VFSPathEnumerator ProxyFilesystem::EnumeratePaths(VFSPath directory) { return underlying.EnumeratePaths(std::move(directory)); }
VFSPath ProxyFilesystem::ReadLink(VFSPath path) { return underlying.ReadLink(std::move(path)); }
std::string ProxyFilesystem::VFSPathToSystem(VFSPath path) { return underlying.VFSPathToSystem(std::move(path)); }
VFSPath ProxyFilesystem::SystemToVFSPath(const std::string& text) { return underlying.SystemToVFSPath(text); }
std::optional<UniqueID> ProxyFilesystem::GetUniqueID(VFSPath path) { return underlying.GetUniqueID(std::move(path)); }

void ProxyFilesystem::GetDate(VFSPath path, Date::DateTime& lastWrite, Date::DateTime& lastAccess) {
    underlying.GetDate(std::move(path), lastWrite, lastAccess);
}

void ProxyFilesystem::SetDate(VFSPath path, Date::DateTime lastWrite, Date::DateTime lastAccess) {
    underlying.SetDate(std::move(path), lastWrite, lastAccess);
}

// The operations that change the tree.

void ProxyFilesystem::CreateDirectory(VFSPath path) {
    BeforeChange();
    underlying.CreateDirectory(std::move(path));
}

void ProxyFilesystem::DeleteDirectory(VFSPath path) {
    BeforeChange();
    underlying.DeleteDirectory(std::move(path));
}

void ProxyFilesystem::CreateSymlink(VFSPath target, VFSPath link) {
    BeforeChange();
    underlying.CreateSymlink(std::move(target), std::move(link));
}

void ProxyFilesystem::CreateHardlink(VFSPath existing, VFSPath newPath) {
    BeforeChange();
    underlying.CreateHardlink(std::move(existing), std::move(newPath));
}

void ProxyFilesystem::DeleteFile(VFSPath path) {
    BeforeChange();
    underlying.DeleteFile(std::move(path));
}

void ProxyFilesystem::DeleteDirectoryRecurse(VFSPath path) {
    BeforeChange();
    underlying.DeleteDirectoryRecurse(std::move(path));
}

void ProxyFilesystem::MoveFile(VFSPath source, VFSPath destination) {
    BeforeChange();
    underlying.MoveFile(std::move(source), std::move(destination));
}

void ProxyFilesystem::MoveDirectory(VFSPath source, VFSPath destination) {
    BeforeChange();
    underlying.MoveDirectory(std::move(source), std::move(destination));
}

} // namespace Orvane::Framework::Filesystem
