#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <mivra/archive/MivraArchiveExtract.hpp>
#include <mivra/framework/filesystem/VFSPath.hpp>
#include <mivra/framework/streams/Stream.hpp>

namespace Orvane::MivraLang {

/// One entry of an archived tree, in tree order.
struct ArchiveEntry {
    /// Where the entry lands below the target, without a leading "/" ("d/b"); "" is the root.
    std::string path;
    bool directory = false;
    /// A file's size in bytes, as its resource section declares it.
    uint32_t size = 0;
};

struct ArchiveListing {
    ArchiveSummary summary;
    std::vector<ArchiveEntry> entries;
};

/// Reads the archive on `stream` as `MivraArchiveExtract` would and lists what it would unpack,
/// writing nothing anywhere. Resources are skipped, not read. Paths are those the extraction
/// would create: "." and ".." resolved, never above the root.
///
/// Throws what the extraction would throw for a malformed archive, and `VMException` for a
/// file entry whose resource does not exist or was claimed already (where the extraction's
/// move would fail).
ArchiveListing MivraArchiveList(Framework::Streams::Stream* stream);

} // namespace Orvane::MivraLang
