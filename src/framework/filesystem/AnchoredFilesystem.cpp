#include <mivra/framework/filesystem/AnchoredFilesystem.hpp>

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>
#include <utility>

#include <mivra/framework/filesystem/FileError.hpp>
#include <mivra/framework/streams/FileStream.hpp>

namespace Orvane::Framework::Filesystem {

namespace fs = std::filesystem;

namespace {

/// Directory handles kept besides the root's. A walk needs the current directory and its
/// parent; a few more keep the neighbours of a tree walked depth first.
constexpr size_t KeptHandles = 64;
/// How many levels above a directory the cache is asked for an ancestor to start from; beyond
/// that the walk starts at the root, so a path's cost stays linear in its length.
constexpr size_t AncestorsAsked = 4;
/// The longest rest of a path handed to one `openat2` call (the host's limit is 4,096 bytes with
/// its terminating zero); longer rests are walked one part per call.
constexpr size_t LongestResolvedAtOnce = 4000;
/// As for `LocalFilesystem`: files are read and written in pieces of at most 1024 bytes.
constexpr size_t FileBufferSize = 256 * 1024;

class LinkCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "mivra.filesystem.link"; }
    std::string message(int) const override { return "Is a symbolic link"; }
    std::error_condition default_error_condition(int) const noexcept override {
        return std::make_error_condition(std::errc::too_many_symbolic_link_levels);
    }
};

std::error_code HostError(int error) { return std::error_code(error, std::generic_category()); }

/// The open(2) flags of a C `fopen` mode.
int FlagsOfMode(const std::string& mode) {
    int flags = 0;
    const bool update = mode.find('+') != std::string::npos;
    switch (mode.empty() ? 'r' : mode.front()) {
    case 'w': flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; break;
    case 'a': flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
    default: flags = update ? O_RDWR : O_RDONLY; break;
    }
    if (mode.find('x') != std::string::npos) flags |= O_EXCL;
    return flags | O_NOFOLLOW | O_CLOEXEC;
}

std::unique_ptr<Streams::Stream> FailedStream(const std::string& mode, int error) {
    auto stream = std::make_unique<Streams::FileStream>(nullptr, true, mode, true, error != 0 ? error : EIO);
    stream->SetMode(mode);
    return stream;
}

bool Missing(int error) { return error == ENOENT || error == ENOTDIR; }

/// A part that names one entry as it is: not empty, not "." or "..", no "/". Tested by hand: it
/// runs for every part of every path, and parts are mostly a few bytes long.
bool PlainName(const std::string& part) {
    const size_t size = part.size();
    if (size == 0) return false;
    if (part[0] == '.' && (size == 1 || (size == 2 && part[1] == '.'))) return false;
    for (const char c : part) {
        if (c == '/') return false;
    }
    return true;
}

/// Whether the directory behind a handle has been removed (a name missing in it then says
/// nothing of what the path names now). errno is kept.
bool Removed(int directory) {
    const int error = errno;
    struct stat status {};
    const bool removed = ::fstat(directory, &status) == 0 && status.st_nlink == 0;
    errno = error;
    return removed;
}

/// Closes a handle at the end of a scope; -1 for none.
struct HandleCloser {
    int handle;
    explicit HandleCloser(int owned) : handle(owned) {}
    HandleCloser(const HandleCloser&) = delete;
    HandleCloser& operator=(const HandleCloser&) = delete;
    ~HandleCloser() {
        if (handle >= 0) ::close(handle);
    }
};

/// An open listing, closed by the enumerator's destroy callable or with its last holder.
struct Listing {
    DIR* directory = nullptr;
    explicit Listing(DIR* opened) : directory(opened) {}
    Listing(const Listing&) = delete;
    Listing& operator=(const Listing&) = delete;
    ~Listing() { Close(); }
    void Close() noexcept {
        if (directory != nullptr) ::closedir(directory);
        directory = nullptr;
    }
};

} // namespace

std::error_code SymbolicLinkNotFollowed() {
    static const LinkCategory category;
    return std::error_code(1, category);
}

std::string_view AnchoredFilesystem::Below::Name() const {
    const size_t start = ends.size() < 2 ? 0 : ends[ends.size() - 2] + 1;
    return std::string_view(text).substr(start);
}

AnchoredFilesystem::AnchoredFilesystem(fs::path root, Resolution how)
    : rootText((root.is_relative() ? fs::current_path() / root : root).native()), resolution(how) {}

