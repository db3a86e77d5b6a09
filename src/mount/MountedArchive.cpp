#include "mount/MountedArchive.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include <mivra/archive/MivraArchiveIndex.hpp>
#include <mivra/framework/streams/FileStream.hpp>
#include "toolsupport/ArchiveInput.hpp"
#include "toolsupport/Messages.hpp"
#include "toolsupport/ToolMain.hpp"

namespace Tool {

using Orvane::Framework::Streams::FileStream;
using Orvane::MivraLang::MivraArchiveIndex;
using Orvane::MivraLang::NodeId;

MountedArchive::MountedArchive(const std::string& path) : owner(getuid()), group(getgid()) {
    descriptor = path == "-" ? fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0) : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // A directory opens but cannot be read; it is no more an archive than a missing file.
    if (descriptor >= 0 && (fstat(descriptor, &archiveStatus) != 0 || S_ISDIR(archiveStatus.st_mode))) {
        close(descriptor);
        descriptor = -1;
    }
    if (descriptor < 0) {
        std::printf("ERROR: could not open %s\n", EscapeForTerminal(path).c_str());
        return;
    }
    // Files are served from their offsets in the archive, in any order, for as long as the
    // mount lasts: the bytes must stay there to be read again.
    if (lseek(descriptor, 0, SEEK_CUR) < 0) {
        close(descriptor);
        descriptor = -1;
        throw UsageError("cannot mount " + EscapeForTerminal(path) +
                         ": not a seekable file (a pipe?); the mount reads the archive in place, so it needs a file");
    }

    // The index reads through its own handle, whose buffer and position go with it.
    FILE* handle = fdopen(fcntl(descriptor, F_DUPFD_CLOEXEC, 0), "rb");
    if (handle == nullptr) throw std::system_error(errno, std::generic_category(), "cannot read " + EscapeForTerminal(path));
    // The index reads every section header, and the headers of small files lie a few KiB
    // apart: a large buffer and the kernel's sequential read-ahead make that one pass over the
    // file instead of a system call per header.
    posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
    {
        FileStream archive(handle, true, "rb", true);
        UseLargeBuffer(archive);
        archive.Seek(0, Orvane::Framework::Streams::SeekOrigin::Begin);
        tree = MivraArchiveIndex(&archive);
    }
    posix_fadvise(descriptor, 0, 0, POSIX_FADV_NORMAL);

    subdirectories.assign(tree.NodeCount(), 0);
    for (NodeId node = 1; node < tree.NodeCount(); ++node) {
        if (tree.IsDirectory(node)) ++subdirectories[tree.Parent(node)];
        longestName = std::max<unsigned long>(longestName, tree.Name(node).size());
    }
}

MountedArchive::~MountedArchive() {
    if (descriptor >= 0) close(descriptor);
}

struct stat MountedArchive::Attributes(NodeId node) const {
    struct stat attributes {};
    attributes.st_ino = InodeOf(node);
    attributes.st_uid = owner;
    attributes.st_gid = group;
    attributes.st_atim = archiveStatus.st_atim;
    attributes.st_mtim = archiveStatus.st_mtim;
    attributes.st_ctim = archiveStatus.st_ctim;
    attributes.st_blksize = 128 * 1024;
    if (tree.IsDirectory(node)) {
        attributes.st_mode = S_IFDIR | 0555;
        attributes.st_nlink = 2 + subdirectories[node];
        attributes.st_size = 4096;
    } else {
        attributes.st_mode = S_IFREG | 0444;
        attributes.st_nlink = 1;
        attributes.st_size = tree.Content(node).size;
    }
    attributes.st_blocks = (attributes.st_size + 511) / 512;
    return attributes;
}

struct statvfs MountedArchive::FilesystemStatus() const {
    struct statvfs status {};
    status.f_bsize = 4096;
    status.f_frsize = 4096;
    status.f_blocks = (static_cast<uint64_t>(archiveStatus.st_size) + 4095) / 4096;
    status.f_files = tree.NodeCount();
    status.f_namemax = longestName;
    return status;
}

} // namespace Tool
