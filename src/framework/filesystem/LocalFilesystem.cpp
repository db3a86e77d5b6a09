#include "framework/filesystem/LocalFilesystem.hpp"

#include <sys/stat.h>

#include <memory>
#include <system_error>
#include <utility>

#include "framework/streams/FileStream.hpp"

namespace Orvane::Framework::Filesystem {

namespace fs = std::filesystem;

namespace {

/// Files are read and written in pieces of at most 1024 bytes; the C library's default buffer
/// (one disk block) would turn every few pieces into a system call.
#ifndef MIVRA_FILE_BUFFER
#define MIVRA_FILE_BUFFER (256 * 1024)
#endif
constexpr size_t FileBufferSize = MIVRA_FILE_BUFFER;

} // namespace

// Constant-initialised, so other static objects may use it during their own initialisation.
constinit LocalFilesystem LocalFS;

fs::path LocalFilesystem::CheckedHostPath(std::string text, const char* operation) {
    if (text.find('\0') != std::string::npos) {
        throw fs::filesystem_error(operation, fs::path(text), std::make_error_code(std::errc::invalid_argument));
    }
    return fs::path(std::move(text));
}

// Takes the path by value and hands it on: every operation owns its argument already, and
// copying its parts once more per call showed in profiles.
fs::path LocalFilesystem::HostPath(VFSPath path, const char* operation) {
    return CheckedHostPath(VFSPathToSystem(std::move(path)), operation);
}

std::unique_ptr<Streams::Stream> LocalFilesystem::OpenFile(VFSPath path, const std::string& mode) {
    auto stream = std::make_unique<Streams::FileStream>(HostPath(std::move(path), "open"), mode);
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

void LocalFilesystem::DeleteDirectory(VFSPath path) { fs::remove(HostPath(std::move(path), "remove")); }

bool LocalFilesystem::RegularFileExists(VFSPath path) {
    return fs::is_regular_file(fs::status(HostPath(std::move(path), "status")));
}

bool LocalFilesystem::SymlinkExists(VFSPath path) {
    return fs::is_symlink(fs::symlink_status(HostPath(std::move(path), "symlink_status")));
}

bool LocalFilesystem::CharacterDeviceExists(VFSPath path) {
    return fs::is_character_file(fs::status(HostPath(std::move(path), "status")));
}

bool LocalFilesystem::BlockDeviceExists(VFSPath path) {
    return fs::is_block_file(fs::status(HostPath(std::move(path), "status")));
}

bool LocalFilesystem::SocketFileExists(VFSPath path) { return fs::is_socket(fs::status(HostPath(std::move(path), "status"))); }

bool LocalFilesystem::FIFOFileExists(VFSPath path) { return fs::is_fifo(fs::status(HostPath(std::move(path), "status"))); }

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
    return fs::is_directory(fs::status(HostPath(std::move(path), "status")));
}

void LocalFilesystem::DeleteFile(VFSPath path) { fs::remove(HostPath(std::move(path), "remove")); }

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
    fs::path sourceText = HostPath(std::move(source), "rename");
    fs::rename(sourceText, HostPath(std::move(destination), "rename"));
}

void LocalFilesystem::MoveDirectory(VFSPath source, VFSPath destination) {
    fs::path sourceText = HostPath(std::move(source), "rename");
    fs::rename(sourceText, HostPath(std::move(destination), "rename"));
}

VFSPath LocalFilesystem::ReadLink(VFSPath path) {
    return SystemToVFSPath(fs::read_symlink(HostPath(std::move(path), "read_symlink")).string());
}

std::string LocalFilesystem::VFSPathToSystem(VFSPath path) { return path.ToString(); }

VFSPath LocalFilesystem::SystemToVFSPath(const std::string& text) { return VFSPath(text); }

} // namespace Orvane::Framework::Filesystem
