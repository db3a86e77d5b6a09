#include "tool/PackingSource.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <numeric>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

namespace Tool {

namespace fs = std::filesystem;
using Orvane::Framework::Filesystem::LocalFilesystem;
using Orvane::Framework::Filesystem::VFSPath;
using Orvane::Framework::Filesystem::VFSPathEnumerator;

namespace {

/// What one listed name is. `followed` is `none` until known: at once for every type but a
/// link or an untold type, on the first kind test for those.
struct Entry {
    fs::file_type listed = fs::file_type::unknown;
    fs::file_type followed = fs::file_type::none;
    bool hidden = false;
};

fs::file_type TypeOfMode(mode_t mode) {
    if (S_ISREG(mode)) return fs::file_type::regular;
    if (S_ISDIR(mode)) return fs::file_type::directory;
    if (S_ISLNK(mode)) return fs::file_type::symlink;
    if (S_ISCHR(mode)) return fs::file_type::character;
    if (S_ISBLK(mode)) return fs::file_type::block;
    if (S_ISFIFO(mode)) return fs::file_type::fifo;
    if (S_ISSOCK(mode)) return fs::file_type::socket;
    return fs::file_type::unknown;
}

/// The entry as far as the listing tells it.
Entry EntryOfListedType(unsigned char type) {
    Entry entry;
    switch (type) {
    case DT_REG: entry.listed = fs::file_type::regular; break;
    case DT_DIR: entry.listed = fs::file_type::directory; break;
    case DT_LNK: entry.listed = fs::file_type::symlink; return entry;
    case DT_CHR: entry.listed = fs::file_type::character; break;
    case DT_BLK: entry.listed = fs::file_type::block; break;
    case DT_FIFO: entry.listed = fs::file_type::fifo; break;
    case DT_SOCK: entry.listed = fs::file_type::socket; break;
    default: return entry;  // the filesystem does not tell: asked on the first kind test
    }
    entry.followed = entry.listed;
    return entry;
}

struct DirectoryCloser {
    void operator()(DIR* directory) const { closedir(directory); }
};

} // namespace

/// One directory as it was read: its names in the host's order, back to back, and their
/// byte order as a permutation, so that even a folder of 100,000 names costs little more
/// than the names' bytes.
struct PackingSource::Listing {
    /// The directory as a view path, `.` and `..` resolved.
    std::vector<std::string> directory;
    std::string hostDirectory;
    std::string names;
    std::vector<uint32_t> ends;
    std::vector<Entry> entries;
    /// Entry numbers in byte order of their names.
    std::vector<uint32_t> sorted;

    size_t Count() const { return ends.size(); }
    std::string_view Name(uint32_t entry) const {
        const uint32_t start = entry == 0 ? 0 : ends[entry - 1];
        return std::string_view(names).substr(start, ends[entry] - start);
    }
    std::string HostPath(uint32_t entry) const {
        std::string path = hostDirectory;
        if (path.empty() || path.back() != '/') path += '/';
        path += Name(entry);
        return path;
    }
};

struct PackingSource::Found {
    Listing* listing = nullptr;
    uint32_t entry = 0;
    explicit operator bool() const { return listing != nullptr; }
    Entry& Get() const { return listing->entries[entry]; }
};

PackingSource::PackingSource(const std::string& root, std::vector<NodeIdentity> hiddenNodes,
                             std::function<void(const std::string&)> onHidden)
    : view(&host, VFSPath(root), false), hidden(std::move(hiddenNodes)), onFirstHidden(std::move(onHidden)) {}

PackingSource::~PackingSource() = default;

PackingSource::Found PackingSource::Find(const VFSPath& path) const {
    // A remembered directory's parts and names hold no ".", "..", empty part, slash or zero
    // byte, so a path that does not name an entry the host listed can never match one: such
    // paths reach the confining view like any other unknown path.
    if (path.parts.empty()) return {};
    const size_t depth = path.parts.size() - 1;
    for (auto it = listings.rbegin(); it != listings.rend(); ++it) {
        Listing& listing = **it;
        if (listing.directory.size() != depth ||
            !std::equal(listing.directory.begin(), listing.directory.end(), path.parts.begin())) {
            continue;
        }
        const std::string_view name = path.parts.back();
        const auto position = std::lower_bound(listing.sorted.begin(), listing.sorted.end(), name,
                                               [&](uint32_t entry, std::string_view wanted) { return listing.Name(entry) < wanted; });
        if (position == listing.sorted.end() || listing.Name(*position) != name) return {};
        return {&listing, *position};
    }
    return {};
}

fs::file_type PackingSource::FollowedType(const Found& found) {
    Entry& entry = found.Get();
    if (entry.hidden) return fs::file_type::not_found;
    if (entry.followed != fs::file_type::none) return entry.followed;
    const std::string path = found.listing->HostPath(found.entry);
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0) {
        if (IsHidden(status.st_dev, status.st_ino)) {
            // A link that leads to the tool's own output: the link may stay, what it reaches not.
            entry.followed = fs::file_type::not_found;
            ReportHidden(path);
        } else {
            entry.followed = TypeOfMode(status.st_mode);
        }
    } else if (errno == ENOENT || errno == ENOTDIR) {
        entry.followed = fs::file_type::not_found;  // a dangling link
    } else if (errno == EOVERFLOW) {
        entry.followed = fs::file_type::unknown;
    } else {
        // Any other refusal (a loop of links, no permission) is not remembered: the host is
        // asked again through the view, which reports it as it always has.
        return fs::file_type::none;
    }
    return entry.followed;
}

