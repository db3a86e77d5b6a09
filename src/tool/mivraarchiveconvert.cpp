// mivraarchiveconvert [options] <input> <output>: converts between .mivm archives and the
// archive formats of libarchive (tar, compressed tar, zip, cpio).

#include <clocale>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "convert/ArchiveFormat.hpp"
#include "convert/Conversion.hpp"
#include "toolsupport/OutputDestination.hpp"
#include "convert/PeekedInput.hpp"
#include "toolsupport/ToolMain.hpp"
#include "toolsupport/Messages.hpp"
#include "toolsupport/ArchiveInput.hpp"
#include "toolsupport/VersionText.hpp"

namespace {

constexpr const char* ToolName = "mivraarchiveconvert";

void PrintUsage(const char* program) {
    std::printf("USAGE: %s [--format=NAME] [--name=TEXT] [--version-record=VERSION] [--info=TEXT] "
                "[--skip-unsupported] <input> <output>\n",
                program);
}

struct Arguments {
    std::vector<std::string> positional;
    std::optional<std::string> format;
    std::optional<std::string> name;
    std::optional<std::string> version;
    std::string info;
    bool skipUnsupported = false;
};

/// Reads the options and the two names; a message on standard output and false for anything
/// malformed.
bool ParseArguments(int argc, char** argv, Arguments& out) {
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (optionsEnded || argument == "-" || argument.rfind("--", 0) != 0) {
            out.positional.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (argument == "--skip-unsupported") {
            out.skipUnsupported = true;
            continue;
        }
        const size_t equals = argument.find('=');
        const std::string key = argument.substr(0, equals);
        std::string value;
        if (equals != std::string::npos) {
            value = argument.substr(equals + 1);
        } else if (i + 1 < argc) {
            value = argv[++i];
        } else {
            std::printf("ERROR: %s needs a value\n", key.c_str());
            return false;
        }
        if (key == "--format") {
            out.format = value;
        } else if (key == "--name") {
            out.name = value;
        } else if (key == "--version-record") {
            out.version = value;
        } else if (key == "--info") {
            out.info = value;
        } else {
            std::printf("ERROR: unknown option %s\n", key.c_str());
            return false;
        }
    }
    if (out.positional.size() != 2) return false;
    return true;
}

int Convert(const Arguments& arguments, const Tool::ArchiveFormat& format,
            const Orvane::MivraLang::OVMVersion& version) {
    const std::string& inputName = arguments.positional[0];
    const std::string& outputName = arguments.positional[1];
    Tool::PeekedInput input(inputName);
    if (!input.IsOpen()) return 1;
    if (input.IsMivm() == format.mivm) {
        std::printf("ERROR: %s converts between .mivm and other formats; both sides are %s\n", ToolName,
                    format.mivm ? ".mivm" : "not .mivm");
        return 1;
    }

    if (!input.IsMivm()) {
        // Names are byte strings. Where a format declares its names UTF-8 (pax records, zip's
        // flag), libarchive converts them to the locale's character set: with UTF-8 that
        // changes nothing, where the C locale would refuse every non-ASCII name. Writing stays
        // in the C locale, which stores names as the bytes they are.
        std::setlocale(LC_CTYPE, "C.UTF-8");
    }
    std::optional<Tool::OutputDestination> destination;
    const auto openOutput = [&]() -> Tool::OutputDestination& { return destination.emplace(outputName); };
    if (input.IsMivm()) {
        Tool::ConvertFromMivm(input.Input(), format, openOutput);
    } else {
        Tool::ToMivmOptions options;
        options.inputName = inputName == "-" ? "standard input" : Tool::EscapeForTerminal(inputName);
        options.name = arguments.name ? *arguments.name : (inputName == "-" ? "stdin" : Tool::BaseNameWithoutFormat(inputName));
        options.version = version;
        options.info = arguments.info;
        options.skipUnsupported = arguments.skipUnsupported;
        Tool::ConvertToMivm(input.Input(), options, openOutput);
    }
    destination->Commit();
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
        std::printf("Converts <input> to <output>, one of them a .mivm archive, the other a tar, zip or cpio\n"
                    "archive. The input's format is recognised from its content; the output's from its\n"
                    "extension (%s) or --format=NAME. \"-\" is standard input or output.\n"
                    "To .mivm: --name (default: the input's base name), --version-record (default\n"
                    "1.0.0.0-dev), --info (default empty); --skip-unsupported leaves out links, devices,\n"
                    "FIFOs and files of 4 GiB or more with a warning instead of failing.\n",
                    Tool::FormatNames().c_str());
        return 0;
    }
    Arguments arguments;
    if (!ParseArguments(argc, argv, arguments)) {
        PrintUsage(program);
        return 1;
    }
    const std::string& outputName = arguments.positional[1];
    std::optional<Tool::ArchiveFormat> format;
    if (arguments.format) {
        format = Tool::FormatByName(*arguments.format);
        if (!format) {
            std::printf("ERROR: unknown format %s (known: %s)\n", arguments.format->c_str(), Tool::FormatNames().c_str());
            return 1;
        }
    } else if (outputName == "-") {
        std::printf("ERROR: writing to standard output needs --format=NAME (one of %s)\n", Tool::FormatNames().c_str());
        return 1;
    } else {
        format = Tool::FormatByExtension(outputName);
        if (!format) {
            std::printf("ERROR: cannot tell the format of %s from its extension; give --format=NAME (one of %s)\n",
                        outputName.c_str(), Tool::FormatNames().c_str());
            return 1;
        }
    }
    const auto version = Tool::ParseVersion(arguments.version.value_or("1.0.0.0-dev"));
    if (!version) {
        std::printf("ERROR: malformed version %s (expected major.minor.patch.build-stage, e.g. 1.2.3.4-beta)\n",
                    arguments.version->c_str());
        return 1;
    }
    return Tool::RunReportingFailures(ToolName, [&] { return Convert(arguments, *format, *version); });
}
