// Running a child: /bin/sh runs a few lines of script as the child, whose
// output comes back through a pipe or a pseudo-terminal line by line, whose
// end is reported, and which is stopped, killed at the limit or cut off as
// a reader such as head cuts it off. The test process takes in the orphans
// of what it starts, so that after every case it can tell that no child is
// left behind, neither unreaped nor running on its own.
#include "cmdutil/child.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <ostream>
#include <sched.h>
#include <string>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace paintshop::cmdutil {
namespace {

// Whether any child of this process is left, reaped or not, its own or
// one that came to it as an orphan.
testing::AssertionResult no_child_left() {
    errno = 0;
    pid_t left = waitpid(-1, nullptr, WNOHANG);
    if (left == -1 && errno == ECHILD)
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << (left > 0 ? "an unreaped child " + std::to_string(left)
                        : std::string("a child still running"));
}

class ChildTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    }
    void TearDown() override {
        EXPECT_TRUE(no_child_left());
    }
};

// A line as the line hook was handed it.
struct Seen {
    std::string text;
    bool whole;
    bool operator==(const Seen &o) const {
        return text == o.text && whole == o.whole;
    }
};

void PrintTo(const Seen &s, std::ostream *os) {
    *os << '"' << s.text << '"' << (s.whole ? "" : " (no line end)");
}

struct ChildCase {
    const char *name;
    std::string script; // for /bin/sh -c
    Sink out = Sink::pipe;
    std::string input = {}; // standard input through a pipe; else /dev/null
    double limit = 20;      // seconds
    double stop_after = 0;  // seconds
    int stop_signal = SIGINT;
    size_t close_after = 0; // lines
    // What must come of it.
    std::vector<Seen> lines = {};
    std::string err = {};
    bool exited = true;
    int status = 0;
    int signal = 0;
    bool timed_out = false;
};

void PrintTo(const ChildCase &c, std::ostream *os) {
    *os << c.name;
}

const char *const endless = "while :; do :; done";