std::optional<bool> PackingSource::Leads(const VFSPath& path, fs::file_type type) {
    const Found found = Find(path);
    if (!found) return std::nullopt;
    const fs::file_type followed = FollowedType(found);
    if (followed == fs::file_type::none) return std::nullopt;
    return followed == type;
}

bool PackingSource::IsHidden(dev_t device, ino_t inode) const {
    return std::find(hidden.begin(), hidden.end(), NodeIdentity{device, inode}) != hidden.end();
}

void PackingSource::ReportHidden(const std::string& hostPath) {
    if (reported) return;
    reported = true;
    if (onFirstHidden) onFirstHidden(hostPath);
}

void PackingSource::ForgetListings() { listings.clear(); }

VFSPathEnumerator PackingSource::EnumeratePaths(VFSPath directory) {
    VFSPath inParent = view.ToParent(directory);
    VFSPath inView = view.FromParent(inParent);
    const fs::path hostPath = LocalFilesystem::CheckedHostPath(host.VFSPathToSystem(std::move(inParent)), "directory_iterator");
    std::unique_ptr<DIR, DirectoryCloser> handle(opendir(hostPath.c_str()));
    if (!handle) {
        const int error = errno;
        // The standard listing reports the refusal in its own words, as the host view does.
        fs::directory_iterator{hostPath};
        throw fs::filesystem_error("directory_iterator", hostPath, std::error_code(error, std::generic_category()));
    }

    // Only the directories that contain this one stay remembered: the walk has left the others.
    while (!listings.empty()) {
        const auto& outer = listings.back()->directory;
        if (outer.size() < inView.parts.size() && std::equal(outer.begin(), outer.end(), inView.parts.begin())) break;
        listings.pop_back();
    }

    auto listing = std::make_shared<Listing>();
    listing->directory = std::move(inView.parts);
    listing->hostDirectory = hostPath.native();
    const bool watchInodes = !hidden.empty();
    for (;;) {
        errno = 0;
        const dirent* found = readdir(handle.get());
        if (found == nullptr) {
            if (errno != 0) throw fs::filesystem_error("directory_iterator", hostPath, std::error_code(errno, std::generic_category()));
            break;
        }
        const char* name = found->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        Entry entry = EntryOfListedType(found->d_type);
        // The listing tells each entry's inode for free; only a match is confirmed with a status
        // query, which also tells the device.
        if (watchInodes && std::any_of(hidden.begin(), hidden.end(), [&](const NodeIdentity& node) { return node.inode == found->d_ino; })) {
            struct stat status {};
            if (fstatat(dirfd(handle.get()), name, &status, AT_SYMLINK_NOFOLLOW) == 0 && IsHidden(status.st_dev, status.st_ino)) {
                entry.hidden = true;
            }
        }
        listing->names.append(name);
        if (listing->names.size() > std::numeric_limits<uint32_t>::max()) {
            throw fs::filesystem_error("directory_iterator", hostPath, std::make_error_code(std::errc::value_too_large));
        }
        listing->ends.push_back(static_cast<uint32_t>(listing->names.size()));
        listing->entries.push_back(entry);
    }
    handle.reset();

    listing->sorted.resize(listing->Count());
    std::iota(listing->sorted.begin(), listing->sorted.end(), 0u);
    const Listing& read = *listing;
    std::sort(listing->sorted.begin(), listing->sorted.end(), [&](uint32_t a, uint32_t b) { return read.Name(a) < read.Name(b); });
    for (const uint32_t entry : listing->sorted) {
        if (listing->entries[entry].hidden) ReportHidden(listing->HostPath(entry));
    }
    listings.push_back(listing);

    // The enumerator's path is rewritten in place for each entry, so its parts keep their
    // storage from one entry to the next.
    auto moveNext = [listing, next = size_t{0}](VFSPath& out) mutable {
        const Listing& all = *listing;
        while (next < all.Count() && all.entries[all.sorted[next]].hidden) ++next;
        if (next == all.Count()) return false;
        const uint32_t entry = all.sorted[next++];
        out.relative = false;
        out.parts.resize(all.directory.size() + 1);
        for (size_t i = 0; i < all.directory.size(); ++i) out.parts[i] = all.directory[i];
        out.parts.back().assign(all.Name(entry));
        return true;
    };
    return VFSPathEnumerator(std::move(moveNext), []() noexcept {});
}

