// Micro-benchmarks of the library's inner loops: the block loops, buffered file pieces, path
// translation of the rooted view, and the writer's walk with its string interning.
// Build with -DMIVRA_BENCH=ON; run build-bench/bench/mivra_microbench.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <mivra/archive/MivraArchiveCreate.hpp>
#include <mivra/archive/MivraArchiveIndex.hpp>
#include <mivra/framework/filesystem/LocalFilesystem.hpp>
#include <mivra/framework/filesystem/SubdirFilesystem.hpp>
#include <mivra/framework/filesystem/VFSPath.hpp>
#include <mivra/framework/streams/FileStream.hpp>
#include <mivra/framework/streams/MemoryStream.hpp>

using namespace Orvane::Framework::Filesystem;
using namespace Orvane::Framework::Streams;
using namespace Orvane::MivraLang;
namespace fs = std::filesystem;

namespace {

/// A scratch folder removed when the benchmark that made it ends.
class ScratchFolder {
public:
    // mkdtemp replaces the trailing XXXXXX of the pattern in place and creates the folder, so the
    // stored path names a folder that already exists; a failure throws before any benchmark body
    // runs.
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "mivra-microbench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path = pattern;
    }
    // The error_code overload of remove_all is used so a failed removal cannot throw out of the
    // destructor.
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path path;
};

// Fills the file with 'm' in 64 KiB writes, the last one shorter: 4 MiB takes exactly 64 writes,
// 100 KiB takes one full write and one of 36 KiB, and a size of 0 leaves an empty file.
void WriteBytes(const fs::path& file, size_t size) {
    std::ofstream out(file, std::ios::binary);
    const std::string chunk(64 * 1024, 'm');
    for (size_t left = size; left > 0;) {
        const size_t n = std::min(left, chunk.size());
        out.write(chunk.data(), static_cast<std::streamsize>(n));
        left -= n;
    }
}

// Reads 1 MiB of the byte 7 in pieces of the argument's size, until a read returns fewer bytes
// than asked; 1024 and 64 KiB both divide 1 MiB, so every piece before the end is full.
void BM_ReadBlockFromMemory(benchmark::State& state) {
    MemoryStream source(true);
    source.GetBuffer().assign(1 << 20, 7);
    std::vector<uint8_t> out(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        // Rewinding is needed each iteration, since otherwise every iteration after the first
        // would start at the end and read nothing.
        source.Seek(0, SeekOrigin::Begin);
        while (source.ReadBlock(out.data(), out.size()) == out.size()) {
        }
        benchmark::DoNotOptimize(out.data());
    }
    // Each iteration is credited with the whole 1 MiB, whatever the piece size.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (1 << 20));
}
BENCHMARK(BM_ReadBlockFromMemory)->Arg(1024)->Arg(64 * 1024);

