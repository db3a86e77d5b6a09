#include <mivra/framework/filesystem/PackingSource.hpp>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>

#include <mivra/framework/containers/PackedStrings.hpp>
#include <mivra/framework/filesystem/LocalFilesystem.hpp>
#include <mivra/framework/streams/FileStream.hpp>

namespace Orvane::Framework::Filesystem {

namespace fs = std::filesystem;

/// `NotAsked` stands for a kind not known yet: a link's target or a kind the listing did not tell.
enum class PackingSource::Kind : uint8_t { NotAsked, Missing, Regular, Directory, Symlink, Character, Block, Fifo, Socket, Other };

namespace {

using Kind = PackingSource::Kind;

Kind KindOfMode(mode_t mode) {
    if (S_ISREG(mode)) return Kind::Regular;
    if (S_ISDIR(mode)) return Kind::Directory;
    if (S_ISLNK(mode)) return Kind::Symlink;
    if (S_ISCHR(mode)) return Kind::Character;
    if (S_ISBLK(mode)) return Kind::Block;
    if (S_ISFIFO(mode)) return Kind::Fifo;
    if (S_ISSOCK(mode)) return Kind::Socket;
    return Kind::Other;
}

/// The kind the listing tells; `NotAsked` when the filesystem does not tell.
Kind KindOfListedType(unsigned char type) {
    switch (type) {
    case DT_REG: return Kind::Regular;
    case DT_DIR: return Kind::Directory;
    case DT_LNK: return Kind::Symlink;
    case DT_CHR: return Kind::Character;
    case DT_BLK: return Kind::Block;
    case DT_FIFO: return Kind::Fifo;
    case DT_SOCK: return Kind::Socket;
    default: return Kind::NotAsked;
    }
}

struct DirectoryCloser {
    void operator()(DIR* directory) const { closedir(directory); }
};

/// As the host view reads files: in pieces of at most 1024 bytes through a large buffer.
constexpr size_t FileBufferSize = 256 * 1024;

} // namespace

/// The chain of directory handles from the root to the directory used last. A walk goes down
/// one level at a time and back up, so reaching the next directory costs one `openat` from
/// the handle of the nearest directory already open. When the process runs out of handles the
/// outer half of the chain is closed, and reopened level by level when the walk comes back up.
class PackingSource::Handles {
public:
    explicit Handles(std::string rootHost) : root(std::move(rootHost)) {}
    ~Handles() { Truncate(0); }
    Handles(const Handles&) = delete;
    Handles& operator=(const Handles&) = delete;

