// Unpacks arbitrary bytes as an archive into a fresh directory beside a sentinel. Whatever the
// bytes say, nothing outside the target may change and nothing may crash; exceptions are the
// expected way for a malformed archive to end.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <mivra/archive/MivraArchiveExtract.hpp>
#include <mivra/framework/filesystem/LocalFilesystem.hpp>
#include <mivra/framework/filesystem/SubdirFilesystem.hpp>
#include <mivra/framework/streams/MemoryStream.hpp>

namespace fs = std::filesystem;
using namespace Orvane::Framework::Filesystem;
using namespace Orvane::Framework::Streams;

namespace {

/// The same bytes, but refusing to seek, as a pipe does.
class PipeStream : public MemoryStream {
public:
    PipeStream() : MemoryStream(false) {}
    bool CanSeek() override { return false; }
};

const fs::path& WorkArea() {
    static const fs::path area = [] {
        std::string pattern = (fs::temp_directory_path() / "fuzz-extract-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        std::ofstream(fs::path(pattern) / "sentinel") << "untouched";
        return fs::path(pattern);
    }();
    return area;
}

void CheckConfinement(const fs::path& area) {
    std::ifstream sentinel(area / "sentinel");
    const std::string content((std::istreambuf_iterator<char>(sentinel)), {});
    if (content != "untouched") {
        std::fprintf(stderr, "sentinel changed\n");
        std::abort();
    }
    for (const auto& entry : fs::directory_iterator(area)) {
        const auto name = entry.path().filename();
        if (name != "sentinel" && name != "target") {
            std::fprintf(stderr, "written outside the target: %s\n", entry.path().c_str());
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path& area = WorkArea();
    const fs::path target = area / "target";
    {
        LocalFilesystem host;
        SubdirFilesystem view(&host, VFSPath(target.string()), false);
        // Odd sizes read like a pipe, so both ways of skipping a section are exercised.
        MemoryStream seekable(false);
        PipeStream pipe;
        MemoryStream& stream = size % 2 == 0 ? seekable : static_cast<MemoryStream&>(pipe);
        stream.GetBuffer().assign(data, data + size);
        try {
            Orvane::MivraLang::MivraArchiveExtract(&stream, &view);
        } catch (const std::exception&) {
            // A malformed archive ends with an exception; only confinement matters here.
        }
    }
    CheckConfinement(area);
    std::error_code ignored;
    fs::remove_all(target, ignored);
    return 0;
}
