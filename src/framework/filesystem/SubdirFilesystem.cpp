#include "framework/filesystem/SubdirFilesystem.hpp"

#include <memory>
#include <utility>

#include "framework/filesystem/LocalFilesystem.hpp"

namespace Orvane::Framework::Filesystem {

SubdirFilesystem::SubdirFilesystem(VFS* parentFilesystem, VFSPath rootPath, bool owns)
    : ownsParent(owns), parent(parentFilesystem), root(std::move(rootPath)) {
    if (root.relative && dynamic_cast<LocalFilesystem*>(parent) != nullptr) {
        root = VFSPath(VFSPath::GetAbsoluteCurrentDirectory(), root).CollapseRelativeParents();
    }
}

SubdirFilesystem::~SubdirFilesystem() {
    if (ownsParent) delete parent;
}

VFSPath SubdirFilesystem::ToParent(const VFSPath& path) const {
    VFSPath flattened = path;
    flattened.parts.clear();
    for (const std::string& part : path.parts) {
        if (part.find('/') == std::string::npos) {
            flattened.parts.push_back(part);
        } else {
            for (std::string& piece : VFSPath::SplitPath(part)) flattened.parts.push_back(std::move(piece));
        }
    }
    return VFSPath(root, flattened.CollapseRelativeParents());
}

VFSPath SubdirFilesystem::FromParent(const VFSPath& path) const {
    VFSPath result;
    if (path.parts.size() >= root.parts.size()) {
        result.parts.assign(path.parts.begin() + static_cast<std::ptrdiff_t>(root.parts.size()), path.parts.end());
    }
    return result;
}

std::unique_ptr<Streams::Stream> SubdirFilesystem::OpenFile(VFSPath path, const std::string& mode) {
    return parent->OpenFile(ToParent(path), mode);
}

void SubdirFilesystem::CreateDirectory(VFSPath path) { parent->CreateDirectory(ToParent(path)); }
void SubdirFilesystem::DeleteDirectory(VFSPath path) { parent->DeleteDirectory(ToParent(path)); }
bool SubdirFilesystem::RegularFileExists(VFSPath path) { return parent->RegularFileExists(ToParent(path)); }
bool SubdirFilesystem::SymlinkExists(VFSPath path) { return parent->SymlinkExists(ToParent(path)); }
bool SubdirFilesystem::CharacterDeviceExists(VFSPath path) { return parent->CharacterDeviceExists(ToParent(path)); }
bool SubdirFilesystem::BlockDeviceExists(VFSPath path) { return parent->BlockDeviceExists(ToParent(path)); }
bool SubdirFilesystem::SocketFileExists(VFSPath path) { return parent->SocketFileExists(ToParent(path)); }
bool SubdirFilesystem::FIFOFileExists(VFSPath path) { return parent->FIFOFileExists(ToParent(path)); }
bool SubdirFilesystem::FileExists(VFSPath path) { return parent->FileExists(ToParent(path)); }
bool SubdirFilesystem::SpecialFileExists(VFSPath path) { return parent->SpecialFileExists(ToParent(path)); }

void SubdirFilesystem::CreateSymlink(VFSPath target, VFSPath link) {
    parent->CreateSymlink(ToParent(target), ToParent(link));
}

void SubdirFilesystem::CreateHardlink(VFSPath existing, VFSPath newPath) {
    parent->CreateHardlink(ToParent(existing), ToParent(newPath));
}

bool SubdirFilesystem::DirectoryExists(VFSPath path) { return parent->DirectoryExists(ToParent(path)); }
void SubdirFilesystem::DeleteFile(VFSPath path) { parent->DeleteFile(ToParent(path)); }
void SubdirFilesystem::DeleteDirectoryRecurse(VFSPath path) { parent->DeleteDirectoryRecurse(ToParent(path)); }

VFSPathEnumerator SubdirFilesystem::EnumeratePaths(VFSPath directory) {
    VFSPathEnumerator inner = parent->EnumeratePaths(ToParent(directory));
    // Owned here until the new listing's destroy callable takes it over.
    std::unique_ptr<VFSPathEnumerator> held(inner.MakePointer());
    VFSPathEnumerator* listing = held.get();
    auto moveNext = [this, listing](VFSPath& out) {
        if (!listing->MoveNext()) return false;
        out = FromParent(listing->current);
        return true;
    };
    auto destroy = [listing]() noexcept { delete listing; };
    VFSPathEnumerator outer(moveNext, destroy);
    held.release();
    return outer;
}

void SubdirFilesystem::MoveFile(VFSPath source, VFSPath destination) {
    parent->MoveFile(ToParent(source), ToParent(destination));
}

void SubdirFilesystem::MoveDirectory(VFSPath source, VFSPath destination) {
    parent->MoveDirectory(ToParent(source), ToParent(destination));
}

VFSPath SubdirFilesystem::ReadLink(VFSPath path) { return FromParent(parent->ReadLink(ToParent(path))); }

std::string SubdirFilesystem::VFSPathToSystem(VFSPath path) { return parent->VFSPathToSystem(ToParent(path)); }

VFSPath SubdirFilesystem::SystemToVFSPath(const std::string& text) {
    return FromParent(parent->SystemToVFSPath(text));
}

void SubdirFilesystem::GetDate(VFSPath path, Date::DateTime& lastWrite, Date::DateTime& lastAccess) {
    parent->GetDate(ToParent(path), lastWrite, lastAccess);
}

void SubdirFilesystem::SetDate(VFSPath path, Date::DateTime lastWrite, Date::DateTime lastAccess) {
    parent->SetDate(ToParent(path), lastWrite, lastAccess);
}

} // namespace Orvane::Framework::Filesystem
