#pragma once

// Bytes a tool must keep but not in memory: resources read from a pipe, whose tree comes only
// after them, wait in an unnamed temporary file.

#include <cstdint>
#include <functional>
#include <memory>

#include <mivra/archive/MivraArchiveIndex.hpp>
#include <mivra/framework/streams/FileStream.hpp>

namespace Tool {

/// A temporary file without a name, in $TMPDIR or /tmp: readable, writable and seekable, gone
/// with the stream whatever happens. Throws `std::system_error` when none can be made.
std::unique_ptr<Orvane::Framework::Streams::FileStream> OpenSpoolFile();

/// A resource store for `MivraArchiveIndex` that appends each payload to `spool`: the archive
/// can then come from a pipe and its resources still be read in any order.
Orvane::MivraLang::ResourceStore SpoolingStore(Orvane::Framework::Streams::Stream& spool);

} // namespace Tool
