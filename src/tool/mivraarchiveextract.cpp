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

int Extract(const std::string& archivePath, const std::string& targetText) {
    // Every host call below the target goes through handles and never follows a link there; the
    // target itself is taken as named (relative to the current directory, links followed). The
    // host text is used as it is: "q:" is a relative directory here, anchored like any other.
    AnchoredFilesystem host{std::filesystem::path(targetText)};
    SubdirFilesystem target(&host, VFSPath("/"), false);

    // The line for an archive that cannot be opened is the command's documented one, name only.
    const auto archive = Tool::OpenArchive(archivePath.c_str(), Tool::ArchiveAccess::Sequential, Tool::OpenFailureLine::NameOnly);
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
    Tool::CommandLine rules;
    rules.toolName = ToolName;
    rules.usage = "<archive.mivm> <dirasroot>";
    rules.description = "Unpacks the archive <archive.mivm> into the directory <dirasroot>, which becomes the root\n"
                        "of the archived tree and is made when missing. Arguments after the second are ignored.\n";
    // The command line is fixed by position: nothing after the program name is an option but
    // a lone --help or --version, and arguments after the second are ignored.
    rules.positionalOnly = true;
    rules.minArguments = 2;
    rules.maxArguments = 2;
    rules.pathArguments = 2;
    return Tool::ToolMain(argc, argv, rules, [](const Tool::Arguments& arguments) {
        return Extract(arguments.positional[0], arguments.positional[1]);
    });
}