bool PackingSource::RegularFileExists(VFSPath path) {
    if (const auto known = Leads(path, fs::file_type::regular)) return *known;
    return view.RegularFileExists(std::move(path));
}

bool PackingSource::DirectoryExists(VFSPath path) {
    if (const auto known = Leads(path, fs::file_type::directory)) return *known;
    return view.DirectoryExists(std::move(path));
}

bool PackingSource::CharacterDeviceExists(VFSPath path) {
    if (const auto known = Leads(path, fs::file_type::character)) return *known;
    return view.CharacterDeviceExists(std::move(path));
}

bool PackingSource::BlockDeviceExists(VFSPath path) {
    if (const auto known = Leads(path, fs::file_type::block)) return *known;
    return view.BlockDeviceExists(std::move(path));
}

bool PackingSource::SocketFileExists(VFSPath path) {
    if (const auto known = Leads(path, fs::file_type::socket)) return *known;
    return view.SocketFileExists(std::move(path));
}

bool PackingSource::FIFOFileExists(VFSPath path) {
    if (const auto known = Leads(path, fs::file_type::fifo)) return *known;
    return view.FIFOFileExists(std::move(path));
}

bool PackingSource::SymlinkExists(VFSPath path) {
    if (const Found found = Find(path)) {
        const Entry& entry = found.Get();
        if (entry.hidden) return false;
        if (entry.listed != fs::file_type::unknown) return entry.listed == fs::file_type::symlink;
    }
    return view.SymlinkExists(std::move(path));
}

// The composed tests run on this view's own tests for a listed entry, and whole on the host
// view otherwise: either way no more host calls than before.
bool PackingSource::FileExists(VFSPath path) {
    if (Find(path)) return VFS::FileExists(std::move(path));
    return view.FileExists(std::move(path));
}

bool PackingSource::SpecialFileExists(VFSPath path) {
    if (Find(path)) return VFS::SpecialFileExists(std::move(path));
    return view.SpecialFileExists(std::move(path));
}

std::unique_ptr<Orvane::Framework::Streams::Stream> PackingSource::OpenFile(VFSPath path, const std::string& mode) {
    // Any mode but reading may create or empty a file.
    if (mode.empty() || mode[0] != 'r' || mode.find('+') != std::string::npos) ForgetListings();
    return view.OpenFile(std::move(path), mode);
}

// Changes made through the view make remembered listings stale.

void PackingSource::CreateDirectory(VFSPath path) {
    ForgetListings();
    view.CreateDirectory(std::move(path));
}

void PackingSource::DeleteDirectory(VFSPath path) {
    ForgetListings();
    view.DeleteDirectory(std::move(path));
}

void PackingSource::CreateSymlink(VFSPath target, VFSPath link) {
    ForgetListings();
    view.CreateSymlink(std::move(target), std::move(link));
}

void PackingSource::CreateHardlink(VFSPath existing, VFSPath newPath) {
    ForgetListings();
    view.CreateHardlink(std::move(existing), std::move(newPath));
}

void PackingSource::DeleteFile(VFSPath path) {
    ForgetListings();
    view.DeleteFile(std::move(path));
}

void PackingSource::DeleteDirectoryRecurse(VFSPath path) {
    ForgetListings();
    view.DeleteDirectoryRecurse(std::move(path));
}

void PackingSource::MoveFile(VFSPath source, VFSPath destination) {
    ForgetListings();
    view.MoveFile(std::move(source), std::move(destination));
}

void PackingSource::MoveDirectory(VFSPath source, VFSPath destination) {
    ForgetListings();
    view.MoveDirectory(std::move(source), std::move(destination));
}

VFSPath PackingSource::ReadLink(VFSPath path) { return view.ReadLink(std::move(path)); }

std::string PackingSource::VFSPathToSystem(VFSPath path) { return view.VFSPathToSystem(std::move(path)); }

VFSPath PackingSource::SystemToVFSPath(const std::string& text) { return view.SystemToVFSPath(text); }

void PackingSource::GetDate(VFSPath path, Orvane::Framework::Date::DateTime& lastWrite,
                            Orvane::Framework::Date::DateTime& lastAccess) {
    view.GetDate(std::move(path), lastWrite, lastAccess);
}

void PackingSource::SetDate(VFSPath path, Orvane::Framework::Date::DateTime lastWrite,
                            Orvane::Framework::Date::DateTime lastAccess) {
    view.SetDate(std::move(path), lastWrite, lastAccess);
}

} // namespace Tool
