#include <mivra/framework/filesystem/SubdirFilesystem.hpp>

#include <algorithm>
#include <memory>
#include <string_view>
#include <utility>

#include <mivra/framework/filesystem/LocalFilesystem.hpp>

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
    // One pass, straight into the result: the root's parts, then the view path's parts split at
    // any slash and collapsed behind the root, which a ".." never removes. The same as joining
    // the root to the split path's CollapseRelativeParents, without the copies in between;
    // every operation of the view pays for this.
    VFSPath result;
    result.relative = root.relative;
    result.parts.reserve(root.parts.size() + path.parts.size());
    result.parts.assign(root.parts.begin(), root.parts.end());
    const size_t floor = root.parts.size();
    auto add = [&](std::string_view part) {
        if (part == "..") {
            if (result.parts.size() > floor) result.parts.pop_back();
        } else if (part != ".") {
            result.parts.emplace_back(part);
        }
    };
    for (const std::string& part : path.parts) {
        // Most parts are short names: tested by hand before the general treatment, as every
        // operation runs this for every part of paths as deep as the tree.
        const bool dots = !part.empty() && part[0] == '.' && (part.size() == 1 || (part.size() == 2 && part[1] == '.'));
        if (!dots && !part.empty() && std::find(part.begin(), part.end(), '/') == part.end()) {
            result.parts.push_back(part);
            continue;
        }
        if (part.find('/') == std::string::npos) {
            add(part);
            continue;
        }
        size_t start = 0;
        while (start < part.size()) {
            size_t end = part.find('/', start);
            if (end == std::string::npos) end = part.size();
            if (end > start) add(std::string_view(part).substr(start, end - start));
            start = end + 1;
        }
    }
    return result;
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

bool SubdirFilesystem::LinksRelativeToTheirDirectory() const {
    // A relative root over a parent that is not a view: the parent's paths are relative, and a
    // relative link target is read from the link's own directory, not from where the parent's
    // relative paths start. A view parent anchors whatever it is given at its own root.
    return root.relative && dynamic_cast<SubdirFilesystem*>(parent) == nullptr;
}

void SubdirFilesystem::CreateSymlink(VFSPath target, VFSPath link) {
    if (!LinksRelativeToTheirDirectory()) {
        parent->CreateSymlink(ToParent(target), ToParent(link));
        return;
    }
    // The target as a climb from the link's directory to the target, both in the view's terms:
    // the climb never leaves the root, so the link resolves below it wherever the root lies.
    const VFSPath targetPath = FromParent(ToParent(target));
    const VFSPath directory = FromParent(ToParent(link)).GetParent();
    size_t shared = 0;
    while (shared < directory.parts.size() && shared < targetPath.parts.size() &&
           directory.parts[shared] == targetPath.parts[shared]) {
        ++shared;
    }
    VFSPath climb(std::vector<std::string>(directory.parts.size() - shared, ".."));
    climb.relative = true;
    climb.parts.insert(climb.parts.end(), targetPath.parts.begin() + static_cast<std::ptrdiff_t>(shared),
                       targetPath.parts.end());
    if (climb.parts.empty()) climb.parts.push_back(".");
    parent->CreateSymlink(climb, ToParent(link));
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

VFSPath SubdirFilesystem::ReadLink(VFSPath path) {
    VFSPath content = parent->ReadLink(ToParent(path));
    if (!content.relative || !LinksRelativeToTheirDirectory()) return FromParent(content);
    // Read from the link's directory, as the host reads it, and confined like any view path.
    VFSPath resolved(FromParent(ToParent(path)).GetParent(), std::move(content));
    return resolved.CollapseRelativeParents();
}

std::string SubdirFilesystem::VFSPathToSystem(VFSPath path) { return parent->VFSPathToSystem(ToParent(path)); }
std::optional<UniqueID> SubdirFilesystem::GetUniqueID(VFSPath path) { return parent->GetUniqueID(ToParent(path)); }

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
