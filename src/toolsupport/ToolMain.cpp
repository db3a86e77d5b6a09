/*
 * Reads a tool's command line by its CommandLine rules into an Arguments value, then runs the
 * tool's body inside RunReportingFailures. That function turns any exception into one escaped line
 * on standard error and a status, and checks that standard output was delivered. The "--version"
 * check comes before any parsing, and "--help" returns before any argument count is checked.
 * RefuseWithUsage gives every refusal the same shape: the reason, then the usage line, on standard
 * error, with status 1.
 */
#include "toolsupport/ToolMain.hpp"

#include <cstdio>
#include <optional>
#include <exception>
#include <cstring>
#include <string>

#include <mivra/framework/filesystem/FileError.hpp>
#include "toolsupport/Messages.hpp"

namespace Tool {

namespace {

// The line is built whole before a single fwrite, so the tool name, the message and the line end
// reach standard error together. Only the message is escaped.
void PrintFailure(const char* toolName, const std::string& message) {
    const std::string line = std::string(toolName) + ": " + EscapeForTerminal(message) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

} // namespace

// Each catch returns at once, so the output check below runs only when body returned normally.
// UsageError is caught before std::exception, which it also derives from, so it keeps status 1.
int RunReportingFailures(const char* toolName, const std::function<int()>& body) {
    int status = FailureStatus;
    try {
        status = body();
    } catch (const UsageError& e) {
        PrintFailure(toolName, e.what());
        return UsageStatus;
    } catch (const Orvane::Framework::Filesystem::FileError& e) {
        PrintFailure(toolName, e.Action() + " " + NameForMessage(e.Name()) + ": " + e.code().message());
        return FailureStatus;
    } catch (const std::exception& e) {
        PrintFailure(toolName, e.what());
        return FailureStatus;
    } catch (...) {
        std::fprintf(stderr, "%s: unknown failure\n", toolName);
        return FailureStatus;
    }
    // Buffered output can fail only when it is flushed, so a write error held in the buffer
    // surfaces here and turns even a status of 0 into FailureStatus.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "%s: could not write to standard output\n", toolName);
        return FailureStatus;
    }
    return status;
}

bool Arguments::Has(const std::string& name) const {
    for (const auto& option : options) {
        if (option.first == name) return true;
    }
    return false;
}

// The loop keeps overwriting, so the last occurrence wins: "--format=a --format=b" gives "b". No
// occurrence gives nullopt, and an option that takes no value gives "".
std::optional<std::string> Arguments::Value(const std::string& name) const {
    std::optional<std::string> value;
    for (const auto& option : options) {
        if (option.first == name) value = option.second;
    }
    return value;
}

namespace {

void PrintUsageTo(FILE* stream, const std::string& program, const CommandLine& rules) {
    const std::string line = "USAGE: " + program + " " + rules.usage + "\n";
    std::fwrite(line.data(), 1, line.size(), stream);
}

/// The reason, then the usage line, on standard error; the status of a refused command line.
int RefuseWithUsage(const std::string& program, const CommandLine& rules, const std::string& reason) {
    if (!reason.empty()) PrintFailure(rules.toolName, reason);
    PrintUsageTo(stderr, program, rules);
    return UsageStatus;
}

const OptionRule* FindOption(const CommandLine& rules, const std::string& name) {
    for (const auto& option : rules.options) {
        if (option.name == name) return &option;
    }
    return nullptr;
}

} // namespace

int ToolMain(int argc, char** argv, const CommandLine& rules, const std::function<int(const Arguments&)>& body) {
    Arguments arguments;
    // The name as invoked is printed as it is in the usage line, as every shell tool does, but
    // escaped: it can hold any byte.
    arguments.program = EscapeForTerminal(argc > 0 && argv[0] != nullptr ? argv[0] : rules.toolName);
    // Because this is checked before parsing, a lone "--version" answers even for a tool that
    // requires arguments.
    if (AsksForVersion(argc, argv)) {
        PrintToolVersion(rules.toolName);
        return 0;
    }
    const auto printHelp = [&] {
        PrintUsageTo(stdout, arguments.program, rules);
        std::fwrite(rules.description.data(), 1, rules.description.size(), stdout);
        return std::fflush(stdout) == 0 ? 0 : FailureStatus;
    };

    if (rules.positionalOnly) {
        // Only a lone "--help" is special here. Every other word, dash-led or not, is positional,
        // and surplus words are dropped rather than refused.
        if (argc == 2 && std::strcmp(argv[1], "--help") == 0) return printHelp();
        for (int i = 1; i < argc; ++i) arguments.positional.emplace_back(argv[i]);
        if (arguments.positional.size() < rules.minArguments) {
            PrintUsageTo(stdout, arguments.program, rules);
            return UsageStatus;
        }
        if (arguments.positional.size() > rules.maxArguments) arguments.positional.resize(rules.maxArguments);
    } else {
        bool optionsEnded = false;
        for (int i = 1; i < argc; ++i) {
            const std::string word = argv[i];
            if (optionsEnded || word == "-" || word.empty() || word[0] != '-') {
                arguments.positional.push_back(word);
                continue;
            }
            if (word == "--") {
                optionsEnded = true;
                continue;
            }
            if (word == "--help") return printHelp();
            // A long option splits at its first "=": "--format=x=y" gives the name "--format" and
            // the value "x=y". "--flag=" gives an empty glued value, which an option that takes no
            // value still refuses.
            const bool isLong = word.rfind("--", 0) == 0;
            std::string name = word;
            std::optional<std::string> glued;
            if (isLong) {
                const size_t equals = word.find('=');
                if (equals != std::string::npos) {
                    name = word.substr(0, equals);
                    glued = word.substr(equals + 1);
                }
            } else if (word.size() > 2 && FindOption(rules, word) == nullptr) {
                // "-oro": a short option with its value glued on.
                const OptionRule* shortOption = FindOption(rules, word.substr(0, 2));
                // A rule matching the whole word is tried first. Otherwise "-oro" splits into "-o"
                // and "ro" only when "-o" takes a value; in every other case the word stays whole.
                if (shortOption != nullptr && shortOption->takesValue) {
                    name = word.substr(0, 2);
                    glued = word.substr(2);
                }
            }
            const OptionRule* option = FindOption(rules, name);
            if (option == nullptr) {
                // A word led by one dash names a file as any other: "-x" may be a folder.
                if (!isLong) {
                    arguments.positional.push_back(word);
                    continue;
                }
                return RefuseWithUsage(arguments.program, rules, "unknown option " + name);
            }
            if (!option->takesValue) {
                if (glued) return RefuseWithUsage(arguments.program, rules, name + " takes no value");
                arguments.options.emplace_back(name, "");
                continue;
            }
            if (!glued) {
                if (i + 1 >= argc) return RefuseWithUsage(arguments.program, rules, name + " needs a value");
                // The next word is taken as the value whatever it looks like, so "-o --help" sets
                // -o to "--help". When the option is the last word, it is refused.
                glued = argv[++i];
            }
            arguments.options.emplace_back(name, *glued);
        }
        if (arguments.positional.size() < rules.minArguments) return RefuseWithUsage(arguments.program, rules, "");
        if (arguments.positional.size() > rules.maxArguments) {
            // The reason names the first surplus word: with maxArguments 2 and the words x y z, it
            // reads "unexpected argument z".
            return RefuseWithUsage(arguments.program, rules,
                                     "unexpected argument " + arguments.positional[rules.maxArguments]);
        }
    }
    // Only the first pathArguments positional words are checked; with SIZE_MAX, the size bound
    // ends the loop. The message counts arguments from 1.
    for (size_t i = 0; i < arguments.positional.size() && i < rules.pathArguments; ++i) {
        if (arguments.positional[i].empty()) {
            PrintFailure(rules.toolName, "argument " + std::to_string(i + 1) + " is empty; it must name a file");
            return UsageStatus;
        }
    }
    return RunReportingFailures(rules.toolName, [&] { return body(arguments); });
}

int RefuseCommandLine(const Arguments& arguments, const CommandLine& rules, const std::string& reason) {
    return RefuseWithUsage(arguments.program, rules, reason);
}

void PrintToolVersion(const char* toolName) { std::printf("%s %s\n", toolName, MIVRA_PROJECT_VERSION); }

bool AsksForVersion(int argc, char** argv) { return argc == 2 && std::strcmp(argv[1], "--version") == 0; }

} // namespace Tool