const ChildCase children[] = {
    {.name = "PipeWholeLines",
     .script = "printf 'one\\ntwo\\n'",
     .lines = {{"one", true}, {"two", true}}},
    {.name = "PipePartialLastLine",
     .script = "printf 'one\\ntwo'",
     .lines = {{"one", true}, {"two", false}}},
    {.name = "PipeEmptyLines",
     .script = "printf '\\n\\nthree\\n'",
     .lines = {{"", true}, {"", true}, {"three", true}}},
    {.name = "PipeIsNoTerminal",
     .script = "if [ -t 1 ]; then echo terminal; else echo other; fi",
     .lines = {{"other", true}}},
    {.name = "TerminalIsATerminal",
     .script = "if [ -t 1 ]; then echo terminal; else echo other; fi",
     .out = Sink::terminal,
     .lines = {{"terminal", true}}},
    {.name = "TerminalKeepsTheLineEndsAsWritten",
     .script = "printf 'a\\r\\nb\\n'",
     .out = Sink::terminal,
     .lines = {{"a\r", true}, {"b", true}}},
    {.name = "TerminalPartialLastLine",
     .script = "printf 'x\\ny'",
     .out = Sink::terminal,
     .lines = {{"x", true}, {"y", false}}},
    {.name = "StandardErrorApart",
     .script = "echo oops >&2; echo out",
     .lines = {{"out", true}},
     .err = "oops\n"},
    {.name = "DevFullFailsEveryWrite",
     .script = "echo x 2>/dev/null; echo \"status $?\" >&2",
     .out = Sink::full,
     .err = "status 1\n"},
    {.name = "ExitStatus",
     .script = "echo bye; exit 3",
     .lines = {{"bye", true}},
     .status = 3},
    {.name = "EndedBySignal",
     .script = "kill -TERM $$; echo survived",
     .exited = false,
     .signal = SIGTERM},
    {.name = "StandardInputEmptyUnlessGiven",
     .script = "cat; echo done",
     .lines = {{"done", true}}},
    {.name = "StandardInputGiven",
     .script = "cat",
     .input = "fed\nin",
     .lines = {{"fed", true}, {"in", false}}},
    {.name = "NeverEndingKilledAtTheLimit",
     .script = std::string("echo started; ") + endless,
     .limit = 0.3,
     .lines = {{"started", true}},
     .exited = false,
     .signal = SIGKILL,
     .timed_out = true},
    {.name = "KilledAtTheLimitKeepsItsPartialLine",
     .script = std::string("printf half; ") + endless,
     .limit = 0.3,
     .lines = {{"half", false}},
     .exited = false,
     .signal = SIGKILL,
     .timed_out = true},
    {.name = "ClosedItsOutputAndWentOnKilledAtTheLimit",
     .script = std::string("echo bye; exec >&- 2>&-; ") + endless,
     .limit = 0.3,
     .lines = {{"bye", true}},
     .exited = false,
     .signal = SIGKILL,
     .timed_out = true},
    {.name = "ClosedItsOutputAndWentOnStoppedAtItsTime",
     .script = std::string("exec >&- 2>&-; ") + endless,
     .stop_after = 0.2,
     .exited = false,
     .signal = SIGINT},
    {.name = "StoppedAtItsTimeByItsDefaultAction",
     .script = std::string("echo ready; ") + endless,
     .stop_after = 0.2,
     .lines = {{"ready", true}},
     .exited = false,
     .signal = SIGINT},
    {.name = "StoppedAtItsTimeByACaughtSignal",
     .script = std::string("trap 'echo stopped; exit 7' TERM; echo ready; ") +
               endless,
     .stop_after = 0.2,
     .stop_signal = SIGTERM,
     .lines = {{"ready", true}, {"stopped", true}},
     .status = 7},
    {.name = "ClosedEarlyAsHeadDoes",
     .script = "while :; do echo y; done",
     .close_after = 3,
     .lines = {{"y", true}, {"y", true}, {"y", true}},
     .exited = false,
     .signal = SIGPIPE},
};

class Child : public ChildTest,
              public testing::WithParamInterface<ChildCase> {};

TEST_P(Child, ReadsItsLinesAndReportsItsEnd) {
    const ChildCase &c = GetParam();
    Spawn spawn;
    spawn.argv = {"/bin/sh", "-c", c.script};
    spawn.out = c.out;
    spawn.err = Sink::pipe;
    int input[2] = {-1, -1};
    if (!c.input.empty()) {
        ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
        ASSERT_EQ(write(input[1], c.input.data(), c.input.size()),
                  static_cast<ssize_t>(c.input.size()));
        close(input[1]);
        spawn.input = input[0];
    }
    Watch watch;
    watch.limit = c.limit;
    watch.stop_after = c.stop_after;
    watch.stop_signal = c.stop_signal;
    std::vector<Seen> lines;
    double last_at = 0;
    watch.line = [&](const std::string &text, double at, bool whole) {
        EXPECT_GE(at, last_at) << "a line stamped before the one before it";
        last_at = at;
        lines.push_back({text, whole});
        return c.close_after == 0 || lines.size() < c.close_after;
    };
    Finished f = run(spawn, watch);
    if (input[0] >= 0)
        close(input[0]);
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(f.err, c.err);
    EXPECT_EQ(f.out, "") << "lines given to the hook are not kept again";
    EXPECT_EQ(f.exited, c.exited);
    if (c.exited) {
        EXPECT_EQ(f.status, c.status);
    } else {
        EXPECT_EQ(f.signal, c.signal) << strsignal(f.signal);
    }
    EXPECT_EQ(f.timed_out, c.timed_out);
    if (c.timed_out) {
        EXPECT_GE(f.ended_at, c.limit);
    }
    if (c.stop_after > 0) {
        EXPECT_GE(f.stopped_at, c.stop_after);
        EXPECT_GE(f.ended_at, f.stopped_at);
    } else {
        EXPECT_EQ(f.stopped_at, -1);
    }
}

