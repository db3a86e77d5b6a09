// mivraarchivelist <archive.mivm>: prints what an archive holds without unpacking it.

#include <cstdio>
#include <string>

#include <mivra/archive/MivraArchiveList.hpp>
#include "toolsupport/ToolMain.hpp"
#include "toolsupport/Messages.hpp"
#include "toolsupport/ArchiveInput.hpp"

using namespace Orvane::MivraLang;

namespace {

constexpr const char* ToolName = "mivraarchivelist";

int List(const char* archivePath) {
    const auto archive = Tool::OpenArchive(archivePath);
    if (!archive) return 1;
    const ArchiveListing listing = MivraArchiveList(archive.get());

    const auto& [nameAndVersion, info] = listing.summary;
    Tool::PrintSummaryLines(nameAndVersion.first, nameAndVersion.second.ToString(), info);
    std::string line;
    for (const auto& entry : listing.entries) {
        if (entry.path.empty()) continue;  // the root itself
        line = Tool::EscapeForTerminal(entry.path);
        if (entry.directory) {
            line += '/';
        } else {
            line += '\t';
            line += std::to_string(entry.size);
        }
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (Tool::AsksForVersion(argc, argv)) {
        Tool::PrintToolVersion(ToolName);
        return 0;
    }
    if (argc < 2) {
        std::printf("USAGE: %s <archive.mivm>\n", argc > 0 ? argv[0] : ToolName);
        return 1;
    }
    return Tool::RunReportingFailures(ToolName, [&] { return List(argv[1]); });
}
