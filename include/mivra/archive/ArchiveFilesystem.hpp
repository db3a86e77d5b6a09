#pragma once

#include <memory>
#include <string>

#include <mivra/archive/MivraArchiveIndex.hpp>
#include <mivra/archive/OVMFormat.hpp>
#include <mivra/framework/filesystem/VFS.hpp>
#include <mivra/framework/streams/Stream.hpp>

namespace Orvane::MivraLang {

/// The tree an extraction of an archive would leave, read in place: a read-only `VFS` whose
/// root "/" is the extraction's target. Nothing is unpacked; a file opened here is a window
/// onto its bytes inside the archive.
///
/// Construction reads the archive's index (`MivraArchiveIndex`), so an archive that extraction
/// would refuse is refused here with the same `VMException`, and the tree holds exactly the
/// directories and files extraction leaves. Paths are resolved as extraction names its
/// entries (`LandingPath`): "." and ".." collapse without climbing above the root, and a
/// relative path counts from the root.
///
/// `OpenFile` takes read modes only ("r", "rb"); the stream it gives reads, seeks and knows its
/// length, and stays usable as long as this filesystem does. The streams share the archive's
/// stream (each seeks it before it reads), so one filesystem and its streams belong to one
/// thread at a time. Everything that would change the tree (creating, deleting, moving,
/// opening for writing, setting dates) throws `std::system_error` with
/// `std::errc::read_only_file_system`; a missing file or directory asked for by `OpenFile` or
/// `EnumeratePaths` throws `std::system_error` with `no_such_file_or_directory` (or
/// `not_a_directory` / `is_a_directory` for the wrong kind). Listings come in the order the
/// extraction creates the entries.
///
/// \code
///   ArchiveFilesystem archive(std::make_unique<FileStream>("demo.mivm", "rb"));
///   for (VFSPath& entry : archive.EnumeratePaths(VFSPath("/d"))) std::puts(entry.ToString().c_str());
///   if (archive.RegularFileExists(VFSPath("/d/b"))) {
///     auto file = archive.OpenFile(VFSPath("/d/b"), "rb");
///     file->CopyTo(&out, 64 * 1024);
///   }
/// \endcode
class ArchiveFilesystem : public Framework::Filesystem::VFS {
public:
    /// Reads the index from `archive`, which must be able to seek (an archive read from a
    /// pipe cannot be read again in place: `std::invalid_argument`).
    explicit ArchiveFilesystem(std::unique_ptr<Framework::Streams::Stream> archive);
    ~ArchiveFilesystem() override;

    /// The archive's name, version and info, as extraction reports them.
    const ArchiveSummary& Summary() const;
    /// The tree behind the listings, for readers that walk it by node.
    const ArchiveIndex& Index() const;

    std::unique_ptr<Framework::Streams::Stream> OpenFile(Framework::Filesystem::VFSPath path, const std::string& mode) override;
    bool RegularFileExists(Framework::Filesystem::VFSPath path) override;
    bool DirectoryExists(Framework::Filesystem::VFSPath path) override;
    Framework::Filesystem::VFSPathEnumerator EnumeratePaths(Framework::Filesystem::VFSPath directory) override;
    /// The path as extraction names the entry ("d/b"; "" for the root): no host path stands
    /// behind it.
    std::string VFSPathToSystem(Framework::Filesystem::VFSPath path) override;
    Framework::Filesystem::VFSPath SystemToVFSPath(const std::string& text) override;

    void CreateDirectory(Framework::Filesystem::VFSPath path) override;
    void DeleteDirectory(Framework::Filesystem::VFSPath path) override;
    void DeleteFile(Framework::Filesystem::VFSPath path) override;
    void MoveFile(Framework::Filesystem::VFSPath source, Framework::Filesystem::VFSPath destination) override;
    void CreateSymlink(Framework::Filesystem::VFSPath target, Framework::Filesystem::VFSPath link) override;
    void CreateHardlink(Framework::Filesystem::VFSPath existing, Framework::Filesystem::VFSPath newPath) override;
    void SetDate(Framework::Filesystem::VFSPath path, Framework::Date::DateTime lastWrite,
                 Framework::Date::DateTime lastAccess) override;

private:
    struct State;
    std::unique_ptr<State> state;
};

} // namespace Orvane::MivraLang
