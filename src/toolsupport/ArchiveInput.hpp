#pragma once

// How a tool opens the archive it reads.

#include <memory>

#include <mivra/framework/streams/FileStream.hpp>

namespace Tool {

/// Gives an archive's stream a large C-library buffer, before its first read or write:
/// archives are read and written in pieces of at most 1024 bytes.
void UseLargeBuffer(Orvane::Framework::Streams::FileStream& archive);

/// How a tool reads an archive: straight through, or in a few short pieces between seeks.
enum class ArchiveAccess { Sequential, Sparse };

/// What the line for an archive that cannot be opened holds besides the name: the host's
/// reason, or nothing (the extraction command's line is fixed).
enum class OpenFailureLine { WithReason, NameOnly };

/// Opens an archive for reading. The stream is seekable only when the handle really seeks: on
/// a pipe, sections are read through rather than seeked past. It gets a large buffer, unless
/// it is read `Sparse` and seeks: a large buffer would be refilled whole after every seek. When
/// the file cannot be opened, or is a directory (which the host opens but cannot read), prints
/// "ERROR: could not open <path>" on standard output (the path escaped), followed by ": " and
/// the host's reason unless `NameOnly`, and returns null. The stream reports read failures
/// under `path`.
std::unique_ptr<Orvane::Framework::Streams::FileStream> OpenArchive(const char* path,
                                                                    ArchiveAccess access = ArchiveAccess::Sequential,
                                                                    OpenFailureLine line = OpenFailureLine::WithReason);

} // namespace Tool