INSTANTIATE_TEST_SUITE_P(Scripts, Child, testing::ValuesIn(children),
                         [](const auto &info) { return info.param.name; });

// Without a line hook, the output is kept whole, line ends and all.
TEST_F(ChildTest, KeepsTheOutputWholeWithoutALineHook) {
    Spawn spawn;
    spawn.argv = {"/bin/sh", "-c", "printf 'a\\nb'; echo e >&2"};
    spawn.out = Sink::pipe;
    Finished f = run(spawn);
    EXPECT_EQ(f.out, "a\nb");
    EXPECT_EQ(f.err, "") << "standard error went to /dev/null";
    EXPECT_TRUE(f.exited && f.status == 0);
}

// The stop hook is asked while the child runs, and its stop sent once.
TEST_F(ChildTest, StopsWhenTheCallerAsks) {
    Spawn spawn;
    spawn.argv = {"/bin/sh", "-c",
                  std::string("trap 'echo stopped; exit 5' INT; echo ready; ") +
                      endless};
    spawn.out = Sink::terminal;
    Watch watch;
    watch.limit = 20;
    bool ready = false;
    int asked_after = 0;
    watch.stop_now = [&] {
        asked_after += ready ? 1 : 0;
        return ready;
    };
    std::vector<std::string> lines;
    watch.line = [&](const std::string &text, double, bool) {
        lines.push_back(text);
        ready = ready || text == "ready";
        return true;
    };
    Finished f = run(spawn, watch);
    EXPECT_EQ(lines, (std::vector<std::string>{"ready", "stopped"}));
    EXPECT_TRUE(f.exited && f.status == 5);
    EXPECT_FALSE(f.timed_out);
    EXPECT_GT(f.stopped_at, 0);
    EXPECT_EQ(asked_after, 1) << "asked again after it had stopped";
}

// A child that stops itself is continued when the caller asks, once per
// stop, and goes on to its end. SIGSTOP stops a child whatever its group.
TEST_F(ChildTest, ContinuesAChildThatStopsItselfWhenAsked) {
    Spawn spawn;
    spawn.argv = {"/bin/sh", "-c",
                  "echo before; kill -STOP $$; echo between; kill -STOP $$; "
                  "echo after"};
    spawn.out = Sink::pipe;
    Watch watch;
    watch.limit = 30;
    watch.continue_stopped = true;
    Finished f = run(spawn, watch);
    EXPECT_EQ(f.out, "before\nbetween\nafter\n");
    EXPECT_TRUE(f.exited && f.status == 0);
    EXPECT_FALSE(f.timed_out);
    EXPECT_EQ(f.continued, 2);
}

// The child starts with the signals at their default action and none
// blocked, whatever the caller ignores or blocks. (Not SIGQUIT, whose
// default action would leave a core file where core files are kept.)
struct CallerSignal {
    const char *name;
    int signal;
    bool ignored; // else blocked
};

void PrintTo(const CallerSignal &c, std::ostream *os) {
    *os << c.name;
}

class Signals : public ChildTest,
                public testing::WithParamInterface<CallerSignal> {};

TEST_P(Signals, ReachTheChildAsATerminalSendsThem) {
    const CallerSignal &c = GetParam();
    struct sigaction old_action;
    sigset_t one, old_mask;
    sigemptyset(&one);
    sigaddset(&one, c.signal);
    if (c.ignored) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(c.signal, &ignore, &old_action);
    } else {
        sigprocmask(SIG_BLOCK, &one, &old_mask);
    }
    Spawn spawn;
    spawn.argv = {"/bin/sh", "-c",
                  "kill -" + std::string(sigabbrev_np(c.signal)) +
                      " $$; echo survived"};
    spawn.out = Sink::pipe;
    Finished f = run(spawn);
    if (c.ignored)
        sigaction(c.signal, &old_action, nullptr);
    else
        sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    EXPECT_EQ(f.out, "");
    EXPECT_FALSE(f.exited);
    EXPECT_EQ(f.signal, c.signal);
}

