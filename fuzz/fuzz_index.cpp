// Indexes arbitrary bytes as list, cat and convert do, and holds the index to the extraction:
// the same failure (type and message) or exactly the tree the extraction leaves, and every
// node found again by its own path. Nothing may crash, recurse without bound or disagree.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include <mivra/archive/MivraArchiveExtract.hpp>
#include <mivra/archive/MivraArchiveIndex.hpp>
#include <mivra/framework/filesystem/FileError.hpp>
#include <mivra/framework/filesystem/LocalFilesystem.hpp>
#include <mivra/framework/filesystem/SubdirFilesystem.hpp>
#include <mivra/framework/streams/MemoryStream.hpp>

namespace fs = std::filesystem;
using namespace Orvane::Framework::Filesystem;
using namespace Orvane::Framework::Streams;
using namespace Orvane::MivraLang;

namespace {

/// The same bytes, but refusing to seek, as a pipe does.
class PipeStream : public MemoryStream {
public:
    PipeStream() : MemoryStream(false) {}
    bool CanSeek() override { return false; }
};

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    std::abort();
}

/// A failure as the tools report it.
std::string Described(const std::exception& failure) {
    if (const auto* file = dynamic_cast<const FileError*>(&failure)) {
        return file->Action() + " " + file->Name() + ": " + file->code().message();
    }
    return failure.what();
}

const fs::path& WorkArea() {
    static const fs::path area = [] {
        std::string pattern = (fs::temp_directory_path() / "fuzz-index-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        return fs::path(pattern);
    }();
    return area;
}

/// path -> "<dir>" or the file's bytes, for a tree on disk.
std::map<std::string, std::string> OnDisk(const fs::path& root) {
    std::map<std::string, std::string> tree;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string path = fs::relative(it->path(), root).string();
        if (it->is_directory()) {
            tree[path] = "<dir>";
        } else {
            std::string bytes;
            if (FILE* file = std::fopen(it->path().c_str(), "rb")) {
                char buffer[4096];
                size_t n;
                while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
                std::fclose(file);
            }
            tree[path] = bytes;
        }
    }
    return tree;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Odd sizes read like a pipe, as cat and convert read standard input (the store copies
    // each resource), so both ways of taking resources are exercised.
    MemoryStream seekable(false);
    PipeStream pipe;
    MemoryStream& stream = size % 2 == 0 ? seekable : static_cast<MemoryStream&>(pipe);
    stream.GetBuffer().assign(data, data + size);
    std::vector<uint8_t> stored;
    const ResourceStore store = [&](OVMImageReader& reader, uint32_t length) {
        // As the tools' spool takes them: bounded by the bytes present, a resource cut short
        // taken as far as it goes.
        const int64_t offset = static_cast<int64_t>(stored.size());
        uint8_t piece[4096];
        uint32_t left = length;
        while (left > 0) {
            const size_t want = left < sizeof piece ? left : sizeof piece;
            const size_t n = reader.GetStream().ReadBlock(piece, want);
            stored.insert(stored.end(), piece, piece + n);
            left -= static_cast<uint32_t>(n);
            if (n < want) break;
        }
        return ResourceLocation{offset, length - left};
    };

    std::string indexFailure;
    std::map<std::string, std::string> indexed;
    try {
        const ArchiveIndex index = MivraArchiveIndex(&stream, stream.CanSeek() ? ResourceStore() : store);
        const std::vector<uint8_t>& bytes = stream.CanSeek() ? stream.GetBuffer() : stored;
        // What list prints and convert writes: every node by its path, in tree order.
        index.ForEachPath([&](NodeId node, std::string_view path) {
            if (index.Find(path) != node || index.Path(node) != path) Fail("a node is not found by its own path");
            if (index.Child(index.Parent(node), index.Name(node)) != node) Fail("a node is not its parent's child");
            if (index.IsDirectory(node)) {
                indexed[std::string(path)] = "<dir>";
                return;
            }
            const ResourceLocation& where = index.Content(node);
            if (where.offset < 0 || static_cast<uint64_t>(where.offset) + where.size > bytes.size()) {
                Fail("a file's bytes lie outside what was read");
            }
            indexed[std::string(path)] = std::string(bytes.begin() + where.offset, bytes.begin() + where.offset + where.size);
        });
        if (indexed.size() + 1 != index.NodeCount()) Fail("the walk missed nodes");
    } catch (const std::exception& e) {
        indexFailure = Described(e);
    }

    // The extraction of the same bytes from the same kind of stream: a pipe and a file report
    // a section cut short differently, and both ways are the reader's, not the index's.
    const fs::path target = WorkArea() / "target";
    std::string extractFailure;
    {
        LocalFilesystem host;
        SubdirFilesystem view(&host, VFSPath(target.string()), false);
        MemoryStream seekableAgain(false);
        PipeStream pipeAgain;
        MemoryStream& again = stream.CanSeek() ? seekableAgain : static_cast<MemoryStream&>(pipeAgain);
        again.GetBuffer().assign(data, data + size);
        try {
            MivraArchiveExtract(&again, &view);
        } catch (const std::exception& e) {
            extractFailure = Described(e);
        }
    }
    // A name the host cannot carry in a whole path (longer than it allows) is the host's
    // failure, which the index does not predict.
    const bool hostLimit = extractFailure.find("File name too long") != std::string::npos && indexFailure.empty();
    if (!hostLimit) {
        if (indexFailure != extractFailure) Fail("index: '" + indexFailure + "' extraction: '" + extractFailure + "'");
        if (extractFailure.empty() && OnDisk(target) != indexed) Fail("the index and the extraction disagree on the tree");
    }
    std::error_code ignored;
    fs::remove_all(target, ignored);
    return 0;
}
