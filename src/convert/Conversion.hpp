#pragma once

// The two directions of mivraarchiveconvert: a .mivm archive to a libarchive format, and a
// libarchive archive to a .mivm archive.

#include <functional>
#include <string>

#include <mivra/archive/OVMVersion.hpp>
#include <mivra/framework/streams/Stream.hpp>
#include "convert/ArchiveFormat.hpp"
#include "toolsupport/OutputDestination.hpp"

namespace Tool {

/// Writes exactly the directories and files `mivraarchiveextract` would create from the .mivm
/// archive on `input`, with the same names, in tree order: files mode 0644, directories 0755,
/// time 0, owner 0. The archive is read whole before the output is opened, so a malformed
/// one fails (`VMException`) with nothing written. `openOutput` is called once, then.
void ConvertFromMivm(Orvane::Framework::Streams::Stream& input, const ArchiveFormat& format,
                     const std::function<OutputDestination&()>& openOutput);

struct ToMivmOptions {
    std::string inputName;  ///< names the input in messages
    std::string name;
    Orvane::MivraLang::OVMVersion version{1, 0, 0, 0, Orvane::MivraLang::OVMVersionStage::Dev};
    std::string info;
    /// Leave out, with a warning each, entries a .mivm archive cannot hold instead of failing.
    bool skipUnsupported = false;
};

/// Packs the regular files and directories of the libarchive archive on `input` as
/// `mivraarchivecreate` packs a directory: names resolved as the extraction resolves them,
/// children in byte order, entries on one path ending as `tar -x` leaves them. Throws
/// `std::runtime_error` naming the entry for links, devices, FIFOs, sockets and files of
/// 4 GiB or more unless `skipUnsupported`. File bytes wait in a temporary file, so memory
/// follows the names, not the sizes. `openOutput` is called once all entries are read.
void ConvertToMivm(Orvane::Framework::Streams::Stream& input, const ToMivmOptions& options,
                   const std::function<OutputDestination&()>& openOutput);

} // namespace Tool
