#include "framework/filesystem/LocalFilesystem.hpp"

#include <sys/stat.h>
#include <utime.h>

#include <memory>
#include <system_error>

#include "framework/streams/FileStream.hpp"

namespace Orvane::Framework::Filesystem {

namespace fs = std::filesystem;

// Constant-initialised, so other static objects may use it during their own initialisation.
constinit LocalFilesystem LocalFS;

fs::path LocalFilesystem::CheckedHostPath(const std::string& text, const char* operation) {
    if (text.find('\0') != std::string::npos) {
        throw fs::filesystem_error(operation, fs::path(text), std::make_error_code(std::errc::invalid_argument));
    }
    return fs::path(text);
}

fs::path LocalFilesystem::HostPath(const VFSPath& path, const char* operation) {
    return CheckedHostPath(VFSPathToSystem(path), operation);
}

std::unique_ptr<Streams::Stream> LocalFilesystem::OpenFile(VFSPath path, const std::string& mode) {
    return std::make_unique<Streams::FileStream>(HostPath(path, "open"), mode);
}

void LocalFilesystem::CreateDirectory(VFSPath path) { fs::create_directories(HostPath(path, "create_directories")); }

void LocalFilesystem::DeleteDirectory(VFSPath path) { fs::remove(HostPath(path, "remove")); }

bool LocalFilesystem::RegularFileExists(VFSPath path) { return fs::is_regular_file(fs::status(HostPath(path, "status"))); }

bool LocalFilesystem::SymlinkExists(VFSPath path) {
    return fs::is_symlink(fs::symlink_status(HostPath(path, "symlink_status")));
}

bool LocalFilesystem::CharacterDeviceExists(VFSPath path) {
    return fs::is_character_file(fs::status(HostPath(path, "status")));
}

bool LocalFilesystem::BlockDeviceExists(VFSPath path) { return fs::is_block_file(fs::status(HostPath(path, "status"))); }

bool LocalFilesystem::SocketFileExists(VFSPath path) { return fs::is_socket(fs::status(HostPath(path, "status"))); }

bool LocalFilesystem::FIFOFileExists(VFSPath path) { return fs::is_fifo(fs::status(HostPath(path, "status"))); }

void LocalFilesystem::CreateSymlink(VFSPath target, VFSPath link) {
    fs::path targetText = HostPath(target, "create_symlink");
    fs::path linkText = HostPath(link, "create_symlink");
    if (fs::is_directory(fs::status(targetText))) fs::create_directory_symlink(targetText, linkText);
    else fs::create_symlink(targetText, linkText);
}

void LocalFilesystem::CreateHardlink(VFSPath existing, VFSPath newPath) {
    fs::path existingText = HostPath(existing, "create_hard_link");
    fs::create_hard_link(existingText, HostPath(newPath, "create_hard_link"));
}

bool LocalFilesystem::DirectoryExists(VFSPath path) { return fs::is_directory(fs::status(HostPath(path, "status"))); }

void LocalFilesystem::DeleteFile(VFSPath path) { fs::remove(HostPath(path, "remove")); }

VFSPathEnumerator LocalFilesystem::EnumeratePaths(VFSPath directory) {
    // Shared between the two callables: the move-next one walks it, the destroy one closes it.
    auto listing = std::make_shared<fs::directory_iterator>(HostPath(directory, "directory_iterator"));
    auto moveNext = [listing, directory](VFSPath& out) {
        if (*listing == fs::directory_iterator()) return false;
        out = VFSPath(directory, (*listing)->path().filename().string());
        ++*listing;
        return true;
    };
    auto destroy = [listing]() noexcept { *listing = fs::directory_iterator(); };
    return VFSPathEnumerator(moveNext, destroy);
}

void LocalFilesystem::MoveFile(VFSPath source, VFSPath destination) {
    fs::path sourceText = HostPath(source, "rename");
    fs::rename(sourceText, HostPath(destination, "rename"));
}

void LocalFilesystem::MoveDirectory(VFSPath source, VFSPath destination) {
    fs::path sourceText = HostPath(source, "rename");
    fs::rename(sourceText, HostPath(destination, "rename"));
}

VFSPath LocalFilesystem::ReadLink(VFSPath path) {
    return SystemToVFSPath(fs::read_symlink(HostPath(path, "read_symlink")).string());
}

std::string LocalFilesystem::VFSPathToSystem(VFSPath path) { return path.ToString(); }

VFSPath LocalFilesystem::SystemToVFSPath(const std::string& text) { return VFSPath(text); }

void LocalFilesystem::GetDate(VFSPath path, Date::DateTime& lastWrite, Date::DateTime& lastAccess) {
    struct stat status {};
    if (::stat(HostPath(path, "stat").c_str(), &status) != 0) return;
    lastAccess = Date::DateTime(static_cast<int64_t>(status.st_atim.tv_sec));
    lastWrite = Date::DateTime(static_cast<int64_t>(status.st_mtim.tv_sec));
}

void LocalFilesystem::SetDate(VFSPath path, Date::DateTime lastWrite, Date::DateTime lastAccess) {
    fs::path host = HostPath(path, "utime");
    utimbuf times{};
    times.actime = static_cast<time_t>(lastAccess.ToEpoch());
    times.modtime = static_cast<time_t>(lastWrite.ToEpoch());
    ::utime(host.c_str(), &times);
}

} // namespace Orvane::Framework::Filesystem