const CallerSignal caller_signals[] = {
    {"IgnoredInterrupt", SIGINT, true},   {"IgnoredBrokenPipe", SIGPIPE, true},
    {"IgnoredTerminate", SIGTERM, true},  {"IgnoredHangUp", SIGHUP, true},
    {"BlockedTerminate", SIGTERM, false}, {"BlockedInterrupt", SIGINT, false},
};

INSTANTIATE_TEST_SUITE_P(Caller, Signals, testing::ValuesIn(caller_signals),
                         [](const auto &info) { return info.param.name; });

// One of this process's standard streams on a pipe for as long as this
// lives: standard input with a text in it, or an output stream, whose
// text taken() gives once the stream is back where it was.
class OnAPipe {
  public:
    explicit OnAPipe(int stream, const std::string &input = {})
        : stream_(stream), saved_(dup(stream)) {
        EXPECT_GE(saved_, 0);
        int ends[2];
        EXPECT_EQ(pipe(ends), 0);
        bool in = stream == 0;
        if (in) {
            EXPECT_EQ(write(ends[1], input.data(), input.size()),
                      static_cast<ssize_t>(input.size()));
        }
        dup2(ends[in ? 0 : 1], stream);
        close(ends[in ? 0 : 1]);
        if (in)
            close(ends[1]);
        else
            reader_ = ends[0];
    }
    ~OnAPipe() {
        taken();
    }
    OnAPipe(const OnAPipe &) = delete;
    OnAPipe &operator=(const OnAPipe &) = delete;

