#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include <mivra/archive/MivraArchiveExtract.hpp>
#include <mivra/archive/OVMImageReader.hpp>
#include <mivra/archive/ResourceLocation.hpp>
#include <mivra/framework/streams/Stream.hpp>

namespace Orvane::MivraLang {

/// One node of the tree an extraction leaves below its target.
struct IndexedEntry {
    /// As `LandingPath` renders it: "d/b", never "" (the root is not an entry).
    std::string path;
    bool directory = false;
    /// A file's resource: the last one moved to this path.
    uint32_t resource = 0;
};

/// What `MivraArchiveIndex` learnt from an archive, without unpacking anything.
class ArchiveIndex {
public:
    ArchiveSummary summary{{"", OVMVersion(0, 0, 0, 0, OVMVersionStage::Dev)}, ""};
    /// Exactly the directories and files `MivraArchiveExtract` leaves, each once, in the order
    /// the extraction first creates them (a directory before what lands inside it).
    std::vector<IndexedEntry> entries;
    /// Every resource in section order, whether an entry claims it or not.
    std::vector<ResourceLocation> resources;

    /// The entry at `path` (rendered as in `entries`), or null.
    const IndexedEntry* Find(const std::string& path) const;

    /// Indexes `entries` for `Find`; `MivraArchiveIndex` calls it.
    void BuildLookup();

private:
    std::unordered_map<std::string, size_t> positions;
};

/// Takes the payload of one RESO section of `size` bytes from `reader`'s stream, all of it or
/// the end-of-file `VMException`, and tells where those bytes can be read again.
using ResourceStore = std::function<ResourceLocation(OVMImageReader& reader, uint32_t size)>;

/// Reads the archive on `stream` as `MivraArchiveExtract` would and works out the tree it would
/// leave, writing nothing anywhere. Each resource's payload goes to `store`; a null `store`
/// records the payload's offset in `stream` and seeks past it (on a stream that cannot seek,
/// the offset is meaningless and the bytes are read through).
///
/// The extraction's own rules decide the tree: a later file entry on the same path replaces the
/// earlier one; a directory entry creates its missing parents. Where the extraction would fail
/// (a file entry on the root or on a directory, without a directory to land in, naming a
/// resource that does not exist or was claimed already; a directory on a file; a name holding a
/// zero byte) this throws `VMException` naming the entry, as for a malformed image. What would
/// land inside the extraction's own scratch directory "__resdir_tmp" is removed with it, so it
/// is not in the index either.
ArchiveIndex MivraArchiveIndex(Framework::Streams::Stream* stream, const ResourceStore& store = nullptr);

} // namespace Orvane::MivraLang
