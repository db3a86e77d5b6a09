/*
 * Supplies the VFS base class's defaults: the narrower existence checks report false, and link and
 * date operations do nothing. The broader queries and the tree operations are built only from
 * virtual primitives that a concrete filesystem overrides. FileExists and SpecialFileExists
 * combine the single-kind checks, and the recursive delete and move walk EnumeratePaths, so
 * overriding the primitives is enough to make them work.
 */
#include <mivra/framework/filesystem/VFS.hpp>

namespace Orvane::Framework::Filesystem {

bool VFS::SymlinkExists(VFSPath) { return false; }
bool VFS::CharacterDeviceExists(VFSPath) { return false; }
bool VFS::BlockDeviceExists(VFSPath) { return false; }
bool VFS::SocketFileExists(VFSPath) { return false; }
bool VFS::FIFOFileExists(VFSPath) { return false; }

bool VFS::FileExists(VFSPath path) { return RegularFileExists(path) || SpecialFileExists(path); }

bool VFS::SpecialFileExists(VFSPath path) {
    return SymlinkExists(path) || BlockDeviceExists(path) || CharacterDeviceExists(path) || SocketFileExists(path) ||
           FIFOFileExists(path);
}

void VFS::CreateSymlink(VFSPath, VFSPath) {}

std::optional<UniqueID> VFS::GetUniqueID(VFSPath path) {
    // With no host identity, two paths count as one entry only when their collapsed text matches,
    // so "a/./b" and "a/b" share an ID.
    return UniqueID{0, 0, path.CollapseRelativeParents().ToString()};
}
void VFS::CreateHardlink(VFSPath, VFSPath) {}

void VFS::DeleteDirectoryRecurse(VFSPath path) {
    if (!DirectoryExists(path)) return;
    if (SymlinkExists(path)) {
        // A link to a directory: the link goes, what it points to is not ours to delete.
        DeleteFile(path);
        return;
    }
    {
        VFSPathEnumerator entries = EnumeratePaths(path);
        for (VFSPath& entry : entries) {
            // A link to a directory is deleted as a file, so the recursion never follows it out of
            // the tree.
            if (DirectoryExists(entry) && !SymlinkExists(entry)) DeleteDirectoryRecurse(entry);
            else DeleteFile(entry);
        }
    } // The listing is released before its directory is removed.
    DeleteDirectory(path);
}

void VFS::MoveDirectory(VFSPath source, VFSPath destination) {
    {
        VFSPathEnumerator entries = EnumeratePaths(source);
        for (VFSPath& entry : entries) {
            // Each entry keeps its file name under the destination: moving "src/x" into "dst"
            // gives "dst/x".
            VFSPath target(destination, entry.GetFileName());
            if (DirectoryExists(entry) && !SymlinkExists(entry)) MoveDirectory(entry, target);
            else MoveFile(entry, target);
        }
    }
    DeleteDirectory(source);
}

VFSPath VFS::ReadLink(VFSPath) { return VFSPath("/"); }

void VFS::GetDate(VFSPath, Date::DateTime&, Date::DateTime&) {}
void VFS::SetDate(VFSPath, Date::DateTime, Date::DateTime) {}

} // namespace Orvane::Framework::Filesystem