    std::string taken() {
        if (saved_ >= 0) {
            dup2(saved_, stream_);
            close(saved_);
            saved_ = -1;
        }
        std::string text;
        char buffer[256];
        ssize_t n;
        while (reader_ >= 0 && (n = read(reader_, buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<size_t>(n));
        if (reader_ >= 0)
            close(reader_);
        reader_ = -1;
        return text;
    }

  private:
    int stream_, saved_, reader_ = -1;
};

// Standard input is /dev/null unless the caller gives one: the child never
// reads what was meant for the caller.
TEST_F(ChildTest, DoesNotReadTheCallersInput) {
    OnAPipe input(0, "caller's\n");
    Spawn spawn;
    spawn.argv = {"/bin/sh", "-c", "cat; echo done"};
    spawn.out = Sink::pipe;
    Finished f = run(spawn);
    input.taken();
    EXPECT_EQ(f.out, "done\n");
}

// What the child is started with besides its streams.
TEST_F(ChildTest, GetsTheEnvironmentItIsGiven) {
    Spawn spawn;
    spawn.argv = {"/bin/sh", "-c", "echo \"$GREETING ${HOME-none}\""};
    spawn.env = std::vector<std::string>{"GREETING=hello"};
    spawn.out = Sink::pipe;
    EXPECT_EQ(run(spawn).out, "hello none\n");
}

// The group and the session that the child runs in: the caller's, or one
// of its own (a session of its own is a group of its own as well).
struct Belonging {
    const char *name;
    bool own_group, own_session;
};

void PrintTo(const Belonging &b, std::ostream *os) {
    *os << b.name;
}

class Groups : public ChildTest,
               public testing::WithParamInterface<Belonging> {};

TEST_P(Groups, AreOfItsOwnWhenAsked) {
    const Belonging &b = GetParam();
    Spawn spawn;
    spawn.argv = {"/bin/sh", "-c", "echo $$; cut -d' ' -f5,6 /proc/$$/stat"};
    spawn.out = Sink::pipe;
    spawn.own_group = b.own_group;
    spawn.own_session = b.own_session;
    Finished f = run(spawn);
    std::vector<std::string> ids = lines_of(f.out);
    ASSERT_EQ(ids.size(), 2u) << f.out;
    EXPECT_EQ(ids[0], std::to_string(f.pid));
    bool own = b.own_group || b.own_session;
    std::string group = std::to_string(own ? f.pid : getpgrp());
    std::string session = std::to_string(b.own_session ? f.pid : getsid(0));
    EXPECT_EQ(ids[1], group + " " + session);
}

INSTANTIATE_TEST_SUITE_P(Caller, Groups,
                         testing::Values(Belonging{"TheCallers", false, false},
                                         Belonging{"OwnGroup", true, false},
                                         Belonging{"OwnSession", false, true},
                                         Belonging{"OwnSessionAndGroup", true,
                                                   true}),
                         [](const testing::TestParamInfo<Belonging> &i) {
                             return std::string(i.param.name);
                         });

// The CPU that the child is pinned to, while the caller keeps those it
// had: the last that the caller may use, so that it is not the first by
// chance.
TEST_F(ChildTest, RunsOnTheCpuItIsGiven) {
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    int last = -1;
    for (int cpu = 0; cpu < CPU_SETSIZE; cpu++)
        if (CPU_ISSET(cpu, &before))
            last = cpu;
    Spawn spawn;
    spawn.argv = {"/bin/sh", "-c",
                  "while read -r key value; do [ \"$key\" = "
                  "Cpus_allowed_list: ] && echo \"$value\"; done "
                  "</proc/$$/status"};
    spawn.out = Sink::pipe;
    spawn.cpu = last;
    EXPECT_EQ(run(spawn).out, std::to_string(last) + "\n");
    cpu_set_t after;
    ASSERT_EQ(sched_getaffinity(0, sizeof after, &after), 0);
    EXPECT_TRUE(CPU_EQUAL(&before, &after));
}

// A CPU that the caller may not use is said, and nothing is started.
TEST_F(ChildTest, SaysWhatCpuItCannotRunOn) {
    Spawn spawn;
    spawn.argv = {"/bin/sh", "-c", "echo ran"};
    spawn.out = Sink::pipe;
    spawn.cpu = CPU_SETSIZE - 1;
    try {
        run(spawn);
        ADD_FAILURE() << "ran on a CPU that is not there";
    } catch (const ChildError &e) {
        EXPECT_EQ(e.action,
                  "cannot run on CPU " + std::to_string(CPU_SETSIZE - 1));
        EXPECT_EQ(e.error, EINVAL);
    }
}

// A child started by fork is started as by posix_spawn: its output, its
// environment, its session, the signals that it starts with at their
// default action; and what cannot be run is said alike.
class Ways : public ChildTest, public testing::WithParamInterface<bool> {};

TEST_P(Ways, StartTheChildAlike) {
    Spawn spawn;
    spawn.by_fork = GetParam();
    spawn.argv = {"/bin/sh", "-c",
                  "echo \"$GREETING\"; cut -d' ' -f6 /proc/$$/stat; exit 3"};
    spawn.env = std::vector<std::string>{"GREETING=hello"};
    spawn.out = Sink::terminal;
    spawn.own_session = true;
    Finished f = run(spawn);
    EXPECT_EQ(f.out, "hello\n" + std::to_string(f.pid) + "\n");
    EXPECT_TRUE(f.exited);
    EXPECT_EQ(f.status, 3);

    struct sigaction ignore = {}, before;
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGINT, &ignore, &before);
    spawn.argv = {"/bin/sh", "-c", "kill -INT $$; echo alive"};
    spawn.env.reset();
    spawn.out = Sink::pipe;
    f = run(spawn);
    sigaction(SIGINT, &before, nullptr);
    EXPECT_EQ(f.signal, SIGINT) << f.out;
}

TEST_P(Ways, SayWhatTheyCannotRun) {
    Spawn spawn;
    spawn.by_fork = GetParam();
    spawn.argv = {"/nonexistent/program"};
    try {
        run(spawn);
        ADD_FAILURE() << "ran a program that does not exist";
    } catch (const ChildError &e) {
        EXPECT_EQ(e.action, "cannot run /nonexistent/program");
        EXPECT_EQ(e.error, ENOENT);
        EXPECT_STREQ(e.what(), "cannot run /nonexistent/program: No such "
                               "file or directory");
    }
}

INSTANTIATE_TEST_SUITE_P(Caller, Ways, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &i) {
                             return std::string(i.param ? "ByFork"
                                                        : "ByPosixSpawn");
                         });

