#pragma once

#include <cstdint>
#include <string>

#include <mivra/archive/OVMImageReader.hpp>
#include <mivra/framework/filesystem/VFSPath.hpp>

namespace Orvane::MivraLang {

/// Receives the entries of an archived tree in file order: each directory before its
/// children, children in stored order.
class OVMTreeVisitor {
public:
    virtual ~OVMTreeVisitor() = default;
    /// A directory entry at `path` (the root entry's path is "/").
    virtual void Directory(const Framework::Filesystem::VFSPath& path) = 0;
    /// A file entry at `path` whose content is resource `resource`.
    virtual void File(const Framework::Filesystem::VFSPath& path, uint32_t resource) = 0;
};

/// Reads one ARCV payload of `sectionSize` bytes from `reader`'s stream and reports its
/// entries to `visitor`.
///
/// An entry is a kind byte, then for a directory (kind 1) a child count and that many
/// (name index, entry) pairs, for a file (kind 0) a resource index; any other kind is one byte
/// with no body. A child's path is its parent's path joined with its name.
///
/// Reading stops quietly where the section's bytes run out, ending every pending level, and
/// never reads past the end of the root entry. Data that ends where a field or a kind byte must
/// be is the end-of-file `VMException`; a tree nested deeper than `MaxTreeDepth` levels is a
/// `VMException` too. The walk keeps an explicit stack, never the process stack.
void ReadArchiveTree(OVMImageReader& reader, uint32_t sectionSize, OVMTreeVisitor& visitor);

} // namespace Orvane::MivraLang
