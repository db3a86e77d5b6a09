// mivraarchivecreate <sourcedir> <archive.mivm> <name> <version> [info]: packs a directory.

#include <cstdio>
#include <cstring>
#include <string>

#include <mivra/archive/MivraArchiveCreate.hpp>
#include <mivra/framework/filesystem/LocalFilesystem.hpp>
#include <mivra/framework/filesystem/PackingSource.hpp>
#include "toolsupport/BatchedOutput.hpp"
#include "toolsupport/Messages.hpp"
#include "toolsupport/OutputDestination.hpp"
#include "toolsupport/ToolMain.hpp"
#include "toolsupport/VersionText.hpp"

using namespace Orvane::Framework::Filesystem;
using namespace Orvane::MivraLang;

namespace {

constexpr const char* ToolName = "mivraarchivecreate";

void PrintUsage(const char* program) {
    std::printf("USAGE: %s <sourcedir> <archive.mivm> <name> <version> [info]\n", program);
}

int Create(const std::string& sourceDir, const std::string& archivePath, const std::string& name,
           const OVMVersion& version, const std::string& info) {
    LocalFilesystem host;
    if (!host.DirectoryExists(host.SystemToVFSPath(sourceDir))) {
        std::fprintf(stderr, "%s: not a directory: %s\n", ToolName, Tool::EscapeForTerminal(sourceDir).c_str());
        return Tool::FailureStatus;
    }
    Tool::OutputDestination archive(archivePath);
    // An archive written inside its own source would otherwise pack its own partial file and
    // the archive it replaces.
    PackingSource source(sourceDir, archive.OwnNodes(), [](const std::string& hostPath) {
        std::fprintf(stderr, "%s: leaving its own output out of the archive: %s\n", ToolName,
                     Tool::EscapeForTerminal(hostPath).c_str());
    });
    Tool::BatchedOutput output(archive.Output());
    MivraArchiveCreate(&source, &output, name, version, info, "");
    archive.Commit();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (Tool::AsksForVersion(argc, argv)) {
        Tool::PrintToolVersion(ToolName);
        return 0;
    }
    const char* program = argc > 0 ? argv[0] : ToolName;
    if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
        PrintUsage(program);
        std::printf("Packs the directory <sourcedir> into the archive <archive.mivm>.\n"
                    "<version> is major.minor.patch.build-stage, for example 1.2.3.4-beta\n"
                    "(stage: dev, alpha, beta or prod). Names listed in <sourcedir>/.mivraarchiveignore\n"
                    "are left out.\n");
        return 0;
    }
    if (argc < 5) {
        PrintUsage(program);
        return 1;
    }
    const auto version = Tool::ParseVersion(argv[4]);
    if (!version) {
        std::printf("ERROR: malformed version %s (expected major.minor.patch.build-stage, e.g. 1.2.3.4-beta)\n", argv[4]);
        PrintUsage(program);
        return 1;
    }
    const std::string info = argc > 5 ? argv[5] : "";
    return Tool::RunReportingFailures(ToolName, [&] { return Create(argv[1], argv[2], argv[3], *version, info); });
}
