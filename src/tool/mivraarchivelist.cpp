// mivraarchivelist <archive.mivm>: prints what an archive holds without unpacking it.

#include <cstdio>
#include <string>

#include <mivra/archive/MivraArchiveIndex.hpp>
#include "toolsupport/ToolMain.hpp"
#include "toolsupport/Messages.hpp"
#include "toolsupport/ArchiveInput.hpp"

using namespace Orvane::MivraLang;

namespace {

constexpr const char* ToolName = "mivraarchivelist";

int List(const char* archivePath) {
    const auto archive = Tool::OpenArchive(archivePath);
    if (!archive) return 1;
    // The whole tree is known, and every failure the extraction would meet inside the archive
    // found, before the first line: a listing never stops half-way for the archive's sake.
    const ArchiveIndex index = MivraArchiveIndex(archive.get());

    const auto& [nameAndVersion, info] = index.Summary();
    Tool::PrintSummaryLines(nameAndVersion.first, nameAndVersion.second.ToString(), info);
    std::string line;
    index.ForEachPath([&](NodeId node, std::string_view path) {
        line = Tool::EscapeForTerminal(std::string(path));
        if (index.IsDirectory(node)) {
            line += '/';
        } else {
            line += '\t';
            line += std::to_string(index.Content(node).size);
        }
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stdout);
    });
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