// The peak resident memory that the kernel gives for a child started by
// fork leaves out the caller's peak, which here has been far larger before;
// posix_spawn's child is counted with the caller's address space.
TEST_F(ChildTest, ByForkTheChildsPeakMemoryIsItsOwn) {
    constexpr size_t SIZE = 256 << 20;
    void *block = mmap(nullptr, SIZE, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(block, MAP_FAILED);
    std::memset(block, 1, SIZE);
    munmap(block, SIZE);
    auto peak_kib = [](bool by_fork) {
        Spawn spawn;
        spawn.argv = {"/bin/true"};
        spawn.by_fork = by_fork;
        Started started = paintshop::cmdutil::spawn(spawn);
        int status;
        rusage use;
        while (wait4(started.pid, &status, 0, &use) < 0 && errno == EINTR)
            ;
        return use.ru_maxrss;
    };
    // Against each other, as a copy of the caller's present memory (large
    // under a sanitizer) counts for both.
    long by_fork = peak_kib(true), by_posix_spawn = peak_kib(false);
    EXPECT_LT(by_fork + static_cast<long>(SIZE / 1024 / 2), by_posix_spawn);
}

// A stream left where the caller's goes: its standard error, here a pipe
// that the test reads.
TEST_F(ChildTest, WritesWhereTheCallersStreamGoesWhenAsked) {
    OnAPipe errors(2);
    Spawn spawn;
    spawn.argv = {"/bin/sh", "-c", "echo out; echo err >&2"};
    spawn.out = Sink::pipe;
    spawn.err = Sink::inherit;
    Finished f = run(spawn);
    EXPECT_EQ(errors.taken(), "err\n");
    EXPECT_EQ(f.out, "out\n");
    EXPECT_EQ(f.err, "");
}

TEST_F(ChildTest, LooksOnThePathOnlyWhenAsked) {
    Spawn spawn;
    spawn.argv = {"sh", "-c", "echo found"};
    spawn.out = Sink::pipe;
    spawn.search_path = true;
    EXPECT_EQ(run(spawn).out, "found\n");
    spawn.search_path = false;
    try {
        run(spawn);
        ADD_FAILURE() << "ran sh from the current directory";
    } catch (const ChildError &e) {
        EXPECT_EQ(e.action, "cannot run sh");
        EXPECT_EQ(e.error, ENOENT);
    }
}

// Many children at once are all killed before any is reaped, and then
// every one is reaped.
TEST_F(ChildTest, KillsAllThenReapsAll) {
    std::vector<pid_t> pids;
    for (int i = 0; i < 4; i++) {
        Spawn s;
        s.argv = {"/bin/sh", "-c", endless};
        pids.push_back(spawn(s).pid);
    }
    kill_and_reap(pids);
    for (pid_t pid : pids) {
        errno = 0;
        EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);
        EXPECT_EQ(errno, ECHILD) << pid << " was not reaped";
    }
}