// A fresh stream per iteration, so each one times growth from empty to 16 × 64 KiB = 1 MiB.
void BM_WriteBlockToMemory(benchmark::State& state) {
    const std::vector<uint8_t> piece(64 * 1024, 3);
    for (auto _ : state) {
        MemoryStream sink(true);
        for (int i = 0; i < 16; ++i) sink.WriteBlock(piece.data(), piece.size());
        benchmark::DoNotOptimize(sink.GetBuffer().data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 16 * 64 * 1024);
}
BENCHMARK(BM_WriteBlockToMemory);

/// A 4 MiB file read through a FileStream in the 1024-byte pieces of the block loop, with the
/// C library's default buffer (argument 0) or a buffer of the given size.
void BM_FileStreamPieces(benchmark::State& state) {
    ScratchFolder folder;
    const size_t size = 4 << 20;
    WriteBytes(folder.path / "data", size);
    std::vector<uint8_t> out(Stream::BlockPieceSize);
    for (auto _ : state) {
        // The file is reopened each iteration and its buffer size set before any read, so every
        // pass starts cold from the first byte.
        FileStream in(folder.path / "data", "rb");
        if (state.range(0) != 0) in.SetBufferSize(static_cast<size_t>(state.range(0)));
        // The loop ends at the first read that returns nothing.
        while (in.ReadBlock(out.data(), out.size()) != 0) {
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}
BENCHMARK(BM_FileStreamPieces)->Arg(0)->Arg(64 * 1024)->Arg(256 * 1024);

void BM_ViewToParent(benchmark::State& state) {
    LocalFilesystem host;
    // The view is built once outside the timed loop, so only the translation of one path is timed.
    SubdirFilesystem view(&host, VFSPath("/tmp/mivra-bench-x1y2z3/small-src"), false);
    const VFSPath path("/dir123/file45.dat");
    for (auto _ : state) benchmark::DoNotOptimize(view.ToParent(path));
}
BENCHMARK(BM_ViewToParent);

void BM_ViewToHostText(benchmark::State& state) {
    LocalFilesystem host;
    SubdirFilesystem view(&host, VFSPath("/tmp/mivra-bench-x1y2z3/small-src"), false);
    const VFSPath path("/dir123/file45.dat");
    // Same view and path as above, timing the conversion to host text instead.
    for (auto _ : state) benchmark::DoNotOptimize(view.VFSPathToSystem(path));
}
BENCHMARK(BM_ViewToHostText);

void BM_JoinName(benchmark::State& state) {
    const VFSPath directory("/dir123/inner");
    const std::string name = "file-with-a-longer-name.dat";
    // Times building a path from a directory path and one name each iteration.
    for (auto _ : state) benchmark::DoNotOptimize(VFSPath(directory, name));
}
BENCHMARK(BM_JoinName);

void BM_CollapseRelativeParents(benchmark::State& state) {
    const VFSPath path("/a/./b/../c/d/../../e/f");
    // Times collapsing a path that mixes "." and ".." parts at several depths.
    for (auto _ : state) benchmark::DoNotOptimize(path.CollapseRelativeParents());
}
BENCHMARK(BM_CollapseRelativeParents);

/// Packs one folder of `n` one-byte files with distinct names: the walk, one status query per
/// kind test, and the interning of every name and path.
void BM_PackFlatFolder(benchmark::State& state) {
    ScratchFolder folder;
    const auto count = static_cast<int>(state.range(0));
    fs::create_directories(folder.path / "src" / "flat");
    // The files, name-0 to name-(n-1), each one byte 'x', are made once outside the timed loop, so
    // only the packing is timed.
    for (int i = 0; i < count; ++i) std::ofstream(folder.path / "src" / "flat" / ("name-" + std::to_string(i))) << 'x';
    LocalFilesystem host;
    SubdirFilesystem source(&host, VFSPath((folder.path / "src").string()), false);
    for (auto _ : state) {
        MemoryStream out(true);
        // Each iteration packs into a new in-memory stream.
        MivraArchiveCreate(&source, &out, "bench", OVMVersion(1, 0, 0, 0, OVMVersionStage::Dev), "", "");
        benchmark::DoNotOptimize(out.GetBuffer().data());
    }
    // Items are counted per file, so the rate reads as files packed per second.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * count);
}
BENCHMARK(BM_PackFlatFolder)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

/// Reads the tree and string table of a packed flat folder back, writing nothing.
void BM_ListFlatArchive(benchmark::State& state) {
    ScratchFolder folder;
    const auto count = static_cast<int>(state.range(0));
    fs::create_directories(folder.path / "src" / "flat");
    for (int i = 0; i < count; ++i) std::ofstream(folder.path / "src" / "flat" / ("name-" + std::to_string(i))) << 'x';
    LocalFilesystem host;
    SubdirFilesystem source(&host, VFSPath((folder.path / "src").string()), false);
    MemoryStream packed(true);
    // The archive is packed once, before timing.
    MivraArchiveCreate(&source, &packed, "bench", OVMVersion(1, 0, 0, 0, OVMVersionStage::Dev), "", "");
    MemoryStream archive(false);
    // The packed bytes are copied into a second stream, constructed with false as the fuzz targets
    // construct their input streams.
    archive.GetBuffer() = packed.GetBuffer();
    for (auto _ : state) {
        // Indexing reads forward from the start, so the stream is rewound each iteration.
        archive.Seek(0, SeekOrigin::Begin);
        // Passing NodeCount to DoNotOptimize keeps the index's work from being dropped.
        benchmark::DoNotOptimize(MivraArchiveIndex(&archive).NodeCount());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * count);
}
BENCHMARK(BM_ListFlatArchive)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
