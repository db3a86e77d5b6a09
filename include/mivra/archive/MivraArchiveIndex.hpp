#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <mivra/archive/OVMFormat.hpp>
#include <mivra/archive/OVMImageReader.hpp>
#include <mivra/archive/OVMStringTable.hpp>
#include <mivra/archive/ResourceLocation.hpp>
#include <mivra/framework/streams/Stream.hpp>

namespace Orvane::MivraLang {

/// A node of the index: 0 is the root; ids are dense, 0 .. NodeCount()-1, and stable for the
/// life of the index (a mount uses them as inode numbers, offset by one).
using NodeId = uint32_t;
inline constexpr NodeId NoNode = UINT32_MAX;

/// What an extraction leaves below its target, learnt without unpacking anything: a tree of
/// name nodes (parent, name as an index into the image's string table, kind, resource).
///
/// Memory follows the number of nodes and the string table's bytes; no path is stored. A path
/// is rendered from the parent links only when someone asks for it.
class ArchiveIndex {
public:
    static constexpr NodeId Root = 0;

    ArchiveIndex();
    ArchiveIndex(ArchiveIndex&&) noexcept;
    ArchiveIndex& operator=(ArchiveIndex&&) noexcept;
    ~ArchiveIndex();

    const ArchiveSummary& Summary() const;
    /// Every resource in section order, claimed or not.
    const std::vector<ResourceLocation>& Resources() const;

    size_t NodeCount() const;
    bool IsDirectory(NodeId node) const;
    NodeId Parent(NodeId node) const;             // the root's parent is the root
    std::string_view Name(NodeId node) const;     // "" for the root
    /// A file's bytes: Resources()[its resource]. Only for files.
    const ResourceLocation& Content(NodeId file) const;

    /// Children in the order the extraction first creates them; NoNode ends the list.
    NodeId FirstChild(NodeId directory) const;
    NodeId NextSibling(NodeId node) const;
    /// The child of `directory` called `name` (one part, no "/"), or NoNode. O(1) expected.
    NodeId Child(NodeId directory, std::string_view name) const;
    /// The node at a path as `LandingPath` renders it ("d/b"; "" is the root), or NoNode.
    NodeId Find(std::string_view path) const;
    /// The path as `LandingPath` renders it, built on demand from the parent links.
    std::string Path(NodeId node) const;

    /// The node after `node` in tree order (a directory before its children, children in
    /// creation order), or NoNode after the last; `Next(Root)` is the first node below the
    /// root. Walks without a stack, so a tree of any depth costs nothing but its nodes.
    NodeId Next(NodeId node) const;

    /// Calls `visit` for every node below the root, in tree order, with its path as `Path`
    /// renders it. The one path grows and shrinks as the walk goes: the cost is the bytes of
    /// the paths handed out, however deep the tree.
    void ForEachPath(const std::function<void(NodeId node, std::string_view path)>& visit) const;

    struct Data;

private:
    friend class IndexBuilder;
    friend ArchiveIndex MivraArchiveIndex(Framework::Streams::Stream* stream, const std::function<ResourceLocation(OVMImageReader&, uint32_t)>& store);

    std::unique_ptr<Data> data;
};

/// Takes the payload of one RESO section of `size` bytes from `reader`'s stream and tells where
/// those bytes can be read again. A payload the end of the archive cuts short is taken as far
/// as it goes, and the location's size says how far: the index then fails as the extraction
/// does, at the next section header or, when none follows, with the bytes that were missing.
using ResourceStore = std::function<ResourceLocation(OVMImageReader& reader, uint32_t size)>;

/// Reads the archive on `stream` as `MivraArchiveExtract` would and works out the tree it would
/// leave, writing nothing anywhere, in one pass over the archive. Each resource's payload goes
/// to `store`; a null `store` records the payload's offset in `stream` and seeks past it (on a
/// stream that cannot seek, the offset is meaningless and the bytes are read through).
///
/// The extraction's own rules decide the tree: "." and ".." resolved below the root; a
/// directory entry creates its missing parents; a later file entry on a file's path replaces
/// it; what lands inside the scratch directory goes with it. Where the extraction would fail for
/// a reason inside the archive (a malformed image; a file entry on the root, on a directory or
/// the scratch directory, without a directory to land in, or naming a resource that does not
/// exist or was moved already; a directory on a file; a name holding a zero byte) this throws
/// what the extraction throws there, with the same message. Failures of a host are not
/// predicted.
ArchiveIndex MivraArchiveIndex(Framework::Streams::Stream* stream, const ResourceStore& store = nullptr);

} // namespace Orvane::MivraLang
