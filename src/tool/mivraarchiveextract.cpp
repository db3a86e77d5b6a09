// mivraarchiveextract <archive.mivm> <dirasroot>: unpacks an archive below a directory.

#include <cstdio>
#include <string>

#include <mivra/archive/MivraArchiveExtract.hpp>
#include <mivra/framework/filesystem/LocalFilesystem.hpp>
#include <mivra/framework/filesystem/SubdirFilesystem.hpp>
#include "toolsupport/ToolMain.hpp"
#include "toolsupport/Messages.hpp"
#include "toolsupport/ArchiveInput.hpp"

using namespace Orvane::Framework::Filesystem;
using namespace Orvane::MivraLang;

namespace {

constexpr const char* ToolName = "mivraarchiveextract";

int Extract(const char* archivePath, const char* targetText) {
    LocalFilesystem host;
    // Read as the host reads it: "q:" is a relative directory here, anchored like any other.
    SubdirFilesystem target(&host, host.SystemToVFSPath(targetText), false);

    const auto archive = Tool::OpenArchive(archivePath);
    if (!archive) return 1;

    const ArchiveSummary summary = MivraArchiveExtract(archive.get(), &target);
    Tool::PrintSummaryLines(summary.first.first, summary.first.second.ToString(), summary.second);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (Tool::AsksForVersion(argc, argv)) {
        Tool::PrintToolVersion(ToolName);
        return 0;
    }
    if (argc < 3) {
        std::printf("USAGE: %s <archive.mivm> <dirasroot>\n", argc > 0 ? argv[0] : ToolName);
        return 1;
    }
    return Tool::RunReportingFailures(ToolName, [&] { return Extract(argv[1], argv[2]); });
}
