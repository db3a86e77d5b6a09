/*
 * Test helpers over std::filesystem and the host's file calls: whole-file writes and reads, device
 * nodes, and Snapshot, which walks a tree into a sorted map so that two trees compare with one
 * equality.
 */
#include "support/Files.hpp"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fstream>

namespace MivraTest {

namespace fs = std::filesystem;

void WriteFile(const fs::path& path, const std::string& content) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    // The temporary stream truncates an existing file and is closed at the end of the statement,
    // so the bytes are on disk when WriteFile returns.
    std::ofstream(path, std::ios::binary) << content;
}

void WriteFile(const fs::path& path, const std::vector<uint8_t>& content) {
    WriteFile(path, std::string(content.begin(), content.end()));
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields an empty string, not an error.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool MakeCharacterDevice(const fs::path& path, unsigned major, unsigned minor) {
    // mknod returns 0 on success; the mode is still reduced by the process umask.
    return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(major, minor)) == 0;
}

std::map<std::string, std::string> Snapshot(const fs::path& root, const std::string& skip) {
    std::map<std::string, std::string> entries;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        // Lexically: the entry itself may be a link that leads anywhere, or nowhere.
        const std::string relative = it->path().lexically_relative(root).string();
        if (!skip.empty() && relative == skip) {
            // Keeps the iterator from descending into the skipped entry, so nothing below it is
            // listed either.
            it.disable_recursion_pending();
            continue;
        }
        // The link test comes first because is_directory and is_regular_file follow the link; the
        // iterator itself does not descend through directory links.
        if (it->is_symlink()) {
            entries[relative] = "-> " + fs::read_symlink(it->path()).string();
        } else if (it->is_directory()) {
            entries[relative] = "<dir>";
        } else if (!it->is_regular_file()) {
            entries[relative] = "<special>";  // a device or FIFO is never read: it may not end
        } else {
            entries[relative] = ReadFile(it->path());
        }
    }
    return entries;
}

} // namespace MivraTest
