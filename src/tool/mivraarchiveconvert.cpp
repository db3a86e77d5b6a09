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

/// The options as the conversion takes them.
struct Arguments {
    std::vector<std::string> positional;
    // Optional so that an absent --name falls back to a derived name while a given empty one is
    // kept.
    std::optional<std::string> name;
    // Empty when --info is absent.
    std::string info;
    bool skipUnsupported = false;
};

int Convert(const Arguments& arguments, const Tool::ArchiveFormat& format,
            const Orvane::MivraLang::OVMVersion& version) {
    // main's rules take exactly two positional arguments, input then output.
    const std::string& inputName = arguments.positional[0];
    const std::string& outputName = arguments.positional[1];
    Tool::PeekedInput input(inputName);
    if (!input.IsOpen()) return 1;
    // Refuses .mivm to .mivm and also tar to zip: exactly one side must be .mivm.
    if (input.IsMivm() == format.mivm) {
        throw Tool::UsageError(std::string(ToolName) + " converts between .mivm and other formats; both sides are " +
                               (format.mivm ? ".mivm" : "not .mivm"));
    }

    if (!input.IsMivm()) {
        // Names are byte strings. Where a format declares its names UTF-8 (pax records, zip's
        // flag), libarchive converts them to the locale's character set: with UTF-8 that
        // changes nothing, where the C locale would refuse every non-ASCII name. Writing stays
        // in the C locale, which stores names as the bytes they are.
        std::setlocale(LC_CTYPE, "C.UTF-8");
    }
    // The output is opened only when the conversion calls openOutput, so a conversion that fails
    // before it creates no destination.
    std::optional<Tool::OutputDestination> destination;
    // emplace builds the OutputDestination in place and hands back a reference the conversion
    // writes through.
    const auto openOutput = [&]() -> Tool::OutputDestination& { return destination.emplace(outputName); };
    if (input.IsMivm()) {
        Tool::ConvertFromMivm(input.Input(), format, openOutput);
    } else {
        Tool::ToMivmOptions options;
        // Used in messages, so the path is escaped; "-" is shown as "standard input".
        options.inputName = inputName == "-" ? "standard input" : Tool::EscapeForTerminal(inputName);
        // With input "-" and no --name the archive is named "stdin".
        options.name = arguments.name ? *arguments.name : (inputName == "-" ? "stdin" : Tool::BaseNameWithoutFormat(inputName));
        options.version = version;
        options.info = arguments.info;
        options.skipUnsupported = arguments.skipUnsupported;
        Tool::ConvertToMivm(input.Input(), options, openOutput);
    }
    // Reached only when the conversion returned without throwing; an exception passes by Commit.
    destination->Commit();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    Tool::CommandLine rules;
    rules.toolName = ToolName;
    rules.usage = "[--format=NAME] [--name=TEXT] [--version-record=VERSION] [--info=TEXT] [--skip-unsupported] <input> <output>";
    rules.description = "Converts <input> to <output>, one of them a .mivm archive, the other a tar, zip or cpio\n"
                        "archive. The input's format is recognised from its content; the output's from its\n"
                        "extension (" + Tool::FormatNames() + ") or --format=NAME. \"-\" is standard input or output.\n"
                        "To .mivm: --name (default: the input's base name), --version-record (default\n"
                        "1.0.0.0-dev), --info (default empty); --skip-unsupported leaves out links, devices,\n"
                        "FIFOs and files of 4 GiB or more with a warning instead of failing.\n";
    // --skip-unsupported, marked false, is the option read with Has below; the ones marked true
    // are read with Value.
    rules.options = {{"--format", true}, {"--name", true}, {"--version-record", true}, {"--info", true}, {"--skip-unsupported", false}};
    rules.minArguments = 2;
    rules.maxArguments = 2;
    rules.pathArguments = 2;
    // `rules` is captured by reference for RefuseCommandLine; it lives in main for the whole call.
    return Tool::ToolMain(argc, argv, rules, [&rules](const Tool::Arguments& parsed) {
        const std::string& outputName = parsed.positional[1];
        std::optional<Tool::ArchiveFormat> format;
        // --format wins over the extension and is the only way to name a format when the output is
        // standard output.
        if (const auto formatName = parsed.Value("--format")) {
            format = Tool::FormatByName(*formatName);
            if (!format) return Tool::RefuseCommandLine(parsed, rules, "unknown format " + *formatName + " (known: " + Tool::FormatNames() + ")");
        } else if (outputName == "-") {
            return Tool::RefuseCommandLine(parsed, rules, "writing to standard output needs --format=NAME (one of " + Tool::FormatNames() + ")");
        } else {
            format = Tool::FormatByExtension(outputName);
            if (!format) {
                return Tool::RefuseCommandLine(parsed, rules, "cannot tell the format of " + outputName +
                                                                  " from its extension; give --format=NAME (one of " + Tool::FormatNames() + ")");
            }
        }
        // The default text goes through the same parser as a given one.
        const std::string versionText = parsed.Value("--version-record").value_or("1.0.0.0-dev");
        const auto version = Tool::ParseVersion(versionText);
        if (!version) {
            return Tool::RefuseCommandLine(parsed, rules, "malformed version " + versionText +
                                                              " (expected major.minor.patch.build-stage, e.g. 1.2.3.4-beta)");
        }
        // Repacks the parsed command line into the plain struct Convert takes.
        Arguments arguments;
        arguments.positional = parsed.positional;
        arguments.name = parsed.Value("--name");
        arguments.info = parsed.Value("--info").value_or("");
        arguments.skipUnsupported = parsed.Has("--skip-unsupported");
        // Both dereferences hold: every branch that leaves format or version empty has already
        // returned.
        return Convert(arguments, *format, *version);
    });
}