AnchoredFilesystem::~AnchoredFilesystem() {
    ForgetAll();
    const int root = rootHandle.exchange(-1);
    if (root >= 0) ::close(root);
}

AnchoredFilesystem::Below AnchoredFilesystem::Parse(const VFSPath& path, const char* operation) const {
    // Most paths come plain (every part one name, as a rooted view hands them on) and are read
    // as they are; a path is copied only when it needs splitting or resolving. Every call pays
    // for this, with paths as deep as the tree.
    bool plain = true;
    for (const std::string& part : path.parts) {
        if (!PlainName(part)) {
            plain = false;
            break;
        }
    }
    VFSPath split;
    if (!plain) {
        // Parts holding "/" are split first, so that ".." inside them is resolved like any other.
        for (const std::string& part : path.parts) {
            if (part.find('/') == std::string::npos) {
                if (!part.empty()) split.parts.push_back(part);
            } else {
                for (std::string& piece : VFSPath::SplitPath(part)) split.parts.push_back(std::move(piece));
            }
        }
        split = split.CollapseRelativeParents();
    }
    const std::vector<std::string>& parts = plain ? path.parts : split.parts;
    Below below;
    size_t length = 0;
    for (const std::string& part : parts) length += part.size() + 1;
    below.text.reserve(length);
    below.ends.reserve(parts.size());
    for (const std::string& part : parts) {
        if (!below.text.empty()) below.text += '/';
        below.text += part;
        below.ends.push_back(below.text.size());
    }
    if (below.text.find('\0') != std::string::npos) ThrowHost(operation, below, EINVAL);
    return below;
}

void AnchoredFilesystem::ThrowLink(std::string_view below) const {
    throw FileError("will not follow", std::string(below), SymbolicLinkNotFollowed());
}

void AnchoredFilesystem::ThrowHost(const char* operation, const Below& path, int error) const {
    throw fs::filesystem_error(operation, fs::path(path.text.empty() ? rootText : rootText + "/" + path.text),
                               HostError(error));
}

