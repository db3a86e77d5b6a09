#include "toolsupport/OutputDestination.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <mivra/framework/filesystem/FileError.hpp>
#include "toolsupport/ToolMain.hpp"
#include "toolsupport/Messages.hpp"
#include "toolsupport/ArchiveInput.hpp"

namespace Tool {

using Orvane::Framework::Filesystem::FileError;
using Orvane::Framework::Streams::FileStream;
using Orvane::Framework::Streams::Stream;
namespace fs = std::filesystem;

namespace {

/// As many links as the host itself follows before it calls a chain a loop.
constexpr int MaxLinkHops = 40;

UniqueID IdentityOf(const struct stat& status) { return {status.st_dev, status.st_ino, {}}; }

/// Syncs a directory, so that a rename inside it survives a power loss. Some filesystems
/// cannot sync a directory at all and say so with EINVAL; nothing more can be done there.
int SyncDirectory(const fs::path& directory) {
    const int fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int error = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    ::close(fd);
    return error;
}

} // namespace

OutputDestination::OutputDestination(const std::string& name) : argument(name), finalPath(name) {
    if (argument == "-") {
        OpenStandardOutput();
        return;
    }
    // A device, FIFO or socket, whatever links lead there. Asked of the host first: the links
    // under /proc/self/fd (behind /dev/stdout) name a pipe by a text that is no path.
    struct stat followed {};
    if (::stat(finalPath.c_str(), &followed) == 0 && !S_ISREG(followed.st_mode) && !S_ISDIR(followed.st_mode)) {
        OpenThrough();
        return;
    }
    // Links are followed one at a time: a link must stay a link, so the file it finally names
    // is the one written beside and renamed onto.
    for (int hops = 0;; ++hops) {
        struct stat status {};
        if (::lstat(finalPath.c_str(), &status) != 0) {
            if (errno != ENOENT) Fail("cannot write to", errno);
            break;  // a missing name, or the missing end of a dangling link
        }
        if (S_ISLNK(status.st_mode)) {
            if (hops == MaxLinkHops) Fail("cannot write to", ELOOP);
            std::error_code error;
            const fs::path target = fs::read_symlink(finalPath, error);
            if (error) Fail("cannot write to", error.value());
            // A relative target is relative to the link's own directory.
            finalPath = target.is_absolute() ? target : finalPath.parent_path() / target;
            continue;
        }
        if (S_ISDIR(status.st_mode)) Fail("cannot write to", EISDIR);
        if (!S_ISREG(status.st_mode)) {
            OpenThrough();
            return;
        }
        // Replaced only where a shell's `>` could write it, by the effective ids: the rename
        // needs no right on the file itself, so without this a read-only file, or another
        // user's file in a shared folder, would be replaced.
        if (::faccessat(AT_FDCWD, finalPath.c_str(), W_OK, AT_EACCESS) != 0) Fail("cannot write", errno);
        ownNodes.push_back(IdentityOf(status));
        break;
    }
    OpenBeside();
}

void OutputDestination::OpenStandardOutput() {
    kind = Kind::StandardOutput;
    if (::isatty(STDOUT_FILENO) == 1) {
        throw UsageError("standard output is a terminal; an archive is binary data: redirect it to a file or a pipe");
    }
    struct stat status {};
    // Redirected to a regular file, which might lie inside the tree being packed.
    if (::fstat(STDOUT_FILENO, &status) == 0 && S_ISREG(status.st_mode)) ownNodes.push_back(IdentityOf(status));
    stream = std::make_unique<FileStream>(stdout, false, "wb", false);
}

// A device or FIFO is the reader's, not ours: opened as it is, never created, truncated or
// removed. Opening a FIFO waits for its reader, as a shell redirection does.
void OutputDestination::OpenThrough() {
    kind = Kind::WrittenThrough;
    const int fd = ::open(argument.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) Fail("cannot open", errno);
    struct stat status {};
    // Replaced by a regular file since it was looked at: writing into it in place would leave
    // a half-written file behind on a failure.
    if (::fstat(fd, &status) != 0 || S_ISREG(status.st_mode) || S_ISDIR(status.st_mode)) {
        ::close(fd);
        Fail("cannot open", EAGAIN);
    }
    FILE* handle = ::fdopen(fd, "wb");
    if (handle == nullptr) {
        const int error = errno;
        ::close(fd);
        Fail("cannot open", error);
    }
    descriptor = fd;
    stream = std::make_unique<FileStream>(handle, true, "wb", false);
    UseLargeBuffer(*stream);
}

// The archive is written beside its final name and renamed into place only when complete,
// so the name never holds a half-written archive.
void OutputDestination::OpenBeside() {
    kind = Kind::Replaced;
    // Built in place: `"." + name` draws a false -Wrestrict from GCC 12 in Release builds.
    std::string hidden = finalPath.filename().string();
    hidden.insert(0, 1, '.');
    hidden += ".partial-XXXXXX";
    std::string pattern = (finalPath.parent_path() / hidden).string();
    int fd = -1;
    {
        // A signal that ends the run removes the file. It is held back until the file's name is
        // known to the handler: a name mkstemp only tried may be another's file.
        sigset_t ending, previousMask;
        sigemptyset(&ending);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&ending, signal);
        sigprocmask(SIG_BLOCK, &ending, &previousMask);
        fd = ::mkstemp(pattern.data());
        const int error = errno;
        if (fd >= 0) {
            partialName = pattern;
            try {
                removeOnSignal.emplace([](void* name) { ::unlink(static_cast<const char*>(name)); }, partialName.data());
            } catch (...) {
                ::close(fd);
                ::unlink(partialName.c_str());
                sigprocmask(SIG_SETMASK, &previousMask, nullptr);
                throw;
            }
        }
        sigprocmask(SIG_SETMASK, &previousMask, nullptr);
        if (fd < 0) Fail("cannot create a file beside", error);
    }
    partial = pattern;
    // mkstemp makes the file private. A replaced file keeps its permission bits, and its owner
    // and group where the caller may give them (root; or a group of the caller's): whoever could
    // use the file before still can. A new one gets the usual bits of the umask.
    struct stat previous {};
    mode_t mode = 0;
    if (!ownNodes.empty() && ::stat(finalPath.c_str(), &previous) == 0) {
        mode = previous.st_mode & 07777;
        struct stat fresh {};
        if (::fstat(fd, &fresh) == 0 && (fresh.st_uid != previous.st_uid || fresh.st_gid != previous.st_gid)) {
            // Owner and group apart, since an ordinary user may give the group alone.
            if (::fchown(fd, previous.st_uid, previous.st_gid) != 0) {
                [[maybe_unused]] const int groupOnly = ::fchown(fd, static_cast<uid_t>(-1), previous.st_gid);
            }
        }
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    struct stat status {};
    FILE* handle = nullptr;
    if (::fchmod(fd, mode) != 0 || ::fstat(fd, &status) != 0 || (handle = ::fdopen(fd, "wb")) == nullptr) {
        const int error = errno;
        ::close(fd);
        ::unlink(partial.c_str());
        Fail("cannot create a file beside", error);
    }
    ownNodes.push_back(IdentityOf(status));
    descriptor = fd;
    stream = std::make_unique<FileStream>(handle, true, "wb", true);
    UseLargeBuffer(*stream);
}

OutputDestination::~OutputDestination() {
    if (committed || kind != Kind::Replaced) return;
    stream.reset();
    ::unlink(partial.c_str());
}

Stream& OutputDestination::Output() { return *stream; }

void OutputDestination::Commit() {
    try {
        if (kind == Kind::Replaced) {
            // The bytes must be on the disk before the name points at them: a rename that
            // outlives a power loss must not reveal an empty or cut file.
            stream->Flush();
            if (::fsync(descriptor) != 0) throw std::system_error(errno, std::generic_category());
        }
        stream->Close();  // throws when any byte did not arrive
    } catch (const std::system_error& e) {
        Fail("cannot write", e.code().value());
    }
    if (kind != Kind::Replaced) {
        committed = true;
        return;
    }
    if (::rename(partial.c_str(), finalPath.c_str()) != 0) Fail("cannot rename a finished file onto", errno);
    committed = true;
    removeOnSignal.reset();  // the name is the destination's now
    if (const int error = SyncDirectory(finalPath.parent_path()); error != 0) Fail("cannot sync the directory of", error);
}

std::vector<UniqueID> OutputDestination::OwnNodes() const { return ownNodes; }

std::vector<fs::path> OutputDestination::OtherPartialFiles() const {
    std::vector<fs::path> found;
    if (kind != Kind::Replaced) return found;
    const std::string prefix = "." + finalPath.filename().string() + ".partial-";
    const fs::path directory = finalPath.parent_path().empty() ? fs::path(".") : finalPath.parent_path();
    std::error_code error;
    for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
        if (name == partial.filename().string()) continue;
        std::error_code kindError;
        if (!it->is_regular_file(kindError) || it->is_symlink(kindError)) continue;
        found.push_back(finalPath.parent_path() / name);
    }
    std::sort(found.begin(), found.end());
    return found;
}

void OutputDestination::Fail(const std::string& action, int error) const {
    throw FileError(action, argument == "-" ? "standard output" : argument, std::error_code(error, std::generic_category()));
}

} // namespace Tool
