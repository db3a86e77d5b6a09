// mivraarchiveextract <archive.mivm> <dirasroot>: unpacks an archive below a directory.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <mivra/archive/MivraArchiveExtract.hpp>
#include <mivra/framework/filesystem/AnchoredFilesystem.hpp>
#include <mivra/framework/filesystem/SubdirFilesystem.hpp>
#include "toolsupport/ToolMain.hpp"
#include "toolsupport/Messages.hpp"
#include "toolsupport/ArchiveInput.hpp"
#include "toolsupport/ScratchRemoval.hpp"
#include "toolsupport/SignalCleanup.hpp"

using namespace Orvane::Framework::Filesystem;
using namespace Orvane::MivraLang;

namespace {

constexpr const char* ToolName = "mivraarchiveextract";

/// Run from a signal handler: the target's handle is read atomically, and is -1 (nothing to
/// remove) until the extraction has made its first host call.
void RemoveScratchOnSignal(void* host) {
    Tool::RemoveScratchDirectory(static_cast<const AnchoredFilesystem*>(host)->RootHandle());
}

int Extract(const char* archivePath, const char* targetText) {
    // Every host call below the target goes through handles and never follows a link there; the
    // target itself is taken as named (relative to the current directory, links followed). The
    // host text is used as it is: "q:" is a relative directory here, anchored like any other.
    AnchoredFilesystem host{std::filesystem::path(targetText)};
    SubdirFilesystem target(&host, VFSPath("/"), false);

    const auto archive = Tool::OpenArchive(archivePath);
    if (!archive) return 1;

    // A failed or interrupted run leaves no scratch directory (files already placed stay).
    const Tool::SignalCleanup onSignal(&RemoveScratchOnSignal, &host);
    const ArchiveSummary summary = [&] {
        try {
            return MivraArchiveExtract(archive.get(), &target);
        } catch (...) {
            try {
                target.DeleteDirectoryRecurse(VFSPath(std::vector<std::string>{std::string(ScratchDirectoryName)}));
            } catch (...) {
                // The run's own failure is what gets reported; what could not be removed stays.
            }
            throw;
        }
    }();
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
