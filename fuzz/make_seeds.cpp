// Writes the seed corpora of the fuzz targets: fuzz_make_seeds <fuzz/corpus>.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/ArchiveBuilder.hpp"

namespace fs = std::filesystem;
using namespace MivraTest;

namespace {

void Write(const fs::path& path, const std::string& bytes) {
    // Parent folders are made first, so the corpus subfolders need not exist beforehand.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

/// A fuzz input: a mode byte, then the text.
std::string Seed(char mode, const std::string& text) { return std::string(1, mode) + text; }

// Raw archive bytes go through the string overload unchanged.
void Write(const fs::path& path, const Bytes& bytes) { Write(path, std::string(bytes.begin(), bytes.end())); }

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <corpus-dir>\n", argv[0]);
        return 1;
    }
    const fs::path corpus = argv[1];

    // Archives: one of each shape the reader handles.
    Write(corpus / "extract" / "sample.mivm", SampleImage());
    Write(corpus / "extract" / "empty-image.mivm", Image({}));
    // The names include "..", a climbing "../../x", an absolute "/abs" and one with an embedded
    // NUL; the length-4 string constructor keeps the byte after the NUL.
    Write(corpus / "extract" / "traversal.mivm",
          Image({StringsSection({"..", "../../x", "/abs", std::string("..\0x", 4)}), ResourceSection(std::string("r")),
                 ResourceSection(std::string("s")),
                 TreeSection(DirectoryEntry({{0, DirectoryEntry({{1, FileEntry(0)}})}, {2, FileEntry(1)}, {3, FileEntry(0)}}))}));
    Write(corpus / "extract" / "short-tree.mivm",
          Image({StringsSection({"a", "b"}), ResourceSection(std::string("x")),
                 Section{"ARCV", DirectoryEntry({{0, FileEntry(0)}, {1, DirectoryEntry({})}}), 9}, NameSection(1)}));
    // The same three fields are written 40 times before a single file entry, built by hand with
    // ByteWriter instead of DirectoryEntry; the result is reused for the index corpus.
    ByteWriter deep;
    for (int i = 0; i < 40; ++i) deep.U8(1).U32(1).U32(0);
    deep.Raw(FileEntry(0));
    Write(corpus / "extract" / "deep.mivm", Image({StringsSection({"d"}), ResourceSection(std::string("deep")), TreeSection(deep.Get())}));

    // Indexes: the clashes the landing rules decide, each as the extraction decides it.
    Write(corpus / "index" / "sample.mivm", SampleImage());
    // Mixes names that may land on one another: "x" and "./x", the scratch folder name
    // "__resdir_tmp" and a name below it, a name holding a slash, "..", "C:" and "/a".
    Write(corpus / "index" / "clashes.mivm",
          Image({StringsSection({"x", "./x", "__resdir_tmp", "__resdir_tmp/1", "a/b", "..", "C:", "/a"}),
                 ResourceSection(std::string("r0")), ResourceSection(std::string("r1")), ResourceSection(std::string("r2")),
                 TreeSection(DirectoryEntry({{0, FileEntry(0)}, {1, FileEntry(1)}, {3, FileEntry(2)}, {5, DirectoryEntry({{6, DirectoryEntry({{7, FileEntry(1)}})}})},
                                             {2, DirectoryEntry({{0, DirectoryEntry({})}})}}))}));
    // "f" is packed as a file while "f/g" is packed as a directory.
    Write(corpus / "index" / "file-below-file.mivm",
          Image({StringsSection({"f", "f/g"}), ResourceSection(std::string("r")),
                 TreeSection(DirectoryEntry({{0, FileEntry(0)}, {1, DirectoryEntry({})}}))}));
    // The resource section follows the tree section instead of preceding it.
    Write(corpus / "index" / "resources-after-tree.mivm",
          Image({StringsSection({"a", "b"}), TreeSection(DirectoryEntry({{0, FileEntry(0)}})), ResourceSection(std::string("late"))}));
    Write(corpus / "index" / "deep.mivm", Image({StringsSection({"d"}), ResourceSection(std::string("deep")), TreeSection(deep.Get())}));

    // Paths: the first byte picks parsing (even) or the list constructor split at 0x01 (odd).
    const std::vector<std::string> paths = {
        Seed(0, "/a/b/../c"), Seed(0, "../../etc/passwd"), Seed(0, "C:/x/./y"),
        Seed(0, "//a//b/"),   Seed(1, "..\x01" "a/../../b\x01" "c"), Seed(1, "/\x01" "..\x01" "x"),
    };
    // The path literals are split after each \x01, since a hex escape would otherwise absorb
    // following hex digits such as a or c.
    for (size_t i = 0; i < paths.size(); ++i) Write(corpus / "path" / ("seed" + std::to_string(i)), paths[i]);

    // HTTP texts: the first byte picks URI (0), HTTP date (1) or query string (2).
    const std::vector<std::string> http = {
        Seed(0, "http://user@example.com:8080/a/../b?x=1#f"), Seed(0, "//host/p"), Seed(0, "https://h:99999/"),
        Seed(1, "Sun, 06 Nov 1994 08:49:37 GMT"), Seed(1, "Thu, 29 Feb 2024 23:59:59 GMT"),
        Seed(2, "a=1&a=2&b=&c+d=%20e%zz"),
    };
    // These include an out-of-range port, a leap-day date, repeated and empty keys, a plus sign
    // and an invalid percent escape.
    for (size_t i = 0; i < http.size(); ++i) Write(corpus / "http" / ("seed" + std::to_string(i)), http[i]);
    return 0;
}
