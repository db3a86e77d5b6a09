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

int Extract(const std::string& archivePath, const std::string& targetText) {
    LocalFilesystem host;
    // Read as the host reads it: "q:" is a relative directory here, anchored like any other.
    SubdirFilesystem target(&host, host.SystemToVFSPath(targetText), false);

    // The line for an archive that cannot be opened is the command's documented one, name only.
    const auto archive = Tool::OpenArchive(archivePath.c_str(), Tool::ArchiveAccess::Sequential, Tool::OpenFailureLine::NameOnly);
    if (!archive) return 1;

    const ArchiveSummary summary = MivraArchiveExtract(archive.get(), &target);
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
