#include <mivra/framework/filesystem/LocalFilesystem.hpp>

#include <sys/stat.h>
#include <utime.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>
#include <utility>

#include <mivra/framework/streams/FileStream.hpp>

namespace Orvane::Framework::Filesystem {

namespace fs = std::filesystem;

namespace {

/// Files are read and written in pieces of at most 1024 bytes; the C library's default buffer
/// (one disk block) would turn every few pieces into a system call.
constexpr size_t FileBufferSize = 256 * 1024;

void RefuseZeroByte(const std::string& text, const char* operation) {
    if (text.find('\0') != std::string::npos) {
        throw fs::filesystem_error(operation, fs::path(text), std::make_error_code(std::errc::invalid_argument));
    }
}

fs::file_type TypeOf(mode_t mode) {
    if (S_ISREG(mode)) return fs::file_type::regular;
    if (S_ISDIR(mode)) return fs::file_type::directory;
    if (S_ISLNK(mode)) return fs::file_type::symlink;
    if (S_ISCHR(mode)) return fs::file_type::character;
    if (S_ISBLK(mode)) return fs::file_type::block;
    if (S_ISFIFO(mode)) return fs::file_type::fifo;
    if (S_ISSOCK(mode)) return fs::file_type::socket;
    return fs::file_type::unknown;
}

// The hot host calls (status queries, open, rename) take the host text as it is. A
// std::filesystem::path splits its text into parts on construction, which cost more than the
// rest of each call's work; so one is built only for an error, which then reads exactly as the
// standard library's own.

/// The type `fs::status` (following links) or `fs::symlink_status` reports: a missing path, or
/// a file where a directory should be, is `not_found`; any other refusal throws the same
/// `filesystem_error`.
fs::file_type HostFileType(const std::string& text, bool followLinks) {
    struct stat status {};
    const int result = followLinks ? ::stat(text.c_str(), &status) : ::lstat(text.c_str(), &status);
    if (result == 0) return TypeOf(status.st_mode);
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) return fs::file_type::not_found;
    if (error == EOVERFLOW) return fs::file_type::unknown;
    throw fs::filesystem_error(followLinks ? "status" : "symlink_status", fs::path(text),
                               std::error_code(error, std::generic_category()));
}

/// `fs::rename`.
void HostRename(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) == 0) return;
    const int error = errno;
    throw fs::filesystem_error("cannot rename", fs::path(from), fs::path(to), std::error_code(error, std::generic_category()));
}

/// `fs::remove`, except that a path below a regular file is missing like any other: the
/// existence tests answer false for it, so deleting it does nothing either.
void HostRemove(const fs::path& host) {
    std::error_code error;
    fs::remove(host, error);
    if (!error || error == std::errc::not_a_directory) return;
    throw fs::filesystem_error("cannot remove", host, error);
}

} // namespace

// Constant-initialised, so other static objects may use it during their own initialisation.
constinit LocalFilesystem LocalFS;

fs::path LocalFilesystem::CheckedHostPath(std::string text, const char* operation) {
    RefuseZeroByte(text, operation);
    return fs::path(std::move(text));
}

// Takes the path by value and hands it on: every operation owns its argument already, and
// copying its parts once more per call showed in profiles.
std::string LocalFilesystem::HostText(VFSPath path, const char* operation) {
    std::string text = VFSPathToSystem(std::move(path));
    RefuseZeroByte(text, operation);
    return text;
}

fs::path LocalFilesystem::HostPath(VFSPath path, const char* operation) {
    return fs::path(HostText(std::move(path), operation));
}

std::unique_ptr<Streams::Stream> LocalFilesystem::OpenFile(VFSPath path, const std::string& mode) {
    const std::string text = HostText(std::move(path), "open");
    FILE* handle = std::fopen(text.c_str(), mode.c_str());
    // Kept for the stream's Close: a file that could not be created must not pass as written.
    const int openError = handle == nullptr ? (errno != 0 ? errno : EIO) : 0;
    auto stream = std::make_unique<Streams::FileStream>(handle, true, mode, true, openError);
    // The flags then follow the mode string, exactly as for a stream that opens a path itself.
    stream->SetMode(mode);
    stream->SetBufferSize(FileBufferSize);
    return stream;
}

void LocalFilesystem::CreateDirectory(VFSPath path) {
    const fs::path host = HostPath(std::move(path), "create_directories");
    // Most directories are made inside one that exists: one mkdir does it. Any refusal (the path
    // exists, a parent is missing, ...) changed nothing, and the full walk then answers exactly
    // as it always does, errors included.
    if (::mkdir(host.c_str(), 0777) == 0) return;
    fs::create_directories(host);
}

void LocalFilesystem::DeleteDirectory(VFSPath path) { HostRemove(HostPath(std::move(path), "remove")); }

bool LocalFilesystem::RegularFileExists(VFSPath path) {
    return HostFileType(HostText(std::move(path), "status"), true) == fs::file_type::regular;
}

