#pragma once

#include <cstdint>
#include <string>

#include <mivra/archive/OVMImageReader.hpp>
#include <mivra/framework/filesystem/VFSPath.hpp>

namespace Orvane::MivraLang {

/// Receives the entries of an archived tree in file order, each directory before its children,
/// children in stored order, as steps along one current path: a name is entered, the entry at
/// the path is reported, the name is left again. Nothing is rendered or copied per entry, so a
/// walker can keep its own cheap view of the path (an index keeps node ids).
class OVMTreeWalker {
public:
    virtual ~OVMTreeWalker() = default;
    /// The next entry's name, an index into `Strings()`: the current path is joined with it.
    virtual void EnterName(uint32_t nameIndex) = 0;
    /// Undoes the latest `EnterName` that is still in force.
    virtual void LeaveName() = 0;
    /// A directory entry at the current path (the root entry's path is "/").
    virtual void Directory() = 0;
    /// A file entry at the current path whose content is resource `resource`.
    virtual void File(uint32_t resource) = 0;
};

/// Receives the entries of an archived tree in file order with each entry's whole path: each
/// directory before its children, children in stored order.
class OVMTreeVisitor {
public:
    virtual ~OVMTreeVisitor() = default;
    /// A directory entry at `path` (the root entry's path is "/").
    virtual void Directory(const Framework::Filesystem::VFSPath& path) = 0;
    /// A file entry at `path` whose content is resource `resource`.
    virtual void File(const Framework::Filesystem::VFSPath& path, uint32_t resource) = 0;
};

/// Reads one ARCV payload of `sectionSize` bytes from `reader`'s stream and reports its
/// entries to `walker`.
///
/// An entry is a kind byte, then for a directory (kind 1) a child count and that many
/// (name index, entry) pairs, for a file (kind 0) a resource index; any other kind is one byte
/// with no body, and its name is never entered. A child's path is its parent's path joined
/// with its name.
///
/// Reading stops quietly where the section's bytes run out, ending every pending level, and
/// never reads past the end of the root entry. Data that ends where a field or a kind byte must
/// be is the end-of-file `VMException`; a tree nested deeper than `MaxTreeDepth` levels is a
/// `VMException` too. The walk keeps an explicit stack, never the process stack.
void ReadArchiveTree(OVMImageReader& reader, uint32_t sectionSize, OVMTreeWalker& walker);

/// The same walk, each entry reported with its path: a child's path is its parent's path joined
/// with its name (a name holding "/" adds several parts).
void ReadArchiveTree(OVMImageReader& reader, uint32_t sectionSize, OVMTreeVisitor& visitor);

/// The two payload sections of an archive, as the section loop meets them.
class ArchivePayloadHandler {
public:
    virtual ~ArchivePayloadHandler() = default;
    /// A RESO section: the next resource, `size` bytes, to be read all from the reader's stream.
    virtual void Resource(OVMImageReader& reader, uint32_t size) = 0;
    /// An ARCV section of `size` bytes: a tree, read with `ReadArchiveTree`.
    virtual void Tree(OVMImageReader& reader, uint32_t size) = 0;
};

/// Runs the section loop of `reader` (after `ReadHeader`), handing RESO and ARCV sections to
/// `handler` and having every other section skipped. Every reader of archives dispatches
/// sections through here, so they all agree on what a section means.
void ReadArchivePayload(OVMImageReader& reader, ArchivePayloadHandler& handler);

} // namespace Orvane::MivraLang
