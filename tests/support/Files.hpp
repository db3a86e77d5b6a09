#pragma once

// Reading and writing whole files in tests, and snapshots of directory trees to compare
// before and after.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace MivraTest {

/// Writes `content` to `path`, creating missing parent directories.
void WriteFile(const std::filesystem::path& path, const std::string& content);
void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& content);
std::string ReadFile(const std::filesystem::path& path);

/// Makes a character device node at `path` (1,3 behaves as /dev/null, 1,7 as /dev/full), so
/// tests never touch the machine's own devices. False when the host refuses (not root).
bool MakeCharacterDevice(const std::filesystem::path& path, unsigned major, unsigned minor);

/// Everything below `root` as relative path -> content: "<dir>" for a directory, "-> target"
/// for a symbolic link (not followed), "<special>" for a device, FIFO or socket, the bytes for
/// a file. A top-level entry named `skip` is
/// left out with everything below it.
std::map<std::string, std::string> Snapshot(const std::filesystem::path& root, const std::string& skip = "");

} // namespace MivraTest
