/*
 * Starts a program with posix_spawn, its standard output and error redirected into files inside a
 * private TempDir, and reads those files after waitpid. StartedProcess owns the child until Wait
 * reaps it; RunProcess is a StartedProcess waited for at once. The output goes to files rather
 * than pipes, so it is read only once the child has ended.
 */
#include "support/RunProcess.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

#include "support/TempDir.hpp"

extern char** environ;

namespace MivraTest {

namespace {
std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
} // namespace

StartedProcess::StartedProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                               const std::filesystem::path& workingDirectory, const std::filesystem::path& stdinPath)
    : capture(std::make_unique<TempDir>()) {
    const auto outPath = *capture / "out";
    const auto errPath = *capture / "err";
    // Without a given input the child reads /dev/null and sees end of input at once.
    const std::string input = stdinPath.empty() ? std::string("/dev/null") : stdinPath.string();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The file actions run in order, so a relative stdinPath is opened against the parent's
    // working directory, before the change into workingDirectory.
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());

    // argv[0] is the program path; argv points into argvStrings, which must outlive the spawn.
    std::vector<std::string> argvStrings{program.string()};
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : argvStrings) argv.push_back(s.data());
    argv.push_back(nullptr);

    // Started as a shell starts a command: every signal at its default action and none
    // blocked, whatever the harness running the tests ignores or blocks.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t started = 0;
    // posix_spawn does not search the PATH, so program must be a path to the executable; the child
    // inherits the parent's environment.
    const int rc = posix_spawn(&started, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The action and attribute objects are already destroyed here, and pid stays -1, so the
    // destructor does nothing.
    if (rc != 0) throw std::runtime_error("could not start " + program.string());
    pid = started;
}

StartedProcess::~StartedProcess() {
    if (pid <= 0) return;
    // SIGKILL cannot be caught or ignored, so the waitpid after it returns and reaps the child.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

ProcessResult StartedProcess::Wait() {
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    // Setting pid to -1 keeps the destructor from killing a process already reaped.
    pid = -1;
    ProcessResult result;
    // Example: a child killed by SIGKILL, signal 9, gives status 137, as a shell reports it.
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    result.out = Slurp(*capture / "out");
    result.err = Slurp(*capture / "err");
    return result;
}

ProcessResult RunProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const std::filesystem::path& workingDirectory, const std::filesystem::path& stdinPath) {
    // The temporary is waited for and then destroyed; its pid is -1 by then, so nothing is killed,
    // and its capture folder goes only after the output has been read.
    return StartedProcess(program, args, workingDirectory, stdinPath).Wait();
}

} // namespace MivraTest
