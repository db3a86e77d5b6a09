#pragma once

#include <string>

#include <mivra/archive/OVMVersion.hpp>
#include <mivra/framework/filesystem/VFS.hpp>
#include <mivra/framework/streams/Stream.hpp>

namespace Orvane::MivraLang {

/// Packs the tree of `vfs` (from its root "/") into an OMivraVM image written to `stream`
/// from its current position. `MivraArchiveExtract` reads the result back.
///
/// Names listed in the source's "/.mivraarchiveignore" (one per line; empty lines and lines
/// starting with "#" do not count) are left out at any depth, a directory with its subtree;
/// the ignore file itself and a "/__resdir_tmp" directly under the root never go in. Links to
/// directories are followed. `extraResourcePath`, when not empty, names one more file to store
/// as a resource whether or not the tree holds it.
///
/// Directories list their children in the order the source enumerates them; nothing is
/// sorted here, so a source whose listings are sorted gives the same bytes on every machine.
///
/// Sections come in this order: STRS, NAME, INFO, CHKS, one RESO per file, ARCV. Nothing is
/// written before the whole source has been walked, so a tree that cannot be walked (a
/// directory that leads back to one of its ancestors, a tree nested deeper than
/// `MaxTreeDepth`, an enumeration error) leaves the output untouched. Each file is opened once,
/// when its section is written, and measured then: a file of 4 GiB or more, one that cannot
/// be read, or one that delivers fewer bytes than it had when measured throws `VMException`
/// with the output cut inside that file's section (after its tag, before its size field for
/// the first two), the earlier sections already written. A caller that must not leave a
/// partial archive writes to a temporary name and renames it when the call returns. Stream and
/// filesystem errors pass through. The output is flushed after each file, not closed.
///
/// \code
///   LocalFilesystem host;
///   SubdirFilesystem source(&host, VFSPath("examples"), false);
///   FileStream out("demo.mivm", "wb");
///   MivraArchiveCreate(&source, &out, "demo", OVMVersion(1, 2, 3, 4, OVMVersionStage::Beta), "hello", "");
///   out.Close();
/// \endcode
void MivraArchiveCreate(Framework::Filesystem::VFS* vfs, Framework::Streams::Stream* stream, const std::string& name,
                        OVMVersion version, const std::string& info, const std::string& extraResourcePath);

} // namespace Orvane::MivraLang
