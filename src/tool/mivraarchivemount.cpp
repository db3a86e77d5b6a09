// mivraarchivemount [-f] [-o OPTIONS] <archive.mivm> <mountpoint>: the tree an extraction
// would leave, served read-only in place through FUSE.

#include <string>
#include <vector>

#include "mount/FuseServer.hpp"
#include "mount/MountedArchive.hpp"
#include "toolsupport/ToolMain.hpp"

namespace {

constexpr const char* ToolName = "mivraarchivemount";

// Opens the archive before anything reaches FUSE and returns 1 when it cannot. Every -o value is
// kept in command-line order, so repeated options all reach the mount, and -f alone selects the
// foreground.
int Mount(const Tool::Arguments& arguments) {
    const std::string& archivePath = arguments.positional[0];
    const Tool::MountedArchive archive(archivePath);
    if (!archive.IsOpen()) return 1;
    std::vector<std::string> fuseOptions;
    for (const auto& [name, value] : arguments.options) {
        if (name == "-o") fuseOptions.push_back(value);
    }
    return Tool::ServeArchive(archive, {archivePath, arguments.positional[1], fuseOptions, arguments.Has("-f")});
}

} // namespace

int main(int argc, char** argv) {
    Tool::CommandLine rules;
    rules.toolName = ToolName;
    rules.usage = "[-f] [-o OPTIONS] <archive.mivm> <mountpoint>";
    rules.description = "Mounts the tree that extracting <archive.mivm> would leave, read-only, at <mountpoint>,\n"
                        "reading files in place. Returns once the mount is ready and serves it in the\n"
                        "background until `fusermount3 -u <mountpoint>`.\n"
                        "  -f          serve in the foreground until unmounted\n"
                        "  -o OPTIONS  mount options for FUSE, comma-separated (allow_other, ...)\n";
    // Only -o is marked true, matching the usage where it alone is followed by a value; -f stands
    // by itself.
    rules.options = {{"-f", false}, {"-o", true}};
    // Exactly two positionals, both paths: Mount reads the archive as the first and the mountpoint
    // as the second.
    rules.minArguments = 2;
    rules.maxArguments = 2;
    rules.pathArguments = 2;
    return Tool::ToolMain(argc, argv, rules, Mount);
}
