// mivraarchivelist <archive.mivm>: prints what an archive holds without unpacking it.

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <mivra/archive/MivraArchiveIndex.hpp>
#include "toolsupport/ToolMain.hpp"
#include "toolsupport/Messages.hpp"
#include "toolsupport/ArchiveInput.hpp"

using namespace Orvane::MivraLang;

namespace {

constexpr const char* ToolName = "mivraarchivelist";

int List(const std::string& archivePath) {
    const auto archive = Tool::OpenArchive(archivePath.c_str());
    if (!archive) return 1;
    // The whole tree is known, and every failure the extraction would meet inside the archive
    // found, before the first line: a listing never stops half-way for the archive's sake.
    const ArchiveIndex index = MivraArchiveIndex(archive.get());
    static char outputBuffer[256 * 1024];
    std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);

    const auto& [nameAndVersion, info] = index.Summary();
    Tool::PrintSummaryLines(nameAndVersion.first, nameAndVersion.second.ToString(), info);
    // The escaped path grows and shrinks as the walk goes: each name is escaped once, and a
    // line costs the bytes it prints however deep it lies.
    std::string path;
    std::vector<std::pair<NodeId, size_t>> open{{ArchiveIndex::Root, 0}};
    std::string suffix;
    for (NodeId node = index.Next(ArchiveIndex::Root); node != NoNode; node = index.Next(node)) {
        while (open.back().first != index.Parent(node)) open.pop_back();
        path.resize(open.back().second);
        if (!path.empty()) path += '/';
        path += Tool::EscapeForTerminal(std::string(index.Name(node)));
        if (index.IsDirectory(node)) {
            suffix = "/\n";
            if (index.FirstChild(node) != NoNode) open.emplace_back(node, path.size());
        } else {
            suffix = '\t' + std::to_string(index.Content(node).size) + '\n';
        }
        std::fwrite(path.data(), 1, path.size(), stdout);
        std::fwrite(suffix.data(), 1, suffix.size(), stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    Tool::CommandLine rules;
    rules.toolName = ToolName;
    rules.usage = "<archive.mivm>";
    rules.description = "Prints the name, version and information text of <archive.mivm>, then one line per\n"
                        "entry: a directory as its path and a slash, a file as its path, a tab and its size.\n";
    rules.minArguments = 1;
    rules.maxArguments = 1;
    rules.pathArguments = 1;
    return Tool::ToolMain(argc, argv, rules, [](const Tool::Arguments& arguments) { return List(arguments.positional[0]); });
}