int AnchoredFilesystem::Anchor(bool create) {
    int root = rootHandle.load(std::memory_order_relaxed);
    if (root >= 0) return root;
    // The root itself is followed wherever it leads: whoever named it chose it.
    root = ::open(rootText.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (root < 0 && errno == ENOENT && create) {
        std::error_code error;
        fs::create_directories(rootText, error);
        if (error) throw fs::filesystem_error("create_directories", fs::path(rootText), error);
        root = ::open(rootText.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    if (root < 0) {
        const int error = errno;
        if (!create && Missing(error)) return -1;
        throw fs::filesystem_error(create ? "create_directories" : "open", fs::path(rootText), HostError(error));
    }
    rootHandle.store(root, std::memory_order_release);
    return root;
}

int AnchoredFilesystem::Cached(std::string_view key) {
    const auto found = byPath.find(key);
    if (found == byPath.end()) return -1;
    recent.splice(recent.begin(), recent, found->second);
    return found->second->second;
}

void AnchoredFilesystem::Remember(std::string_view key, int handle) {
    const auto found = byPath.find(key);
    if (found != byPath.end()) {
        if (found->second->second >= 0 && found->second->second != handle) ::close(found->second->second);
        found->second->second = handle;
        recent.splice(recent.begin(), recent, found->second);
        return;
    }
    recent.emplace_front(std::string(key), handle);
    byPath.emplace(recent.front().first, recent.begin());
    if (recent.size() > KeptHandles) {
        if (recent.back().second >= 0) ::close(recent.back().second);
        byPath.erase(recent.back().first);
        recent.pop_back();
    }
}

void AnchoredFilesystem::Forget(std::string_view key) {
    for (auto entry = recent.begin(); entry != recent.end();) {
        const std::string& path = entry->first;
        const bool below = path.size() >= key.size() && path.compare(0, key.size(), key) == 0 &&
                           (path.size() == key.size() || key.empty() || path[key.size()] == '/');
        if (!below) {
            ++entry;
            continue;
        }
        if (entry->second >= 0) ::close(entry->second);
        byPath.erase(path);
        entry = recent.erase(entry);
    }
}

void AnchoredFilesystem::ForgetAll() {
    for (auto& entry : recent) {
        if (entry.second >= 0) ::close(entry.second);
    }
    byPath.clear();
    recent.clear();
}

void AnchoredFilesystem::ThrowIfLinkOnTheWay(int from, const Below& path, size_t fromDepth, size_t depth) {
    int current = from;
    for (size_t level = fromDepth + 1; level <= depth; ++level) {
        const size_t start = level == 1 ? 0 : path.ends[level - 2] + 1;
        const std::string name = path.text.substr(start, path.ends[level - 1] - start);
        struct stat status {};
        const bool link = ::fstatat(current, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode);
        const int next = link ? -1 : ::openat(current, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (current != from) ::close(current);
        if (link) ThrowLink(path.Prefix(level));
        if (next < 0) return;
        current = next;
    }
    if (current != from) ::close(current);
}

int AnchoredFilesystem::OpenBelow(int from, const Below& path, size_t fromDepth, size_t depth) {
    const size_t start = fromDepth == 0 ? 0 : path.ends[fromDepth - 1] + 1;
    const size_t length = path.ends[depth - 1] - start;
    if (resolution == Resolution::Beneath && length <= LongestResolvedAtOnce) {
        const std::string rest = path.text.substr(start, length);
        open_how how{};
        how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        const long handle = ::syscall(SYS_openat2, from, rest.c_str(), &how, sizeof how);
        if (handle >= 0) return static_cast<int>(handle);
        const int error = errno;
        if (error == ENOSYS) {
            resolution = Resolution::WalkParts;
        } else {
            // The host says only that a link lies somewhere on the way; find which one. A part
            // that is a file says ENOTDIR, which tells nothing of a link further up.
            if (error == ELOOP || error == EXDEV) ThrowIfLinkOnTheWay(from, path, fromDepth, depth);
            errno = error;
            return -1;
        }
    }
    // One part per call. O_PATH with O_NOFOLLOW would open a link itself; with O_DIRECTORY it
    // refuses one as ENOTDIR, which is then told from a file by the link's own status.
    int current = from;
    for (size_t level = fromDepth + 1; level <= depth; ++level) {
        const size_t partStart = level == 1 ? 0 : path.ends[level - 2] + 1;
        const std::string name = path.text.substr(partStart, path.ends[level - 1] - partStart);
        const int next = ::openat(current, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int error = errno;
        if (next < 0 && (error == ENOTDIR || error == ELOOP)) {
            struct stat status {};
            if (::fstatat(current, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode)) {
                if (current != from) ::close(current);
                ThrowLink(path.Prefix(level));
            }
        }
        if (current != from) ::close(current);
        if (next < 0) {
            errno = error;
            return -1;
        }
        current = next;
    }
    return current;
}

int AnchoredFilesystem::Directory(const Below& path, size_t depth, bool create) {
    const int root = Anchor(create);
    if (root < 0 || depth == 0) return root;
    size_t fromDepth = 0;
    int from = root;
    for (size_t level = depth; level > 0 && depth - level < AncestorsAsked; --level) {
        const int handle = Cached(path.Prefix(level));
        if (handle >= 0) {
            if (level == depth) return handle;
            fromDepth = level;
            from = handle;
            break;
        }
    }
    // A directory known only as made is opened now; until that succeeds it is not known, so a
    // directory removed behind this object's back is made again rather than taken as there.
    // Only the entry itself goes: handles of directories below it may be in the caller's use.
    const auto known = byPath.find(path.Prefix(depth));
    if (known != byPath.end()) {
        recent.erase(known->second);
        byPath.erase(known);
    }
    int handle = OpenBelow(from, path, fromDepth, depth);
    if (handle < 0 && create && errno == ENOENT) {
        // Made one level at a time, each level's handle from its parent's: no call resolves
        // more than one name, however deep the path.
        int current = from;
        // Whether `current` belongs to the cache (or is `from`, which the caller does not own).
        bool kept = true;
        for (size_t level = fromDepth + 1; level <= depth; ++level) {
            const size_t start = level == 1 ? 0 : path.ends[level - 2] + 1;
            const std::string name = path.text.substr(start, path.ends[level - 1] - start);
            if (::mkdirat(current, name.c_str(), 0777) != 0 && errno != EEXIST) {
                const int error = errno;
                if (!kept) ::close(current);
                ThrowHost("create_directories", path, error);
            }
            int error = 0;
            {
                // Closed however the opening ends, a link's exception included.
                const HandleCloser passed{kept ? -1 : current};
                handle = OpenBelow(current, path, level - 1, level);
                error = errno;
            }
            if (handle < 0) ThrowHost("create_directories", path, error);
            // The last levels are kept for the calls that follow; the others were only passed.
            kept = depth - level < 2;
            if (kept) Remember(path.Prefix(level), handle);
            current = handle;
        }
        return handle;
    }
    if (handle >= 0) Remember(path.Prefix(depth), handle);
    return handle;
}

template <typename Call>
int AnchoredFilesystem::WithParent(const Below& path, bool create, Call&& call) {
    const size_t depth = path.Depth() - 1;
    int parent = Directory(path, depth, create);
    if (parent < 0) return -1;
    int result = call(parent);
    if (result < 0 && errno == ENOENT && depth > 0 && Removed(parent)) {
        // The kept handle belongs to a directory removed since: look again from the root.
        ForgetAll();
        parent = Directory(path, depth, create);
        if (parent < 0) return -1;
        result = call(parent);
    }
    return result;
}

bool AnchoredFilesystem::Status(const Below& path, struct stat& status) {
    if (path.Depth() == 0) {
        const int root = Anchor(false);
        return root >= 0 && ::fstat(root, &status) == 0;
    }
    const std::string name(path.Name());
    const int result = WithParent(path, false, [&](int parent) {
        return ::fstatat(parent, name.c_str(), &status, AT_SYMLINK_NOFOLLOW);
    });
    if (result == 0) return true;
    const int error = errno;
    if (Missing(error)) return false;
    if (error == EOVERFLOW) return false;
    ThrowHost("symlink_status", path, error);
}

bool AnchoredFilesystem::HasType(VFSPath path, unsigned type, const char* operation) {
    struct stat status {};
    return Status(Parse(path, operation), status) && (status.st_mode & S_IFMT) == type;
}

std::unique_ptr<Streams::Stream> AnchoredFilesystem::OpenFile(VFSPath path, const std::string& mode) {
    const Below below = Parse(path, "open");
    if (below.Depth() == 0) return FailedStream(mode, EISDIR);
    const std::string name(below.Name());
    const int flags = FlagsOfMode(mode);
    const int handle = WithParent(below, false, [&](int parent) { return ::openat(parent, name.c_str(), flags, 0666); });
    if (handle < 0) {
        const int error = errno;
        if (error == ELOOP) {
            struct stat status {};
            if (Status(below, status) && S_ISLNK(status.st_mode)) ThrowLink(below.text);
        }
        return FailedStream(mode, error);
    }
    FILE* file = ::fdopen(handle, mode.c_str());
    if (file == nullptr) {
        const int error = errno;
        ::close(handle);
        return FailedStream(mode, error);
    }
    auto stream = std::make_unique<Streams::FileStream>(file, true, mode, true, 0);
    stream->SetMode(mode);
    stream->SetBufferSize(FileBufferSize);
    return stream;
}

void AnchoredFilesystem::CreateDirectory(VFSPath path) {
    const Below below = Parse(path, "create_directories");
    if (below.Depth() == 0) {
        Anchor(true);
        return;
    }
    // A directory this object made or met is not asked for again: an archive names each
    // directory once per entry below it, and many entries may share one.
    if (byPath.find(std::string_view(below.text)) != byPath.end()) return;
    const std::string name(below.Name());
    bool link = false;
    const int result = WithParent(below, true, [&](int parent) {
        if (::mkdirat(parent, name.c_str(), 0777) == 0) return 0;
        if (errno != EEXIST) return -1;
        struct stat status {};
        if (::fstatat(parent, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return -1;
        if (S_ISDIR(status.st_mode)) return 0;
        link = S_ISLNK(status.st_mode);
        // As the host's own walk of a path reports a file where a directory must be.
        errno = ENOTDIR;
        return -1;
    });
    if (link) ThrowLink(below.text);
    if (result != 0) ThrowHost("create_directories", below, errno);
    Remember(below.text, -1);
}

void AnchoredFilesystem::DeleteDirectory(VFSPath path) { DeleteFile(std::move(path)); }

bool AnchoredFilesystem::RegularFileExists(VFSPath path) { return HasType(std::move(path), S_IFREG, "status"); }
bool AnchoredFilesystem::SymlinkExists(VFSPath path) { return HasType(std::move(path), S_IFLNK, "symlink_status"); }
bool AnchoredFilesystem::CharacterDeviceExists(VFSPath path) { return HasType(std::move(path), S_IFCHR, "status"); }
bool AnchoredFilesystem::BlockDeviceExists(VFSPath path) { return HasType(std::move(path), S_IFBLK, "status"); }
bool AnchoredFilesystem::SocketFileExists(VFSPath path) { return HasType(std::move(path), S_IFSOCK, "status"); }
bool AnchoredFilesystem::FIFOFileExists(VFSPath path) { return HasType(std::move(path), S_IFIFO, "status"); }
bool AnchoredFilesystem::DirectoryExists(VFSPath path) { return HasType(std::move(path), S_IFDIR, "status"); }

void AnchoredFilesystem::CreateSymlink(VFSPath target, VFSPath link) {
    const Below to = Parse(target, "create_symlink");
    const Below at = Parse(link, "create_symlink");
    if (at.Depth() == 0) ThrowHost("create_symlink", at, EEXIST);
    std::string content;
    for (size_t level = 1; level < at.Depth(); ++level) content += "../";
    content += to.text;
    if (content.empty()) content.push_back('.');
    if (content.back() == '/') content.pop_back();
    const std::string name(at.Name());
    if (WithParent(at, false, [&](int parent) { return ::symlinkat(content.c_str(), parent, name.c_str()); }) != 0) {
        ThrowHost("create_symlink", at, errno);
    }
}

void AnchoredFilesystem::CreateHardlink(VFSPath existing, VFSPath newPath) {
    const Below from = Parse(existing, "create_hard_link");
    const Below to = Parse(newPath, "create_hard_link");
    if (from.Depth() == 0) ThrowHost("create_hard_link", from, EPERM);
    if (to.Depth() == 0) ThrowHost("create_hard_link", to, EEXIST);
    const std::string fromName(from.Name());
    const std::string toName(to.Name());
    const int fromParent = Directory(from, from.Depth() - 1, false);
    if (fromParent < 0) ThrowHost("create_hard_link", from, errno);
    const int result = WithParent(to, false, [&](int parent) {
        return ::linkat(fromParent, fromName.c_str(), parent, toName.c_str(), 0);
    });
    if (result != 0) ThrowHost("create_hard_link", to, errno);
}

void AnchoredFilesystem::DeleteFile(VFSPath path) {
    const Below below = Parse(path, "remove");
    if (below.Depth() == 0) ThrowHost("remove", below, EBUSY);
    const std::string name(below.Name());
    const int result = WithParent(below, false, [&](int parent) {
        if (::unlinkat(parent, name.c_str(), 0) == 0) return 0;
        if (errno != EISDIR && errno != EPERM) return -1;
        return ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
    });
    const int error = errno;
    Forget(below.text);
    if (result != 0 && !Missing(error)) ThrowHost("remove", below, error);
}

VFSPathEnumerator AnchoredFilesystem::EnumeratePaths(VFSPath directory) {
    const Below below = Parse(directory, "directory_iterator");
    const int handle = Directory(below, below.Depth(), false);
    if (handle < 0) ThrowHost("directory_iterator", below, errno);
    // The kept handle is a path handle: listing needs a handle of its own, opened for reading.
    const int readable = ::openat(handle, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (readable < 0) ThrowHost("directory_iterator", below, errno);
    DIR* opened = ::fdopendir(readable);
    if (opened == nullptr) {
        const int error = errno;
        ::close(readable);
        ThrowHost("directory_iterator", below, error);
    }
    auto listing = std::make_shared<Listing>(opened);
    auto moveNext = [listing, directory](VFSPath& out) {
        if (listing->directory == nullptr) return false;
        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(listing->directory);
            if (entry == nullptr) {
                if (errno != 0) throw fs::filesystem_error("directory_iterator", HostError(errno));
                return false;
            }
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..") continue;
            out = VFSPath(directory, std::string(name));
            return true;
        }
    };
    auto destroy = [listing]() noexcept { listing->Close(); };
    return VFSPathEnumerator(moveNext, destroy);
}

void AnchoredFilesystem::MoveFile(VFSPath source, VFSPath destination) {
    const Below from = Parse(source, "rename");
    const Below to = Parse(destination, "rename");
    if (from.Depth() == 0) ThrowHost("rename", from, EBUSY);
    const std::string fromName(from.Name());
    if (to.Depth() == 0) {
        // Onto the root itself: the host answers as it would for the root's own path (a missing
        // source, a directory in the way), through the handle of the directory that holds it.
        // It cannot succeed: the source lies below the root, which is therefore no empty directory.
        const int fromParent = Directory(from, from.Depth() - 1, false);
        if (fromParent < 0) ThrowHost("rename", from, errno);
        std::error_code error;
        const fs::path resolved = fs::canonical(rootText, error);
        if (error) throw fs::filesystem_error("rename", fs::path(rootText), error);
        const int holder = ::open(resolved.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (holder < 0) ThrowHost("rename", to, errno);
        const HandleCloser closer(holder);
        if (::renameat(fromParent, fromName.c_str(), holder, resolved.filename().c_str()) != 0) ThrowHost("rename", from, errno);
        ForgetAll();
        return;
    }
    const std::string toName(to.Name());
    int fromParent = -1;
    auto move = [&](int toParent) { return ::renameat(fromParent, fromName.c_str(), toParent, toName.c_str()); };
    fromParent = Directory(from, from.Depth() - 1, false);
    if (fromParent < 0) ThrowHost("rename", from, errno);
    int toParent = Directory(to, to.Depth() - 1, false);
    if (toParent < 0) ThrowHost("rename", to, errno);
    int result = move(toParent);
    if (result != 0 && errno == ENOENT && (Removed(fromParent) || Removed(toParent))) {
        // A kept handle belongs to a directory removed since: look again from the root.
        ForgetAll();
        fromParent = Directory(from, from.Depth() - 1, false);
        if (fromParent < 0) ThrowHost("rename", from, errno);
        toParent = Directory(to, to.Depth() - 1, false);
        if (toParent < 0) ThrowHost("rename", to, errno);
        result = move(toParent);
    }
    if (result != 0) ThrowHost("rename", from, errno);
    Forget(from.text);
    Forget(to.text);
}

void AnchoredFilesystem::MoveDirectory(VFSPath source, VFSPath destination) {
    MoveFile(std::move(source), std::move(destination));
}

VFSPath AnchoredFilesystem::ReadLink(VFSPath path) {
    const Below below = Parse(path, "read_symlink");
    if (below.Depth() == 0) ThrowHost("read_symlink", below, EINVAL);
    const std::string name(below.Name());
    std::string content(256, '\0');
    for (;;) {
        const int result = WithParent(below, false, [&](int parent) {
            return static_cast<int>(::readlinkat(parent, name.c_str(), content.data(), content.size()));
        });
        if (result < 0) ThrowHost("read_symlink", below, errno);
        if (static_cast<size_t>(result) < content.size()) {
            content.resize(static_cast<size_t>(result));
            break;
        }
        content.resize(content.size() * 2);
    }
    if (!content.empty() && content.front() == '/') return SystemToVFSPath(content);
    VFSPath directory(std::string(below.Prefix(below.Depth() - 1)));
    directory.relative = false;
    return VFSPath(directory, content).CollapseRelativeParents();
}

std::string AnchoredFilesystem::VFSPathToSystem(VFSPath path) {
    const Below below = Parse(path, "path");
    return below.text.empty() ? rootText : rootText + "/" + below.text;
}

VFSPath AnchoredFilesystem::SystemToVFSPath(const std::string& text) {
    const bool below = text.size() > rootText.size() && text.compare(0, rootText.size(), rootText) == 0 &&
                       text[rootText.size()] == '/';
    if (text == rootText) return VFSPath();
    VFSPath path(VFSPath::SplitPath(below ? text.substr(rootText.size()) : text));
    path.relative = !below && (text.empty() || text.front() != '/');
    return path;
}

void AnchoredFilesystem::GetDate(VFSPath path, Date::DateTime& lastWrite, Date::DateTime& lastAccess) {
    struct stat status {};
    if (!Status(Parse(path, "stat"), status)) return;
    lastAccess = Date::DateTime(static_cast<int64_t>(status.st_atim.tv_sec));
    lastWrite = Date::DateTime(static_cast<int64_t>(status.st_mtim.tv_sec));
}

void AnchoredFilesystem::SetDate(VFSPath path, Date::DateTime lastWrite, Date::DateTime lastAccess) {
    const Below below = Parse(path, "utime");
    timespec times[2] = {};
    times[0].tv_sec = static_cast<time_t>(lastAccess.ToEpoch());
    times[1].tv_sec = static_cast<time_t>(lastWrite.ToEpoch());
    if (below.Depth() == 0) {
        const int root = Anchor(false);
        if (root >= 0) ::utimensat(root, ".", times, 0);
        return;
    }
    const std::string name(below.Name());
    WithParent(below, false, [&](int parent) { return ::utimensat(parent, name.c_str(), times, AT_SYMLINK_NOFOLLOW); });
}

} // namespace Orvane::Framework::Filesystem
