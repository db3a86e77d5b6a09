#pragma once

// The archive a mount serves: its tree, the attributes every node shows, and the open file
// its bytes are read from.

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <string>
#include <vector>

#include <mivra/archive/MivraArchiveIndex.hpp>

namespace Tool {

/// An archive opened for serving in place. The tree is the one extraction leaves; the archive
/// stays open for the object's life, so a mount keeps serving it after it is removed or
/// renamed. Every member is read-only after construction, so any number of threads may use
/// one object.
class MountedArchive {
public:
    /// Opens and indexes the archive at `path` ("-" for standard input). Prints "ERROR: could
    /// not open <path>" and throws nothing when it cannot be opened (then `IsOpen` is false).
    /// Throws `UsageError` for an input that cannot be read in place (a pipe, a terminal), and
    /// the index's `VMException` for an archive extraction would refuse.
    explicit MountedArchive(const std::string& path);
    ~MountedArchive();
    MountedArchive(const MountedArchive&) = delete;
    MountedArchive& operator=(const MountedArchive&) = delete;

    bool IsOpen() const { return descriptor >= 0; }
    const Orvane::MivraLang::ArchiveIndex& Tree() const { return tree; }
    /// The descriptor the resources are read from, with `pread`.
    int Descriptor() const { return descriptor; }

    /// Inode numbers are node ids plus one: the root is 1, as FUSE wants it.
    static Orvane::MivraLang::NodeId NodeOf(uint64_t inode) { return static_cast<Orvane::MivraLang::NodeId>(inode - 1); }
    static uint64_t InodeOf(Orvane::MivraLang::NodeId node) { return uint64_t{node} + 1; }
    /// True when `inode` names a node of the tree.
    bool Holds(uint64_t inode) const { return inode >= 1 && inode - 1 < tree.NodeCount(); }

    /// What extraction leaves, as the mounting user sees it: directories r-x and files r-- for
    /// everyone, owned by the mounting user, with the archive file's times and the file's exact
    /// size.
    struct stat Attributes(Orvane::MivraLang::NodeId node) const;
    /// A full, read-only filesystem: blocks are the archive's, files its nodes.
    struct statvfs FilesystemStatus() const;

private:
    int descriptor = -1;
    struct stat archiveStatus {};
    uid_t owner = 0;
    gid_t group = 0;
    Orvane::MivraLang::ArchiveIndex tree;
    /// Per directory, how many directories it holds (its link count is two more).
    std::vector<uint32_t> subdirectories;
    unsigned long longestName = 255;
};

} // namespace Tool