    /// The handle of the directory named by the first `count` of `parts`; -1 with errno set
    /// when it does not open. Links are followed, as host paths follow them.
    int Open(const std::vector<std::string>& parts, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            // Such a name cannot come from a listing; the host view refuses or resolves it.
            if (parts[i].empty() || parts[i] == "." || parts[i] == ".." || parts[i].find_first_of(std::string("/\0", 2)) != std::string::npos) {
                errno = EINVAL;
                return -1;
            }
        }
        size_t common = 0;
        while (common < count && common < names.size() && names[common] == parts[common]) ++common;
        Truncate(common);
        if (Reopen() < 0) return -1;
        for (size_t level = common; level < count; ++level) {
            int next = ::openat(handles[level], parts[level].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (next < 0 && (errno == EMFILE || errno == ENFILE) && CloseOuterHalf(level)) {
                next = ::openat(handles[level], parts[level].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            }
            if (next < 0) return -1;
            names.push_back(parts[level]);
            handles.push_back(next);
        }
        return handles[count];
    }

private:
    /// Keeps the chain down to `count` names.
    void Truncate(size_t count) {
        while (names.size() > count) {
            if (handles.back() >= 0) ::close(handles.back());
            handles.pop_back();
            names.pop_back();
        }
        if (count == 0 && !handles.empty()) {
            if (handles.front() >= 0) ::close(handles.front());
            handles.clear();
        }
    }

    /// Opens whatever of the chain was closed; the handle of its end, or -1.
    int Reopen() {
        if (handles.empty()) {
            const int opened = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (opened < 0) return -1;
            handles.push_back(opened);
        }
        if (handles.back() >= 0) return handles.back();
        size_t open = handles.size() - 1;
        while (handles[open] < 0) --open;  // the root's handle is never closed
        for (size_t level = open + 1; level < handles.size(); ++level) {
            handles[level] = ::openat(handles[level - 1], names[level - 1].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (handles[level] < 0) return -1;
        }
        return handles.back();
    }

    /// Closes the outer half of the handles below the root, before `level`; false when none was open.
    bool CloseOuterHalf(size_t level) {
        bool closed = false;
        for (size_t i = 1; i <= level / 2; ++i) {
            if (handles[i] >= 0) {
                ::close(handles[i]);
                handles[i] = -1;
                closed = true;
            }
        }
        return closed;
    }

    std::string root;
    std::vector<std::string> names;
    /// handles[i] is the directory named by the first i names; -1 when closed for lack of handles.
    std::vector<int> handles;
};

/// One directory as it was read. It stays in memory while the walk is inside the directory,
/// so a folder of 100,000 names costs little more than the names' bytes: each entry is one
/// packed record, and the byte order of the names is one list of record numbers.
struct PackingSource::Listing {
    /// The directory as a view path, `.` and `..` resolved.
    std::vector<std::string> directory;
    std::string hostDirectory;
    /// Record numbers in byte order of the names (bytes compared as unsigned values).
    std::vector<uint32_t> sorted;
    /// The place in `sorted` of the entry found last.
    size_t lastFound = 0;

    // A record: the listed kind; the kind once links are followed (`NotAsked` until a status
    // query told it, for a link or an untold kind); 1 when the entry is hidden, else 0; the name.
    static constexpr size_t HeaderSize = 3;

    std::string_view Name(uint32_t record) const { return records[record].substr(HeaderSize); }
    Kind Listed(uint32_t record) const { return static_cast<Kind>(records[record][0]); }
    Kind Followed(uint32_t record) const { return static_cast<Kind>(records[record][1]); }
    void SetFollowed(uint32_t record, Kind kind) { records.Data(record)[1] = static_cast<char>(kind); }
    bool Hidden(uint32_t record) const { return records[record][2] != 0; }
    std::string HostPath(uint32_t record) const {
        std::string path = hostDirectory;
        if (path.empty() || path.back() != '/') path += '/';
        path += Name(record);
        return path;
    }

    /// Appends a record; false when the listing would exceed what record numbers can address.
    bool Add(Kind listed, bool hidden, std::string_view name) {
        if (records.Size() >= std::numeric_limits<uint32_t>::max()) return false;
        const char header[HeaderSize] = {static_cast<char>(listed),
                                         static_cast<char>(listed == Kind::Symlink ? Kind::NotAsked : listed),
                                         static_cast<char>(hidden ? 1 : 0)};
        if (!records.Append(header, HeaderSize)) return false;
        if (!records.Append(name.data(), name.size())) return false;
        records.EndEntry();
        return true;
    }

    /// Fills `sorted` with every record, in byte order of the names.
    void Sort() {
        sorted.resize(records.Size());
        std::iota(sorted.begin(), sorted.end(), uint32_t{0});
        std::sort(sorted.begin(), sorted.end(), [this](uint32_t a, uint32_t b) { return Name(a) < Name(b); });
    }

private:
    Containers::PackedStrings<uint32_t> records;
};

struct PackingSource::Found {
    Listing* listing = nullptr;
    uint32_t record = 0;
    explicit operator bool() const { return listing != nullptr; }
};

PackingSource::PackingSource(const std::string& root, std::vector<UniqueID> hiddenNodes,
                             std::function<void(const std::string&)> onHidden)
    : ProxyFilesystem(std::make_unique<SubdirFilesystem>(&LocalFS, LocalFS.SystemToVFSPath(root), false)),
      view(static_cast<SubdirFilesystem&>(Underlying())), hidden(std::move(hiddenNodes)), onFirstHidden(std::move(onHidden)),
      handles(std::make_unique<Handles>(LocalFS.VFSPathToSystem(view.ToParent(VFSPath("/"))))) {}

PackingSource::~PackingSource() = default;

PackingSource::Found PackingSource::Find(const VFSPath& path) {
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
        // Entries are asked about in the order they were listed: the entry last found, or the
        // one after it, is almost always the one asked for.
        for (size_t place = listing.lastFound; place < listing.sorted.size() && place <= listing.lastFound + 1; ++place) {
            if (listing.Name(listing.sorted[place]) == name) {
                listing.lastFound = place;
                return {&listing, listing.sorted[place]};
            }
        }
        const auto position = std::lower_bound(listing.sorted.begin(), listing.sorted.end(), name,
                                               [&](uint32_t record, std::string_view wanted) { return listing.Name(record) < wanted; });
        if (position == listing.sorted.end() || listing.Name(*position) != name) return {};
        listing.lastFound = static_cast<size_t>(position - listing.sorted.begin());
        return {&listing, *position};
    }
    return {};
}

std::optional<bool> PackingSource::Leads(const VFSPath& path, Kind wanted) {
    const Found found = Find(path);
    if (!found) return std::nullopt;
    Listing& listing = *found.listing;
    if (listing.Hidden(found.record)) return false;
    Kind followed = listing.Followed(found.record);
    if (followed == Kind::NotAsked) {
        const std::string hostPath = listing.HostPath(found.record);
        struct stat status {};
        const int directory = handles->Open(listing.directory, listing.directory.size());
        const std::string name(listing.Name(found.record));
        if ((directory >= 0 ? ::fstatat(directory, name.c_str(), &status, 0) : ::stat(hostPath.c_str(), &status)) == 0) {
            if (IsHidden(status.st_dev, status.st_ino)) {
                // A link that leads to the tool's own output: the link may stay, what it reaches not.
                followed = Kind::Missing;
                ReportHidden(hostPath);
            } else {
                followed = KindOfMode(status.st_mode);
            }
        } else if (errno == ENOENT || errno == ENOTDIR) {
            followed = Kind::Missing;  // a dangling link
        } else if (errno == EOVERFLOW) {
            followed = Kind::Other;
        } else {
            // Any other refusal (a loop of links, no permission) is not remembered: the host is
            // asked again through the view, which reports it as it always has.
            return std::nullopt;
        }
        listing.SetFollowed(found.record, followed);
    }
    return followed == wanted;
}

bool PackingSource::IsHidden(uint64_t device, uint64_t inode) const {
    return std::find(hidden.begin(), hidden.end(), UniqueID{device, inode, {}}) != hidden.end();
}

void PackingSource::ReportHidden(const std::string& hostPath) {
    if (reported) return;
    reported = true;
    if (onFirstHidden) onFirstHidden(hostPath);
}

void PackingSource::BeforeChange() { listings.clear(); }

VFSPathEnumerator PackingSource::EnumeratePaths(VFSPath directory) {
    VFSPath inParent = view.ToParent(directory);
    VFSPath inView = view.FromParent(inParent);
    const fs::path hostPath = LocalFilesystem::CheckedHostPath(LocalFS.VFSPathToSystem(std::move(inParent)), "directory_iterator");
    std::unique_ptr<DIR, DirectoryCloser> handle;
    // Listed through a handle of its own: the chain's handle stays for the calls that follow.
    const int directoryHandle = handles->Open(inView.parts, inView.parts.size());
    const int listed = directoryHandle < 0 ? -1 : ::openat(directoryHandle, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed >= 0) {
        handle.reset(::fdopendir(listed));
        if (!handle) ::close(listed);
    }
    // The host path, when the handles do not reach: its refusal is the one reported.
    if (!handle) handle.reset(opendir(hostPath.c_str()));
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
        const std::string_view name(found->d_name);
        if (name == "." || name == "..") continue;
        bool hiddenEntry = false;
        // The listing tells each entry's inode for free; only a match is confirmed with a status
        // query, which also tells the device.
        if (watchInodes && std::any_of(hidden.begin(), hidden.end(), [&](const UniqueID& node) { return node.inode == found->d_ino; })) {
            struct stat status {};
            hiddenEntry = fstatat(dirfd(handle.get()), found->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && IsHidden(status.st_dev, status.st_ino);
        }
        if (!listing->Add(KindOfListedType(found->d_type), hiddenEntry, name)) {
            throw fs::filesystem_error("directory_iterator", hostPath, std::make_error_code(std::errc::value_too_large));
        }
    }
    handle.reset();

    listing->Sort();
    const Listing& read = *listing;
    for (const uint32_t record : listing->sorted) {
        if (read.Hidden(record)) ReportHidden(read.HostPath(record));
    }
    listings.push_back(listing);

    // The enumerator's path is rewritten in place for each entry, so its parts keep their
    // storage from one entry to the next.
    auto moveNext = [listing, next = size_t{0}](VFSPath& out) mutable {
        const Listing& all = *listing;
        while (next < all.sorted.size() && all.Hidden(all.sorted[next])) ++next;
        if (next == all.sorted.size()) return false;
        const uint32_t record = all.sorted[next++];
        out.relative = false;
        out.parts.resize(all.directory.size() + 1);
        for (size_t i = 0; i < all.directory.size(); ++i) out.parts[i] = all.directory[i];
        out.parts.back().assign(all.Name(record));
        return true;
    };
    return VFSPathEnumerator(std::move(moveNext), []() noexcept {});
}

bool PackingSource::Is(VFSPath path, Kind wanted, bool (VFS::*ask)(VFSPath)) {
    if (const auto known = Leads(path, wanted)) return *known;
    return (view.*ask)(std::move(path));
}

bool PackingSource::RegularFileExists(VFSPath path) { return Is(std::move(path), Kind::Regular, &VFS::RegularFileExists); }
bool PackingSource::DirectoryExists(VFSPath path) { return Is(std::move(path), Kind::Directory, &VFS::DirectoryExists); }
bool PackingSource::CharacterDeviceExists(VFSPath path) { return Is(std::move(path), Kind::Character, &VFS::CharacterDeviceExists); }
bool PackingSource::BlockDeviceExists(VFSPath path) { return Is(std::move(path), Kind::Block, &VFS::BlockDeviceExists); }
bool PackingSource::SocketFileExists(VFSPath path) { return Is(std::move(path), Kind::Socket, &VFS::SocketFileExists); }
bool PackingSource::FIFOFileExists(VFSPath path) { return Is(std::move(path), Kind::Fifo, &VFS::FIFOFileExists); }

bool PackingSource::SymlinkExists(VFSPath path) {
    if (const Found found = Find(path)) {
        if (found.listing->Hidden(found.record)) return false;
        const Kind listed = found.listing->Listed(found.record);
        if (listed != Kind::NotAsked) return listed == Kind::Symlink;
    }
    return view.SymlinkExists(std::move(path));
}

// The composed tests run on this view's own tests for a listed entry, which the listing mostly
// answers, and whole on the host view otherwise, where one host call answers them.
bool PackingSource::FileExists(VFSPath path) {
    if (Find(path)) return VFS::FileExists(std::move(path));
    return view.FileExists(std::move(path));
}

bool PackingSource::SpecialFileExists(VFSPath path) {
    if (Find(path)) return VFS::SpecialFileExists(std::move(path));
    return view.SpecialFileExists(std::move(path));
}

std::unique_ptr<Streams::Stream> PackingSource::OpenFile(VFSPath path, const std::string& mode) {
    if (mode != "rb" && mode != "r") return ProxyFilesystem::OpenFile(std::move(path), mode);
    const VFSPath inView = view.FromParent(view.ToParent(path));
    if (inView.parts.empty()) return ProxyFilesystem::OpenFile(std::move(path), mode);
    const int directory = handles->Open(inView.parts, inView.parts.size() - 1);
    const std::string& name = inView.parts.back();
    if (directory < 0 || name.find('\0') != std::string::npos) return ProxyFilesystem::OpenFile(std::move(path), mode);
    // The file was a regular one when the walk saw it; it may have been swapped since. Opened
    // without waiting (a FIFO would wait for a writer for ever) and without becoming the
    // controlling terminal, then checked: a FIFO, device or folder in its place is refused.
    const int file = ::openat(directory, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file < 0) {
        // As the host view answers: a stream that cannot read, and why, for the writer to report.
        const int error = errno;
        return std::make_unique<Streams::FileStream>(nullptr, true, mode, true, error);
    }
    struct stat status {};
    if (::fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(file);
        throw std::runtime_error(view.VFSPathToSystem(std::move(path)) + ": no longer a regular file");
    }
    // Reads then wait as usual. Of the flags F_SETFL changes, only O_NONBLOCK was set here.
    ::fcntl(file, F_SETFL, 0);
    FILE* handle = ::fdopen(file, "rb");
    if (handle == nullptr) {
        const int error = errno;
        ::close(file);
        return std::make_unique<Streams::FileStream>(nullptr, true, mode, true, error);
    }
    auto stream = std::make_unique<Streams::FileStream>(handle, true, mode, true, 0);
    stream->SetMode(mode);
    stream->SetBufferSize(FileBufferSize);
    return stream;
}

std::optional<UniqueID> PackingSource::GetUniqueID(VFSPath path) {
    const VFSPath inView = view.FromParent(view.ToParent(path));
    struct stat status {};
    bool known = false;
    if (inView.parts.empty()) {
        const int root = handles->Open(inView.parts, 0);
        known = root >= 0 && ::fstat(root, &status) == 0;
    } else {
        const int directory = handles->Open(inView.parts, inView.parts.size() - 1);
        const std::string& name = inView.parts.back();
        known = directory >= 0 && name.find('\0') == std::string::npos && ::fstatat(directory, name.c_str(), &status, 0) == 0;
    }
    if (!known) return ProxyFilesystem::GetUniqueID(std::move(path));
    return UniqueID{static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino), {}};
}

} // namespace Orvane::Framework::Filesystem