bool LocalFilesystem::SymlinkExists(VFSPath path) {
    return HostFileType(HostText(std::move(path), "symlink_status"), false) == fs::file_type::symlink;
}

bool LocalFilesystem::CharacterDeviceExists(VFSPath path) {
    return HostFileType(HostText(std::move(path), "status"), true) == fs::file_type::character;
}

bool LocalFilesystem::BlockDeviceExists(VFSPath path) {
    return HostFileType(HostText(std::move(path), "status"), true) == fs::file_type::block;
}

bool LocalFilesystem::SocketFileExists(VFSPath path) {
    return HostFileType(HostText(std::move(path), "status"), true) == fs::file_type::socket;
}

bool LocalFilesystem::FIFOFileExists(VFSPath path) {
    return HostFileType(HostText(std::move(path), "status"), true) == fs::file_type::fifo;
}

void LocalFilesystem::CreateSymlink(VFSPath target, VFSPath link) {
    fs::path targetText = HostPath(std::move(target), "create_symlink");
    fs::path linkText = HostPath(std::move(link), "create_symlink");
    if (fs::is_directory(fs::status(targetText))) fs::create_directory_symlink(targetText, linkText);
    else fs::create_symlink(targetText, linkText);
}

void LocalFilesystem::CreateHardlink(VFSPath existing, VFSPath newPath) {
    fs::path existingText = HostPath(std::move(existing), "create_hard_link");
    fs::create_hard_link(existingText, HostPath(std::move(newPath), "create_hard_link"));
}

bool LocalFilesystem::DirectoryExists(VFSPath path) {
    return HostFileType(HostText(std::move(path), "status"), true) == fs::file_type::directory;
}

void LocalFilesystem::DeleteFile(VFSPath path) { HostRemove(HostPath(std::move(path), "remove")); }

VFSPathEnumerator LocalFilesystem::EnumeratePaths(VFSPath directory) {
    // Shared between the two callables: the move-next one walks it, the destroy one closes it.
    auto listing = std::make_shared<fs::directory_iterator>(HostPath(directory, "directory_iterator"));
    auto moveNext = [listing, directory](VFSPath& out) {
        if (*listing == fs::directory_iterator()) return false;
        // The entry's host path is the listed directory's path, a slash and the entry's name
        // (never empty, never holding a slash): the name is what follows the last slash.
        const std::string& host = (*listing)->path().native();
        out = VFSPath(directory, host.substr(host.rfind('/') + 1));
        ++*listing;
        return true;
    };
    auto destroy = [listing]() noexcept { *listing = fs::directory_iterator(); };
    return VFSPathEnumerator(moveNext, destroy);
}

void LocalFilesystem::MoveFile(VFSPath source, VFSPath destination) {
    const std::string sourceText = HostText(std::move(source), "rename");
    HostRename(sourceText, HostText(std::move(destination), "rename"));
}

void LocalFilesystem::MoveDirectory(VFSPath source, VFSPath destination) {
    const std::string sourceText = HostText(std::move(source), "rename");
    HostRename(sourceText, HostText(std::move(destination), "rename"));
}

VFSPath LocalFilesystem::ReadLink(VFSPath path) {
    return SystemToVFSPath(fs::read_symlink(HostPath(std::move(path), "read_symlink")).string());
}

std::string LocalFilesystem::VFSPathToSystem(VFSPath path) {
    if (!path.relative && path.parts.empty()) return "/";
    size_t length = 0;
    for (const auto& part : path.parts) length += part.size() + 1;
    std::string text;
    text.reserve(length);
    for (const auto& part : path.parts) {
        if (!text.empty() || !path.relative) text += '/';
        text += part;
    }
    return text;
}

VFSPath LocalFilesystem::SystemToVFSPath(const std::string& text) {
    VFSPath path(VFSPath::SplitPath(text));
    path.relative = text.empty() || text.front() != '/';
    return path;
}

void LocalFilesystem::GetDate(VFSPath path, Date::DateTime& lastWrite, Date::DateTime& lastAccess) {
    struct stat status {};
    if (::stat(HostPath(path, "stat").c_str(), &status) != 0) return;
    lastAccess = Date::DateTime(static_cast<int64_t>(status.st_atim.tv_sec));
    lastWrite = Date::DateTime(static_cast<int64_t>(status.st_mtim.tv_sec));
}

std::optional<UniqueID> LocalFilesystem::GetUniqueID(VFSPath path) {
    struct stat status {};
    if (::stat(HostText(std::move(path), "stat").c_str(), &status) != 0) return std::nullopt;
    return UniqueID{static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino), {}};
}

void LocalFilesystem::SetDate(VFSPath path, Date::DateTime lastWrite, Date::DateTime lastAccess) {
    fs::path host = HostPath(path, "utime");
    utimbuf times{};
    times.actime = static_cast<time_t>(lastAccess.ToEpoch());
    times.modtime = static_cast<time_t>(lastWrite.ToEpoch());
    ::utime(host.c_str(), &times);
}

} // namespace Orvane::Framework::Filesystem
