#pragma once

#include <string>

#include <mivra/framework/filesystem/VFSPath.hpp>

namespace Orvane::MivraLang {

/// Where an entry at `path` lands below the target, as text: "." and ".." resolved the way the
/// rooted view resolves them (never above the root), the parts joined by "/", no leading "/";
/// the root is "". Every part is taken as a plain name, so a first part "C:" stays "C:".
/// Listings print exactly this, `mivraarchivecat` finds files by it, and extraction names files
/// by it in its failures: every tool that names entries renders them with this one function.
std::string LandingPath(const Framework::Filesystem::VFSPath& path);

} // namespace Orvane::MivraLang
