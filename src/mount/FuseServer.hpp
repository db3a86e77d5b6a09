#pragma once

// Serves a `MountedArchive` through the kernel's FUSE interface (libfuse 3, low level).

#include <string>
#include <vector>

#include "mount/MountedArchive.hpp"

namespace Tool {

struct ServeOptions {
    /// The archive as the user named it: the mount's source in the mount table.
    std::string source;
    std::string mountpoint;
    /// `-o` values handed to FUSE as given (allow_other, ...), after the mount's own
    /// (ro, default_permissions, fsname, subtype).
    std::vector<std::string> fuseOptions;
    /// Serve in this process and return only once unmounted; otherwise return as soon as the
    /// mount is up, a background process serving it.
    bool foreground = false;
};

/// Mounts `archive` at `options.mountpoint` read-only and serves it until it is unmounted
/// (`fusermount3 -u`, `umount`) or the server is interrupted (SIGINT, SIGTERM, SIGHUP), then
/// leaves nothing mounted. A failure to mount throws `std::runtime_error` before anything is
/// served; in the background case, the calling process returns 0 only once the mount is up.
/// Returns the exit status of the serving process.
int ServeArchive(const MountedArchive& archive, const ServeOptions& options);

} // namespace Tool
