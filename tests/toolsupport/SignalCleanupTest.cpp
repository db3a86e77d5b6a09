// The cleanup a tool runs when a signal ends it: run in a child process, since the signal must
// really end the process for the status to be checked.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>

#include "toolsupport/SignalCleanup.hpp"

namespace {

struct ChildEnd {
    bool signaled = false;
    int signal = 0;
    int status = -1;
    std::string written;  ///< what the child's actions wrote to the pipe
};

/// Runs `body` in a child whose file descriptor `*pipeEnd` leads back to the parent; the child
/// exits with 0 when `body` returns.
ChildEnd RunChild(const std::function<void(int pipeEnd)>& body) {
    int fds[2];
    if (pipe(fds) != 0) ADD_FAILURE() << "pipe: " << std::strerror(errno);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        body(fds[1]);
        _exit(0);
    }
    close(fds[1]);
    ChildEnd end;
    char buffer[64];
    ssize_t n = 0;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) end.written.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    end.signaled = WIFSIGNALED(wstatus);
    if (end.signaled) end.signal = WTERMSIG(wstatus);
    if (WIFEXITED(wstatus)) end.status = WEXITSTATUS(wstatus);
    return end;
}

/// The action under test: writes its letter to the pipe, with nothing but `write`.
struct Mark {
    int fd;
    char letter;
};
void WriteMark(void* context) {
    const auto* mark = static_cast<const Mark*>(context);
    [[maybe_unused]] const ssize_t n = write(mark->fd, &mark->letter, 1);
}

TEST(SignalCleanupTest, EachSignalRunsTheActionOnceThenEndsTheProcessWithThatSignal) {
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        SCOPED_TRACE(strsignal(sig));
        const ChildEnd end = RunChild([sig](int fd) {
            // A child of a harness that ignores nothing: make sure of it.
            signal(sig, SIG_DFL);
            Mark mark{fd, 'a'};
            Tool::SignalCleanup cleanup(WriteMark, &mark);
            raise(sig);
            raise(sig);  // not reached: the first one ends the process
            [[maybe_unused]] const ssize_t n = write(fd, "survived", 8);
        });
        EXPECT_TRUE(end.signaled);
        EXPECT_EQ(end.signal, sig);
        EXPECT_EQ(end.written, "a");
    }
}

TEST(SignalCleanupTest, NestedActionsRunNewestFirstAndAWithdrawnOneNotAtAll) {
    const ChildEnd end = RunChild([](int fd) {
        signal(SIGTERM, SIG_DFL);
        Mark outer{fd, 'o'}, middle{fd, 'm'}, inner{fd, 'i'};
        Tool::SignalCleanup first(WriteMark, &outer);
        {
            Tool::SignalCleanup withdrawn(WriteMark, &middle);
        }
        Tool::SignalCleanup second(WriteMark, &middle);
        Tool::SignalCleanup third(WriteMark, &inner);
        kill(getpid(), SIGTERM);
    });
    EXPECT_TRUE(end.signaled);
    EXPECT_EQ(end.signal, SIGTERM);
    EXPECT_EQ(end.written, "imo");
}

TEST(SignalCleanupTest, ASignalStartedIgnoredStaysIgnored) {
    const ChildEnd end = RunChild([](int fd) {
        signal(SIGHUP, SIG_IGN);
        Mark mark{fd, 'a'};
        Tool::SignalCleanup cleanup(WriteMark, &mark);
        raise(SIGHUP);
        [[maybe_unused]] const ssize_t n = write(fd, "went on", 7);
    });
    EXPECT_FALSE(end.signaled);
    EXPECT_EQ(end.status, 0);
    EXPECT_EQ(end.written, "went on");
}

int handlerCalls = 0;
void CountingHandler(int) { ++handlerCalls; }

TEST(SignalCleanupTest, TheLastObjectGoneRestoresTheHandlersThatWereThere) {
    const ChildEnd end = RunChild([](int fd) {
        signal(SIGINT, CountingHandler);
        signal(SIGPIPE, SIG_DFL);
        Mark mark{fd, 'a'};
        {
            Tool::SignalCleanup outer(WriteMark, &mark);
            Tool::SignalCleanup inner(WriteMark, &mark);
        }
        raise(SIGINT);
        struct sigaction now {};
        sigaction(SIGPIPE, nullptr, &now);
        const std::string report = std::string(handlerCalls == 1 ? "counted" : "lost") + (now.sa_handler == SIG_DFL ? " default" : " changed");
        [[maybe_unused]] const ssize_t n = write(fd, report.data(), report.size());
    });
    EXPECT_FALSE(end.signaled);
    EXPECT_EQ(end.written, "counted default");
}

} // namespace
