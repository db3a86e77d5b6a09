#pragma once

#include <sys/types.h>

namespace Orvane::Framework::Filesystem {

/// A host node, told apart by device and inode whatever path spells it.
struct NodeIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const NodeIdentity&) const = default;
};

} // namespace Orvane::Framework::Filesystem
