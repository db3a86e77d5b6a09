// mivraarchivecat <archive.mivm> <path>...: writes the named files' bytes to standard output.

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <mivra/archive/MivraArchiveIndex.hpp>
#include <mivra/archive/ResourceLocation.hpp>
#include "toolsupport/SpoolFile.hpp"
#include "toolsupport/ToolMain.hpp"
#include "toolsupport/Messages.hpp"
#include "toolsupport/ArchiveInput.hpp"

using namespace Orvane::Framework::Streams;
using namespace Orvane::MivraLang;

namespace {

constexpr const char* ToolName = "mivraarchivecat";

/// "-" is standard input, as for the other tools that take a stream. Only headers, strings,
/// the tree and the named files are read, with seeks between them.
std::unique_ptr<FileStream> OpenInput(const std::string& path) {
    if (path == "-") {
        auto input = std::make_unique<FileStream>(stdin, false, "rb", FileStream::HandleCanSeek(stdin));
        input->SetName("standard input");
        return input;
    }
    return Tool::OpenArchive(path.c_str(), Tool::ArchiveAccess::Sparse);
}

int Cat(const std::string& archivePath, const std::vector<std::string>& paths) {
    const auto archive = OpenInput(archivePath);
    if (!archive) return 1;

    // A seekable archive is read only where it must be: headers, strings and tree, then the
    // named files. From a pipe, the resources pass before the tree that names them, so they
    // wait in a temporary file.
    std::unique_ptr<FileStream> spool;
    ResourceStore store;
    if (!archive->CanSeek()) {
        spool = Tool::OpenSpoolFile();
        store = Tool::SpoolingStore(*spool);
    }
    const ArchiveIndex index = MivraArchiveIndex(archive.get(), store);
    Stream& bytes = spool ? static_cast<Stream&>(*spool) : *archive;

    int status = 0;
    for (const auto& path : paths) {
        const NodeId node = index.Find(path);
        if (node == NoNode || index.IsDirectory(node)) {
            std::fflush(stdout);  // what came before this path arrives before the complaint
            std::fprintf(stderr, "%s: not a file in the archive: %s\n", ToolName, Tool::EscapeForTerminal(path).c_str());
            status = 1;
            continue;
        }
        CopyRange(bytes, index.Content(node), [](const uint8_t* data, size_t count) {
            if (std::fwrite(data, 1, count, stdout) != count) throw std::runtime_error("could not write to standard output");
        });
    }
    return status;
}

} // namespace

int main(int argc, char** argv) {
    Tool::CommandLine rules;
    rules.toolName = ToolName;
    rules.usage = "<archive.mivm> <path>...";
    rules.description = "Writes the bytes of the named files of <archive.mivm> to standard output, in the\n"
                        "order given. Paths are raw bytes, as tar -xOf takes them: where the file\n"
                        "lands (docs/guide.txt), no escape interpreted; mivraarchivelist prints the\n"
                        "same paths with control bytes and backslashes escaped.\n";
    rules.minArguments = 2;
    rules.pathArguments = SIZE_MAX;
    static char outputBuffer[256 * 1024];
    std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
    return Tool::ToolMain(argc, argv, rules, [](const Tool::Arguments& arguments) {
        const std::vector<std::string> paths(arguments.positional.begin() + 1, arguments.positional.end());
        return Cat(arguments.positional[0], paths);
    });
}
