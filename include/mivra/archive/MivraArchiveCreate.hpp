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
/// Sections come in this order: STRS, NAME, INFO, CHKS, one RESO per file, ARCV. Nothing is
/// written before the whole source has been walked and every file measured, so a source that
/// cannot be packed leaves the output untouched. Throws `VMException` for a file of 4 GiB or
/// more, a directory that leads back to one of its ancestors, a tree nested deeper than
/// `MaxTreeDepth`, and a file that delivers fewer bytes than it had when measured; stream and
/// filesystem errors pass through. The output is flushed, not closed.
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
