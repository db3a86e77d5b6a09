// mivraarchivecreate <sourcedir> <archive.mivm> <name> <version> [info]: packs a directory.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <filesystem>
#include <system_error>
#include <vector>

#include <mivra/archive/MivraArchiveCreate.hpp>
#include <mivra/framework/filesystem/FileError.hpp>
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

/// Whether `directory` is `root` or lies below it, however either is spelled.
bool LiesWithin(const std::filesystem::path& directory, const std::string& root) {
    struct stat rootStatus {};
    if (::stat(root.c_str(), &rootStatus) != 0) return false;
    std::error_code error;
    std::filesystem::path at = std::filesystem::canonical(directory.empty() ? "." : directory, error);
    if (error) return false;
    for (;;) {
        struct stat status {};
        if (::stat(at.c_str(), &status) == 0 && status.st_dev == rootStatus.st_dev && status.st_ino == rootStatus.st_ino) return true;
        if (at == at.parent_path()) return false;
        at = at.parent_path();
    }
}

int Create(const std::string& sourceDir, const std::string& archivePath, const std::string& name,
           const OVMVersion& version, const std::string& info) {
    // Checked before the destination is touched; the host's reason says what is wrong.
    struct stat sourceStatus {};
    int error = 0;
    if (::stat(sourceDir.c_str(), &sourceStatus) != 0) {
        error = errno;
    } else if (!S_ISDIR(sourceStatus.st_mode)) {
        error = ENOTDIR;
    }
    if (error != 0) throw FileError("cannot pack", sourceDir, std::error_code(error, std::generic_category()));
    Tool::OutputDestination archive(archivePath);
    // An archive written inside its own source would otherwise pack its own partial file and
    // the archive it replaces; and the partial files of runs that were killed outright, or of
    // one still running, beside it.
    std::vector<UniqueID> hidden = archive.OwnNodes();
    std::vector<UniqueID> othersPartial;
    if (LiesWithin(archive.FinalPath().parent_path(), sourceDir)) {
        for (const auto& path : archive.OtherPartialFiles()) {
            struct stat status {};
            if (::lstat(path.c_str(), &status) != 0) continue;
            othersPartial.push_back({status.st_dev, status.st_ino, {}});
            std::fprintf(stderr, "%s: leaving a partial file of another run out of the archive: %s\n", ToolName,
                         Tool::EscapeForTerminal(path.string()).c_str());
        }
    }
    hidden.insert(hidden.end(), othersPartial.begin(), othersPartial.end());
    PackingSource source(sourceDir, hidden, [&](const std::string& hostPath) {
        // Only the first node left out is reported. When that is another run's partial file
        // (reported above), this run's own sits in the same folder and is left out too.
        std::string own = hostPath;
        struct stat status {};
        if (::lstat(hostPath.c_str(), &status) == 0 &&
            std::find(othersPartial.begin(), othersPartial.end(), UniqueID{status.st_dev, status.st_ino, {}}) != othersPartial.end()) {
            own = (std::filesystem::path(hostPath).parent_path() / archive.PartialPath().filename()).string();
        }
        std::fprintf(stderr, "%s: leaving its own output out of the archive: %s\n", ToolName, Tool::EscapeForTerminal(own).c_str());
    });
    Tool::BatchedOutput output(archive.Output());
    MivraArchiveCreate(&source, &output, name, version, info, "");
    archive.Commit();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    Tool::CommandLine rules;
    rules.toolName = ToolName;
    rules.usage = "<sourcedir> <archive.mivm> <name> <version> [info]";
    rules.description = "Packs the directory <sourcedir> into the archive <archive.mivm>.\n"
                        "<version> is major.minor.patch.build-stage, for example 1.2.3.4-beta\n"
                        "(stage: dev, alpha, beta or prod). Names listed in <sourcedir>/.mivraarchiveignore\n"
                        "are left out.\n";
    rules.minArguments = 4;
    rules.maxArguments = 5;
    rules.pathArguments = 2;
    return Tool::ToolMain(argc, argv, rules, [&rules](const Tool::Arguments& arguments) {
        const auto& words = arguments.positional;
        const auto version = Tool::ParseVersion(words[3]);
        if (!version) {
            return Tool::RefuseCommandLine(arguments, rules, "malformed version " + words[3] +
                                                                 " (expected major.minor.patch.build-stage, e.g. 1.2.3.4-beta)");
        }
        return Create(words[0], words[1], words[2], *version, words.size() > 4 ? words[4] : "");
    });
}
