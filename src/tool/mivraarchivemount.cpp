// mivraarchivemount [-f] [-o OPTIONS] <archive.mivm> <mountpoint>: the tree an extraction
// would leave, served read-only in place through FUSE.

#include <cstdio>
#include <string>
#include <vector>

#include "mount/FuseServer.hpp"
#include "mount/MountArguments.hpp"
#include "mount/MountedArchive.hpp"
#include "toolsupport/ToolMain.hpp"

namespace {

constexpr const char* ToolName = "mivraarchivemount";

void PrintUsage(const char* program) { std::printf("USAGE: %s [-f] [-o OPTIONS] <archive.mivm> <mountpoint>\n", program); }

int Mount(const Tool::MountArguments& arguments) {
    const Tool::MountedArchive archive(arguments.archive);
    if (!archive.IsOpen()) return 1;
    return Tool::ServeArchive(archive, {arguments.archive, arguments.mountpoint, arguments.options, arguments.foreground});
}

} // namespace

int main(int argc, char** argv) {
    const char* program = argc > 0 ? argv[0] : ToolName;
    const auto arguments = Tool::ParseMountArguments(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    switch (arguments.request) {
    case Tool::MountArguments::Request::Version:
        Tool::PrintToolVersion(ToolName);
        return 0;
    case Tool::MountArguments::Request::Help:
        PrintUsage(program);
        std::printf("Mounts the tree that extracting <archive.mivm> would leave, read-only, at <mountpoint>,\n"
                    "reading files in place. Returns once the mount is ready and serves it in the\n"
                    "background until `fusermount3 -u <mountpoint>`.\n"
                    "  -f          serve in the foreground until unmounted\n"
                    "  -o OPTIONS  mount options for FUSE, comma-separated (allow_other, ...)\n");
        return 0;
    case Tool::MountArguments::Request::Usage:
        PrintUsage(program);
        return 1;
    case Tool::MountArguments::Request::Mount:
        break;
    }
    return Tool::RunReportingFailures(ToolName, [&] { return Mount(arguments); });
}
