#pragma once

// A read-only filesystem over the entries of a streamed archive: names in memory, bytes in
// one temporary file. The archive writer packs it as it packs a directory.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <mivra/framework/filesystem/VFS.hpp>
#include <mivra/framework/streams/FileStream.hpp>

namespace Tool {

class SpooledTree : public Orvane::Framework::Filesystem::VFS {
public:
    /// What became of an entry given to `Place`, decided as `tar -x` decides it.
    enum class Placement {
        Placed,
        /// A part of its path is a file: tar cannot make a directory there.
        BelowFile,
        /// A file onto a directory that holds entries: tar keeps the directory.
        OntoDirectory,
    };

    /// `spool` receives the files' bytes (see `Spool`) and is owned from here.
    explicit SpooledTree(std::unique_ptr<Orvane::Framework::Streams::FileStream> spool);
    ~SpooledTree() override;

    /// Where file bytes go before `Place` names them: append at the end.
    Orvane::Framework::Streams::Stream& Spool();
    /// The spool's length, which is where the next file's bytes start.
    int64_t SpoolEnd();

    /// Puts a directory (`directory` true) or a file whose bytes are `length` bytes of the spool
    /// from `offset` at the path of `parts` (no "", ".", ".." or "/" in them), creating missing
    /// parents. A later file replaces an earlier one, a directory replaces a file, a file
    /// replaces an empty directory: as unpacking the entries in order with `tar -x` leaves
    /// them. The root (no parts) is always a directory.
    Placement Place(const std::vector<std::string>& parts, bool directory, int64_t offset = 0, uint32_t length = 0);

    // The read-only part of a filesystem. Listings are in byte order of names, so that the
    // packed tree does not depend on the order of the input.
    std::unique_ptr<Orvane::Framework::Streams::Stream> OpenFile(Orvane::Framework::Filesystem::VFSPath path,
                                                                 const std::string& mode) override;
    bool RegularFileExists(Orvane::Framework::Filesystem::VFSPath path) override;
    bool DirectoryExists(Orvane::Framework::Filesystem::VFSPath path) override;
    /// False: the input's files are data, so an ignore file among them configures nothing.
    bool FileExists(Orvane::Framework::Filesystem::VFSPath path) override;
    Orvane::Framework::Filesystem::VFSPathEnumerator EnumeratePaths(Orvane::Framework::Filesystem::VFSPath directory) override;
    /// The path's own text; no host path stands behind these entries.
    std::string VFSPathToSystem(Orvane::Framework::Filesystem::VFSPath path) override;
    Orvane::Framework::Filesystem::VFSPath SystemToVFSPath(const std::string& text) override;

    // Changing operations are refused with `std::logic_error`: nothing writes to an input.
    void CreateDirectory(Orvane::Framework::Filesystem::VFSPath path) override;
    void DeleteDirectory(Orvane::Framework::Filesystem::VFSPath path) override;
    void DeleteFile(Orvane::Framework::Filesystem::VFSPath path) override;
    void MoveFile(Orvane::Framework::Filesystem::VFSPath source, Orvane::Framework::Filesystem::VFSPath destination) override;

    struct Node {
        bool directory = true;
        int64_t offset = 0;
        uint32_t length = 0;
        /// std::string orders by unsigned bytes: byte order of names.
        std::map<std::string, std::unique_ptr<Node>, std::less<>> children;
    };

    /// Reads `length` bytes of the spool from `offset` on, for `OpenFile`'s streams.
    size_t ReadSpool(int64_t offset, uint8_t* buffer, size_t count);

private:
    const Node* Find(const Orvane::Framework::Filesystem::VFSPath& path) const;

    std::unique_ptr<Orvane::Framework::Streams::FileStream> spool;
    /// Where the spool's handle stands, -1 when unknown: reads that follow each other need no
    /// seek, and a seek costs a system call.
    int64_t spoolCursor = -1;
    Node root;
};

} // namespace Tool
