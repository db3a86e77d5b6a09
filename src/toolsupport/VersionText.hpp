#pragma once

#include <optional>
#include <string>

#include <mivra/archive/OVMVersion.hpp>

namespace Tool {

/// Parses a version written the way `OVMVersion::ToString` prints it: "1.2.3.4-beta".
/// Major, minor and patch are 0..255, the build 0..16383, the stage one of dev, alpha, beta,
/// prod. Anything else (signs, blanks, missing parts, out-of-range numbers) gives nothing.
std::optional<Orvane::MivraLang::OVMVersion> ParseVersion(const std::string& text);

} // namespace Tool
