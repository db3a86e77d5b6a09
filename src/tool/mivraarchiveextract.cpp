// mivraarchiveextract <archive.mivm> <dirasroot>: unpacks an archive below a directory.

#include <cstdio>
#include <exception>
#include <string>

#include "archive/MivraArchiveExtract.hpp"
#include "framework/filesystem/LocalFilesystem.hpp"
#include "framework/filesystem/SubdirFilesystem.hpp"
#include "framework/streams/FileStream.hpp"
#include "tool/ToolOutput.hpp"

using namespace Orvane::Framework::Filesystem;
using namespace Orvane::Framework::Streams;
using namespace Orvane::MivraLang;

namespace {

constexpr const char* ToolName = "mivraarchiveextract";

int Extract(const char* archivePath, const char* targetText) {
    LocalFilesystem host;
    SubdirFilesystem target(&host, VFSPath(std::string(targetText)), false);

    FILE* handle = std::fopen(archivePath, "rb");
    if (handle == nullptr) {
        std::printf("ERROR: could not open %s\n", archivePath);
        return 1;
    }
    // A pipe cannot seek: the reader must then read unknown sections through, not seek past them.
    FileStream archive(handle, true, "rb", FileStream::HandleCanSeek(handle));
    Tool::UseLargeBuffer(archive);

    const ArchiveSummary summary = MivraArchiveExtract(&archive, &target);
    Tool::PrintSummaryLines(summary.first.first, summary.first.second.ToString(), summary.second);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::printf("USAGE: %s <archive.mivm> <dirasroot>\n", argc > 0 ? argv[0] : ToolName);
        return 1;
    }
    return Tool::RunReportingFailures(ToolName, [&] { return Extract(argv[1], argv[2]); });
}
