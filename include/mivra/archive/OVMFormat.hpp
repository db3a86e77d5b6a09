#pragma once

// The facts of the OMivraVM archive format that more than one reader or writer relies on.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include <mivra/archive/OVMVersion.hpp>

namespace Orvane::MivraLang {

/// The first eight bytes of every image.
inline constexpr std::string_view ImageMagic = "OMIVRAVM";

/// The directory directly under the target where an extraction keeps resources until the tree
/// moves them into place. Nothing an archive names may stay there: it goes when the run ends.
inline constexpr std::string_view ScratchDirectoryName = "__resdir_tmp";

/// The file at the root of a source tree naming what the writer leaves out.
inline constexpr std::string_view IgnoreFileName = ".mivraarchiveignore";

/// The deepest archived tree the reader unpacks (and the writer packs). Every level costs each
/// entry below it a longer host path, so an unbounded depth makes unpacking quadratic; real
/// trees stay far below this, and a host path of at most 4096 bytes cannot name a directory
/// even twice as deep.
constexpr size_t MaxTreeDepth = 1024;

/// ((name, image version), information text) of an archive.
using ArchiveSummary = std::pair<std::pair<std::string, OVMVersion>, std::string>;

/// The labels of the lines the tools print for an archive's summary, in order: the name, the
/// version as `OVMVersion::ToString` renders it, and the information text on the lines after
/// the last label.
inline constexpr std::string_view NameLabel = "Mivm Name: ";
inline constexpr std::string_view VersionLabel = "Mivm Version: ";
inline constexpr std::string_view InfoLabel = "Mivm Info: ";

} // namespace Orvane::MivraLang
