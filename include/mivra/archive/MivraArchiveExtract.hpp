#pragma once

#include <cstdint>
#include <string>

#include <mivra/archive/OVMFormat.hpp>
#include <mivra/framework/filesystem/VFS.hpp>
#include <mivra/framework/streams/Stream.hpp>

namespace Orvane::MivraLang {

/// Unpacks the OMivraVM archive on `stream` into `vfs`, whose root "/" is the target.
///
/// Resources (RESO sections) are streamed in pieces of at most 1024 bytes into numbered files
/// of the scratch directory "/__resdir_tmp"; the tree (ARCV) is then walked depth first,
/// creating each directory before its children and moving each file's resource into place.
/// Resources no entry claims go with the scratch directory at the end.
///
/// The reader does not examine names: confinement to the target is the filesystem's business
/// (a `SubdirFilesystem` keeps every path below its root; over an `AnchoredFilesystem`, no
/// symbolic link below the target is followed either, as the extract tool has it).
///
/// Throws `VMException` for a malformed image (including "End of file, could not read ..." for
/// data that ends where a field or an entry's kind must be, and a tree deeper than
/// `MaxTreeDepth`). A host failure on a file or directory of the target (one that cannot be
/// created, written, moved or removed) is a `FileError` naming it as `LandingPath` renders it
/// ("__resdir_tmp/0", "d/b"), with the host's error code; a resource file that cannot be
/// created is such a failure even when the resource is empty, reported before the tree moves
/// anything. `TextException` passes through. Nothing is rolled back here: the extract tool
/// removes the scratch directory after a failure itself.
///
/// \code
///   AnchoredFilesystem host("out");
///   SubdirFilesystem target(&host, VFSPath("/"), false);
///   FileStream archive("demo.mivm", "rb");
///   auto [nameAndVersion, info] = MivraArchiveExtract(&archive, &target);
/// \endcode
/// What an extraction names in its failures, before the file concerned: the same words for
/// the same refusal wherever a reader predicts one.
inline constexpr const char* CreateDirectoryAction = "cannot create the directory";
inline constexpr const char* CreateResourceAction = "cannot create";
/// "cannot move resource 3 to".
std::string MoveResourceAction(uint32_t resource);

ArchiveSummary MivraArchiveExtract(Framework::Streams::Stream* stream, Framework::Filesystem::VFS* vfs);

} // namespace Orvane::MivraLang
