#pragma once

// How a tool's run starts and ends: its command line, its status, its failure message, its
// answers to --help and --version.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace Tool {

/// Status of a run that failed inside the library.
constexpr int FailureStatus = 2;
/// Status of a command line the tool refuses.
constexpr int UsageStatus = 1;

/// A request the tool refuses before doing any work (writing an archive to a terminal, an
/// unknown format): like a usage error, it ends the run with status 1 and its one-line reason.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// One option a tool accepts: a long one ("--format") takes its value as "--format=NAME" or
/// as the next argument, a short one ("-o") as the next argument or glued on ("-oro").
struct OptionRule {
    std::string name;
    bool takesValue = false;
};

/// How a tool reads its command line.
struct CommandLine {
    const char* toolName = "";
    /// The usage line's words after the program name: "<archive.mivm> <dirasroot>".
    std::string usage;
    /// What `--help` prints after the usage line; ends with a line end when not empty.
    std::string description;
    std::vector<OptionRule> options;
    /// How many arguments besides the options; too few or too many is a usage error.
    size_t minArguments = 0;
    size_t maxArguments = SIZE_MAX;
    /// How many of the first arguments name files: an empty one is refused. `SIZE_MAX`: all.
    size_t pathArguments = 0;
    /// A command line fixed by position alone, as the extraction command's is: nothing is
    /// read as an option but a lone "--help" or "--version", too few arguments print the usage
    /// on standard output, and arguments after `maxArguments` are ignored.
    bool positionalOnly = false;
};

/// A command line as `ToolMain` read it.
struct Arguments {
    /// The program name as invoked, for messages that repeat the usage.
    std::string program;
    std::vector<std::string> positional;
    /// Options in the order given, each with its value ("" for one that takes none).
    std::vector<std::pair<std::string, std::string>> options;

    bool Has(const std::string& name) const;
    /// The value of the last `name` given.
    std::optional<std::string> Value(const std::string& name) const;
};

/// The one entry routine of every tool. Reads `argv` by `rules`:
/// - "--version" as the only argument prints "<tool> <project version>", status 0;
/// - "--help" (the only argument, for a `positionalOnly` tool; anywhere before "--" for the
///   others) prints the usage line and the description on standard output, status 0;
/// - too few or too many arguments, an unknown option ("-"-led words that are not options are
///   arguments, except "--"-led ones) or an option without its value print the reason and the
///   usage line on standard error, status 1; "--" ends the options;
/// - an empty path argument is refused on standard error, status 1.
/// Then runs `body` as `RunReportingFailures` does and returns its status.
int ToolMain(int argc, char** argv, const CommandLine& rules, const std::function<int(const Arguments&)>& body);

/// Refuses a command line the tool found wrong after reading it (a malformed version): prints
/// "<tool>: <reason>" (escaped) and the usage line on standard error; returns `UsageStatus`.
int RefuseCommandLine(const Arguments& arguments, const CommandLine& rules, const std::string& reason);

/// Runs `body` and returns its status. Any exception ends the run with "<tool>: <message>" on
/// standard error and `FailureStatus` (`UsageStatus` for a `UsageError`); so does output that
/// could not be delivered, since a result nobody received is not a success. The message is the
/// exception's `what()`, or for a `FileError` its action, name and the host's reason, the name
/// kept whole up to 1024 bytes (a longer one is cut there and its length given);
/// either way escaped as `EscapeForTerminal` does, so a hostile name can neither cut the
/// message nor drive the terminal.
int RunReportingFailures(const char* toolName, const std::function<int()>& body);

/// Prints "<tool> <project version>" on standard output: the answer to `--version`.
void PrintToolVersion(const char* toolName);

/// True when `argv` holds exactly one argument and it is "--version".
bool AsksForVersion(int argc, char** argv);

} // namespace Tool
