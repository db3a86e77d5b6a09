#pragma once

// What `mivraarchivemount` was asked to do, from its command line.

#include <string>
#include <vector>

namespace Tool {

struct MountArguments {
    enum class Request { Mount, Help, Version, Usage };
    Request request = Request::Usage;
    bool foreground = false;
    /// Every `-o` value, in order, for FUSE.
    std::vector<std::string> options;
    std::string archive;
    std::string mountpoint;
};

/// Reads `[-f] [-o OPTIONS]... <archive.mivm> <mountpoint>`, flags anywhere, "-oOPTIONS"
/// joined or apart, "--" ending the flags; `--help` and `--version` alone. Anything else
/// (an unknown flag, "-o" without a value, not exactly two operands) is `Request::Usage`.
MountArguments ParseMountArguments(const std::vector<std::string>& args);

} // namespace Tool
