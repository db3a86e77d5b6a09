#pragma once

// Mounts for the tests that go through the kernel's FUSE: whether they can run here, whether a
// folder is mounted, and a guard that leaves nothing mounted, also when a test fails.

#include <filesystem>
#include <string>

namespace MivraTest {

/// Empty when FUSE mounts can be made here; otherwise why not (for `GTEST_SKIP`).
std::string FuseUnavailableReason();

/// True while `mountpoint` (an absolute, canonical path) is a mount point in /proc/mounts.
bool IsMountPoint(const std::filesystem::path& mountpoint);

/// Unmounts `mountpoint` when it goes, with `fusermount3 -u` (lazily when the mount is busy),
/// and waits until the mount is gone.
class MountGuard {
public:
    explicit MountGuard(std::filesystem::path mountpoint) : mountpoint(std::move(mountpoint)) {}
    ~MountGuard();
    MountGuard(const MountGuard&) = delete;
    MountGuard& operator=(const MountGuard&) = delete;

    /// Unmounts now; true when the mount is gone.
    bool Unmount();

private:
    std::filesystem::path mountpoint;
};

} // namespace MivraTest
