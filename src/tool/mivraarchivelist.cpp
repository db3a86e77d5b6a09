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

int List(const std::string& archivePath) {
    const auto archive = Tool::OpenArchive(archivePath.c_str());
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
