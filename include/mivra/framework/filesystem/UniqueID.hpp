#pragma once

#include <cstdint>
#include <string>

namespace Orvane::Framework::Filesystem {

/// What tells one node of a filesystem from every other node of the same filesystem, whatever
/// path or link reaches it. A filesystem backed by the host fills `device` and `inode` and
/// leaves `path` empty; one that cannot tell nodes apart beyond their names leaves both numbers
/// 0 and puts the node's path, `.` and `..` resolved, in `path`. Two identities from one
/// filesystem are equal exactly when they name the same node; identities from different
/// filesystems are not comparable.
struct UniqueID {
    uint64_t device = 0;
    uint64_t inode = 0;
    std::string path;
    bool operator==(const UniqueID&) const = default;
};

} // namespace Orvane::Framework::Filesystem
