// mivraarchivecreate <sourcedir> <archive.mivm> <name> <version> [info]: packs a directory.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include <mivra/archive/MivraArchiveCreate.hpp>
#include <mivra/framework/filesystem/LocalFilesystem.hpp>
#include <mivra/framework/filesystem/SubdirFilesystem.hpp>
#include <mivra/framework/streams/FileStream.hpp>
#include "tool/ToolOutput.hpp"
#include "tool/VersionText.hpp"

using namespace Orvane::Framework::Filesystem;
using namespace Orvane::Framework::Streams;
using namespace Orvane::MivraLang;

namespace {

constexpr const char* ToolName = "mivraarchivecreate";

void PrintUsage(const char* program) {
    std::printf("USAGE: %s <sourcedir> <archive.mivm> <name> <version> [info]\n", program);
}

/// The archive is written beside its final name and renamed into place only when complete,
/// so the name never holds a half-written archive. The partial file goes on any failure.
class PendingArchive {
public:
    explicit PendingArchive(const std::filesystem::path& finalPath) : destination(finalPath) {
        std::string hidden = destination.filename().string();
        hidden.insert(0, 1, '.');
        hidden += ".partial-XXXXXX";
        std::string pattern = (destination.parent_path() / hidden).string();
        const int fd = mkstemp(pattern.data());
        if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot create a file beside " + destination.string());
        partial = pattern;
        FILE* handle = fdopen(fd, "wb");
        if (handle == nullptr) {
            const int error = errno;
            close(fd);
            std::filesystem::remove(partial);
            throw std::system_error(error, std::generic_category(), "cannot write " + partial.string());
        }
        stream = std::make_unique<FileStream>(handle, true, "wb", true);
        Tool::UseLargeBuffer(*stream);
    }

    ~PendingArchive() {
        if (committed) return;
        stream.reset();
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
    }

    Stream& Output() { return *stream; }

    void Commit() {
        stream->Close();  // throws when any byte did not reach the disk
        // mkstemp makes the file private; an archive gets the usual permissions.
        const mode_t mask = umask(0);
        umask(mask);
        std::filesystem::permissions(partial, static_cast<std::filesystem::perms>(0666 & ~mask));
        std::filesystem::rename(partial, destination);
        committed = true;
    }

private:
    std::filesystem::path destination;
    std::filesystem::path partial;
    std::unique_ptr<FileStream> stream;
    bool committed = false;
};

int Create(const std::string& sourceDir, const std::string& archivePath, const std::string& name,
           const OVMVersion& version, const std::string& info) {
    LocalFilesystem host;
    if (!host.DirectoryExists(VFSPath(sourceDir))) {
        std::fprintf(stderr, "%s: not a directory: %s\n", ToolName, sourceDir.c_str());
        return Tool::FailureStatus;
    }
    SubdirFilesystem source(&host, VFSPath(sourceDir), false);
    PendingArchive archive(archivePath);
    MivraArchiveCreate(&source, &archive.Output(), name, version, info, "");
    archive.Commit();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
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
