#include <mivra/archive/LandingPath.hpp>

namespace Orvane::MivraLang {

std::string LandingPath(const Framework::Filesystem::VFSPath& path) {
    // Joined by hand: `VFSPath::ToString` renders a first part ending in ":" as a drive, which
    // the target's host path never treats it as.
    std::string text;
    bool first = true;
    for (const std::string& part : path.CollapseRelativeParents().parts) {
        if (!first) text += '/';
        text += part;
        first = false;
    }
    return text;
}

} // namespace Orvane::MivraLang
