// Paths from arbitrary bytes: parsing, collapsing and the rooted view's translation.
// Invariants: a collapsed path holds no "." or ".." part; the view never yields a parent path
// or host path outside its root.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <mivra/framework/filesystem/LocalFilesystem.hpp>
#include <mivra/framework/filesystem/SubdirFilesystem.hpp>

using namespace Orvane::Framework::Filesystem;

namespace {

void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

std::vector<std::string> SplitAt(const std::string& text, char separator) {
    std::vector<std::string> parts(1);
    for (const char c : text) {
        if (c == separator) {
            parts.emplace_back();
        } else {
            parts.back().push_back(c);
        }
    }
    return parts;
}

void CheckCollapsed(const VFSPath& original) {
    const VFSPath collapsed = original.CollapseRelativeParents();
    Require(collapsed.relative == original.relative, "collapsing keeps the flag");
    for (const auto& part : collapsed.parts) Require(part != "." && part != "..", "collapsed path has no dot parts");
}

void CheckParsed(const std::string& text) {
    const VFSPath path(text);
    for (const auto& part : path.parts) {
        Require(!part.empty(), "parsing makes no empty part");
        Require(part.find('/') == std::string::npos, "parsing makes no part holding a slash");
    }
    // Text and path are inverse, except a relative path whose first part ends in ':'.
    const bool driveLike = !path.parts.empty() && path.parts.front().back() == ':';
    if (!(path.relative && driveLike)) Require(VFSPath(path.ToString()) == path, "rendering parses back");
}

void CheckView(const VFSPath& path) {
    static LocalFilesystem host;
    static SubdirFilesystem view(&host, VFSPath("/fuzz/root"), false);
    const VFSPath parent = view.ToParent(path);
    Require(!parent.relative, "the parent path is absolute");
    Require(parent.parts.size() >= 2 && parent.parts[0] == "fuzz" && parent.parts[1] == "root", "the parent path starts at the root");
    for (size_t i = 2; i < parent.parts.size(); ++i) {
        const auto& part = parent.parts[i];
        // Empty parts (only the list constructor makes them) render as "//": harmless.
        Require(part != "." && part != "..", "nothing after the root climbs");
        Require(part.find('/') == std::string::npos, "no part after the root holds a slash");
    }
    const std::string system = view.VFSPathToSystem(path);
    Require(system.rfind("/fuzz/root", 0) == 0, "the host path starts at the root");
    Require(system.size() == 10 || system[10] == '/', "the host path stays below the root");
    for (const auto& segment : SplitAt(system, '/')) Require(segment != "..", "the host path has no .. segment");
    Require(view.FromParent(parent).parts.size() == parent.parts.size() - 2, "translation back drops the root");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 0) {
        CheckParsed(text);
        CheckCollapsed(VFSPath(text));
        CheckView(VFSPath(text));
    } else {
        // Parts as the list constructor takes them: empty ones and slashes included.
        const VFSPath listed(SplitAt(text, '\x01'));
        CheckCollapsed(listed);
        CheckView(listed);
    }
    return 0;
}
