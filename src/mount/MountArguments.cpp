/*
 * Turns the tool's argument list into a `MountArguments`. A lone `--help` or `--version` is
 * answered at once; otherwise one pass sorts flags from operands, and exactly two operands become
 * archive and mountpoint. Every failure returns a default value, whose request is `Usage`.
 */
#include "mount/MountArguments.hpp"

namespace Tool {

MountArguments ParseMountArguments(const std::vector<std::string>& args) {
    MountArguments parsed;
    if (args.size() == 1 && args[0] == "--help") {
        parsed.request = MountArguments::Request::Help;
        return parsed;
    }
    if (args.size() == 1 && args[0] == "--version") {
        parsed.request = MountArguments::Request::Version;
        return parsed;
    }
    std::vector<std::string> operands;
    bool flags = true;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // "-" and an empty argument are operands, as is everything after "--".
        if (!flags || arg == "-" || arg.empty() || arg[0] != '-') {
            operands.push_back(arg);
        } else if (arg == "--") {
            flags = false;
        } else if (arg == "-f") {
            parsed.foreground = true;
        } else if (arg == "-o") {
            // "-o" as the last argument has no value, so the result is `Usage`.
            if (++i == args.size()) return {};
            parsed.options.push_back(args[i]);
        } else if (arg.rfind("-o", 0) == 0) {
            // Joined form: "-oro" gives "ro".
            parsed.options.push_back(arg.substr(2));
        } else {
            return {};
        }
    }
    if (operands.size() != 2) return {};
    parsed.archive = operands[0];
    parsed.mountpoint = operands[1];
    parsed.request = MountArguments::Request::Mount;
    return parsed;
}

} // namespace Tool
