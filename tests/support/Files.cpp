#include "support/Files.hpp"

#include <fstream>

namespace MivraTest {

namespace fs = std::filesystem;

void WriteFile(const fs::path& path, const std::string& content) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

void WriteFile(const fs::path& path, const std::vector<uint8_t>& content) {
    WriteFile(path, std::string(content.begin(), content.end()));
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::map<std::string, std::string> Snapshot(const fs::path& root, const std::string& skip) {
    std::map<std::string, std::string> entries;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string relative = fs::relative(it->path(), root).string();
        if (!skip.empty() && relative == skip) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_symlink()) {
            entries[relative] = "-> " + fs::read_symlink(it->path()).string();
        } else if (it->is_directory()) {
            entries[relative] = "<dir>";
        } else {
            entries[relative] = ReadFile(it->path());
        }
    }
    return entries;
}

} // namespace MivraTest
