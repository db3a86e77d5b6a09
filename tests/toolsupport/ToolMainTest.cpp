// The one entry routine of the tools, with the kinds of options a tool may declare: flags and
// short options with values (a mount tool's "-f" and "-o X"), long ones with values. The
// tools' own command lines are run as processes in the tool tests.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "toolsupport/ToolMain.hpp"

namespace {

// Defaults of -1 and false stay in place when ToolMain refuses the command line, so a test can
// tell that the tool's body never ran.
struct Outcome {
    int status = -1;
    bool ran = false;
    Tool::Arguments arguments;
};

// Declares a mount-like command line: "-f" takes no value, "-o" and "--mode" take one, and exactly
// two positional arguments are required.
Outcome RunToolMain(std::vector<std::string> words) {
    Tool::CommandLine rules;
    rules.toolName = "sometool";
    rules.usage = "[-f] [-o OPTIONS] [--mode=NAME] <archive> <mountpoint>";
    rules.options = {{"-f", false}, {"-o", true}, {"--mode", true}};
    rules.minArguments = 2;
    rules.maxArguments = 2;
    rules.pathArguments = 2;
    // The tool name goes first as argv[0] and is counted in argc; argv points into `words`, which
    // outlives the ToolMain call.
    words.insert(words.begin(), "sometool");
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    Outcome outcome;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    // The callback only records that it ran and copies the parsed arguments; it returns 0, so rows
    // that parse cleanly must end with status 0.
    outcome.status = Tool::ToolMain(static_cast<int>(words.size()), argv.data(), rules, [&](const Tool::Arguments& arguments) {
        outcome.ran = true;
        outcome.arguments = arguments;
        return 0;
    });
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    return outcome;
}

} // namespace

TEST(ToolMainTest, ReadsFlagsAndOptionsWithValuesInEveryForm) {
    struct Row {
        const char* name;
        std::vector<std::string> words;
        std::vector<std::pair<std::string, std::string>> options;
        std::vector<std::string> positional;
    };
    const std::vector<Row> rows = {
        {"a flag and a value apart", {"-f", "-o", "ro,allow_other", "a.mivm", "mnt"}, {{"-f", ""}, {"-o", "ro,allow_other"}}, {"a.mivm", "mnt"}},
        {"a value glued on", {"-oro", "a.mivm", "mnt"}, {{"-o", "ro"}}, {"a.mivm", "mnt"}},
        {"options after the names", {"a.mivm", "mnt", "-f", "--mode", "x"}, {{"-f", ""}, {"--mode", "x"}}, {"a.mivm", "mnt"}},
        {"a long value after =", {"--mode=", "a.mivm", "mnt"}, {{"--mode", ""}}, {"a.mivm", "mnt"}},
        {"repeated, in order", {"-o", "a", "-o", "b", "a.mivm", "mnt"}, {{"-o", "a"}, {"-o", "b"}}, {"a.mivm", "mnt"}},
        {"-- ends the options", {"--", "-f", "-o"}, {}, {"-f", "-o"}},
        {"undeclared single-dash words and - are names", {"-x", "-"}, {}, {"-x", "-"}},
    };
    // Options are compared as ordered pairs, with a flag such as "-f" carrying an empty value, and
    // positional names are compared in order.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Outcome outcome = RunToolMain(row.words);
        EXPECT_EQ(outcome.status, 0);
        ASSERT_TRUE(outcome.ran);
        EXPECT_EQ(outcome.arguments.options, row.options);
        EXPECT_EQ(outcome.arguments.positional, row.positional);
    }
    // With "-o" given twice, Value returns the last value, "b". An option that is absent gives
    // false from Has and nullopt from Value.
    const Outcome repeated = RunToolMain({"-o", "a", "-o", "b", "a.mivm", "mnt"});
    EXPECT_EQ(repeated.arguments.Value("-o"), std::optional<std::string>("b"));
    EXPECT_TRUE(repeated.arguments.Has("-o"));
    EXPECT_FALSE(repeated.arguments.Has("-f"));
    EXPECT_EQ(repeated.arguments.Value("--mode"), std::nullopt);
}

TEST(ToolMainTest, RefusesWhatItCannotReadWithoutRunningTheTool) {
    struct Row {
        const char* name;
        std::vector<std::string> words;
        int status;
    };
    const std::vector<Row> rows = {
        {"an option without its value", {"a.mivm", "mnt", "-o"}, 1},
        {"a short flag with something glued on is a name: one too many", {"-f1", "a.mivm", "mnt"}, 1},
        {"an unknown long option", {"--fast", "a.mivm", "mnt"}, 1},
        {"too few names", {"-f", "a.mivm"}, 1},
        {"too many names", {"a.mivm", "mnt", "more"}, 1},
        {"an empty name", {"a.mivm", ""}, 1},
        {"--help", {"-f", "--help"}, 0},
    };
    // Every row, including "--help", must stop before the callback runs. "--help" still returns 0,
    // and the refusals return 1.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Outcome outcome = RunToolMain(row.words);
        EXPECT_FALSE(outcome.ran);
        EXPECT_EQ(outcome.status, row.status);
    }
}