// A child that leads a process group is killed with what it started in
// it: the grandchild that the shell leaves running comes to the test as an
// orphan, and TearDown finds it if it were still running.
TEST_F(ChildTest, KillsTheGroupThatTheChildLeads) {
    Spawn s;
    s.argv = {"/bin/sh", "-c",
              std::string("(") + endless + ") & echo started; wait"};
    s.out = Sink::pipe;
    s.own_group = true;
    s.end_with_caller = true;
    Started started = spawn(s);
    pid_t pid = started.pid;
    // Once the line has come, the grandchild has been started.
    char c = 0;
    while (read(started.out, &c, 1) == 1 && c != '\n')
        ;
    close(started.out);
    kill_child(pid);
    EXPECT_EQ(reap(pid).signal, SIGKILL);
    // The grandchild, killed, comes to the test to be reaped; the wait for
    // it is bounded polling, and a grandchild still running is killed.
    siginfo_t info{};
    for (int k = 0; k < 3000 && info.si_pid == 0; k++) {
        ASSERT_EQ(waitid(P_ALL, 0, &info, WEXITED | WNOHANG), 0);
        if (info.si_pid == 0)
            usleep(10000);
    }
    if (info.si_pid == 0) {
        kill(-pid, SIGKILL);
        waitid(P_ALL, 0, &info, WEXITED);
        ADD_FAILURE() << "the grandchild was left running";
    }
    EXPECT_EQ(info.si_code, CLD_KILLED);
}

// Waiting for one of many children: the one that ends is named, still to
// be reaped; none is named while none has ended.
TEST_F(ChildTest, WaitsForAnyOfThemForAsLongAsItIsTold) {
    Spawn running, ending;
    running.argv = {"/bin/sh", "-c", endless};
    ending.argv = {"/bin/sh", "-c", "exit 3"};
    pid_t a = spawn(running).pid;
    EXPECT_EQ(wait_any({a}, 0.05), -1);
    pid_t b = spawn(ending).pid;
    EXPECT_EQ(wait_any({a, b}, std::nullopt), b);
    EXPECT_EQ(reap(b).status, 3);
    kill_and_reap({a});
}

// Output that arrives in pieces, split into lines.
struct SplitCase {
    const char *name;
    std::vector<std::string> pieces;
    std::vector<std::string> lines;
    std::string rest;
    size_t stop_after = 0; // lines after which the hook says no more
};

void PrintTo(const SplitCase &c, std::ostream *os) {
    *os << c.name;
}

const SplitCase splits[] = {
    {"OneLine", {"a\n"}, {"a"}, ""},
    {"LineAcrossPieces", {"a", "b", "c\n"}, {"abc"}, ""},
    {"LinesInOnePiece", {"a\nb\nc\n"}, {"a", "b", "c"}, ""},
    {"PartialLineKept", {"a\nb"}, {"a"}, "b"},
    {"NothingButAPartialLine", {"ab", "c"}, {}, "abc"},
    {"EmptyLines", {"\n", "\n"}, {"", ""}, ""},
    {"LineEndAloneInAPiece", {"a", "\n", "b"}, {"a"}, "b"},
    {"StoppedKeepsTheRest", {"a\nb\nc"}, {"a"}, "b\nc", 1},
};

class Splitter : public testing::TestWithParam<SplitCase> {};

TEST_P(Splitter, KeepsALineUntilItsEndArrives) {
    const SplitCase &c = GetParam();
    LineSplitter split;
    std::vector<std::string> lines;
    bool more = true;
    for (const std::string &piece : c.pieces) {
        more = split.feed(piece, [&](const std::string &line) {
            lines.push_back(line);
            return c.stop_after == 0 || lines.size() < c.stop_after;
        });
        if (!more)
            break;
    }
    EXPECT_EQ(more, c.stop_after == 0);
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(split.rest(), c.rest);
    if (c.stop_after == 0) {
        // A whole text gives the same lines, and the rest as its last.
        std::string text;
        for (const std::string &piece : c.pieces)
            text += piece;
        std::vector<std::string> all = c.lines;
        if (!c.rest.empty())
            all.push_back(c.rest);
        EXPECT_EQ(lines_of(text), all);
    }
}

INSTANTIATE_TEST_SUITE_P(Pieces, Splitter, testing::ValuesIn(splits),
                         [](const auto &info) { return info.param.name; });

} // namespace
} // namespace paintshop::cmdutil
