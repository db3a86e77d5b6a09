/*
 * Helpers for tests that mount through FUSE: a check that the device and the fusermount3 helper
 * are present, a scan of /proc/mounts for a mount point, and MountGuard, which unmounts with
 * fusermount3 and then polls /proc/mounts until the entry is gone. IsMountPoint compares against
 * the path escaped the way /proc/mounts writes it, so mount points with spaces still match.
 */
#include "support/FuseMount.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/RunProcess.hpp"

namespace MivraTest {

namespace {

/// /proc/mounts writes a space, tab, newline and backslash in a path as an octal escape.
std::string MountsEscaped(const std::string& path) {
    std::string escaped;
    for (const char c : path) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\\') {
            char octal[5];
            // Example: a space, octal 40, becomes \040; the buffer of 5 holds the backslash, three
            // digits and the terminator.
            std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned char>(c));
            escaped += octal;
        } else {
            escaped += c;
        }
    }
    return escaped;
}

} // namespace

std::string FuseUnavailableReason() {
    const int device = open("/dev/fuse", O_RDWR | O_CLOEXEC);
    // Opening the device is only a probe; it is closed at once.
    if (device < 0) return "FUSE is not available here: /dev/fuse cannot be opened";
    close(device);
    // std::system runs the check through the shell; a nonzero result means the helper is not found
    // on the PATH.
    if (std::system("command -v fusermount3 > /dev/null 2>&1") != 0) return "fusermount3 is not installed";
    return "";
}

bool IsMountPoint(const std::filesystem::path& mountpoint) {
    std::ifstream mounts("/proc/mounts");
    const std::string wanted = MountsEscaped(mountpoint.string());
    std::string line;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string source, target;
        // The second field of each line is the mount target; the first match ends the scan.
        fields >> source >> target;
        if (target == wanted) return true;
    }
    return false;
}

bool MountGuard::Unmount() {
    if (!IsMountPoint(mountpoint)) return true;
    // The mount point travels as the shell's $0, so no character of it is interpreted.
    if (RunProcess("/bin/sh", {"-c", "fusermount3 -u \"$0\"", mountpoint.string()}, "/").status != 0) {
        // When the plain unmount fails, the lazy one detaches the mount even while files on it are
        // open.
        RunProcess("/bin/sh", {"-c", "fusermount3 -u -z \"$0\"", mountpoint.string()}, "/");
    }
    // Waits at most 200 × 25 ms, five seconds, for the entry to leave /proc/mounts.
    for (int i = 0; i < 200 && IsMountPoint(mountpoint); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    return !IsMountPoint(mountpoint);
}

// The result is dropped: a destructor has no way to report it.
MountGuard::~MountGuard() { Unmount(); }

} // namespace MivraTest
