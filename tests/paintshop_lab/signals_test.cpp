// paintshop_lab at a signal, and at the real-time limit of a run: whatever
// it was doing, it ends every child it started, leaves no temporary file or
// folder, says in one line what it stopped and ends with 128 plus the
// signal; killed by SIGKILL, it takes its children with it; and a run that
// blocks where the runtime cannot see it is killed at its limit and named.

#include "cmdutil/child.hpp"
#include "lab.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace paintshop::lab {
namespace {

// The test's own bound on any wait for the lab or its children: far more
// than they take, only so that a fault fails the test rather than hangs it.
constexpr double BOUND = 30;

// A process as /proc tells of it.
struct Process {
    pid_t pid = 0;
    pid_t parent = 0;
    pid_t group = 0;
    char state = '?';
};

std::vector<Process> processes() {
    std::vector<Process> found;
    DIR *proc = opendir("/proc");
    for (dirent *d; proc != nullptr && (d = readdir(proc)) != nullptr;) {
        std::ifstream in(std::string("/proc/") + d->d_name + "/stat");
        std::string stat;
        if (!std::getline(in, stat))
            continue;
        // "PID (NAME) STATE PPID PGRP ...", where NAME may hold anything.
        size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        Process p;
        p.pid = std::atoi(stat.c_str());
        std::istringstream rest(stat.substr(close + 1));
        rest >> p.state >> p.parent >> p.group;
        found.push_back(p);
    }
    if (proc != nullptr)
        closedir(proc);
    return found;
}

// The processes that are still alive (not zombies) and that are the lab's
// children or in a process group of the lab's or of one of its children;
// and those that came to the test, as the subreaper that takes in the
// orphans of what it starts.
std::string left_of(pid_t lab, const std::set<pid_t> &children) {
    std::string left;
    for (const Process &p : processes()) {
        if (p.state == 'Z' || p.pid == lab)
            continue;
        if (p.parent == lab || p.parent == getpid() || p.group == lab ||
            children.count(p.group) != 0 || children.count(p.pid) != 0)
            left += std::to_string(p.pid) + " ";
    }
    return left;
}

// Reaps what came to the test as orphans and has ended.
void reap_orphans() {
    while (waitpid(-1, nullptr, WNOHANG) > 0)
        ;
}

// What is left of the lab's processes once everything has had its time to
// end: the lab reaps its children, and a child's own children, such as the
// run that a fork server forked, end as the kernel ends them when their
// parent is killed, a moment later. The wait for them is bounded polling.
std::string left_after_end(pid_t lab, const std::set<pid_t> &children) {
    std::string left;
    for (int k = 0; k < BOUND * 100; k++) {
        reap_orphans();
        left = left_of(lab, children);
        if (left.empty())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return left;
}

// Kills what left_of finds, so that a failed test leaves nothing behind.
void kill_left(pid_t lab, const std::set<pid_t> &children) {
    std::istringstream left(left_of(lab, children));
    for (pid_t pid; left >> pid;)
        kill(pid, SIGKILL);
}

// The lab started with a test's own temporary folder, the signals at their
// default actions, in a process group of its own, its standard error read
// by the test; the test takes in the orphans of what it starts.
class Started {
  public:
    Started(std::vector<std::string> args, const std::string &tmpdir,
            std::vector<int> defaults = {SIGHUP, SIGINT, SIGQUIT, SIGPIPE,
                                         SIGTERM}) {
        EXPECT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        cmdutil::Spawn spawn;
        args.insert(args.begin(), LAB);
        spawn.argv = args;
        std::vector<std::string> env;
        for (char **e = environ; *e != nullptr; e++)
            if (std::string_view(*e).rfind("TMPDIR=", 0) != 0)
                env.emplace_back(*e);
        env.push_back("TMPDIR=" + tmpdir);
        spawn.env = env;
        spawn.err = cmdutil::Sink::pipe;
        spawn.own_group = true;
        spawn.default_signals = defaults;
        cmdutil::Started s = cmdutil::spawn(spawn);
        pid = s.pid;
        err_ = s.err;
        fcntl(err_, F_SETFL, O_NONBLOCK);
    }
    ~Started() {
        pid_t lab = pid > 0 ? pid : ended;
        if (pid > 0) {
            kill(-pid, SIGKILL);
            cmdutil::reap(pid);
        }
        kill_left(lab, children);
        close(err_);
        reap_orphans();
        prctl(PR_SET_CHILD_SUBREAPER, 0);
    }
    Started(const Started &) = delete;
    Started &operator=(const Started &) = delete;

    // Waits, by bounded polling, until the lab has a child, and notes them.
    bool wait_for_child() {
        for (int k = 0; k < BOUND * 100; k++) {
            for (const Process &p : processes())
                if (p.parent == pid)
                    children.insert(p.pid);
            if (!children.empty())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Waits for the lab to end and reaps it; false if it did not in time.
    bool end(cmdutil::Ending &ending) {
        if (cmdutil::wait_any({pid}, BOUND) != pid)
            return false;
        ending = cmdutil::reap(pid);
        ended = pid;
        pid = -1;
        return true;
    }

    // Its standard error, as far as it has come.
    std::string err() {
        char buf[4096];
        for (ssize_t n; (n = read(err_, buf, sizeof buf)) > 0;)
            err_text_.append(buf, static_cast<size_t>(n));
        return err_text_;
    }

    pid_t pid = -1;
    pid_t ended = -1;
    std::set<pid_t> children; // as they were seen while the lab ran

  private:
    int err_ = -1;
    std::string err_text_;
};

struct SignalCase {
    const char *name;
    std::vector<std::string> args;
    int signal;
    std::string what; // what the line says it stopped, to its seconds
    bool written;     // whether the outputs are written all the same
};

void PrintTo(const SignalCase &c, std::ostream *os) {
    *os << c.name;
}

const std::vector<std::string> run_args = {"run", "endless", "--for=86400"};
const std::vector<std::string> real_args = {"run", "endless", "--for=86400",
                                            "--real"};
// Runs of a day of shop time last seconds each, so that the runs under way
// at the signal are still running then.
const std::vector<std::string> compare_args = {
    "compare", "endless", "--for=86400", "--runs=100000", "--jobs=2"};

// Two programs checked side by side, with far more schedules than the
// test waits for.
const std::vector<std::string> check_args = {"check", "endless", "endless",
                                             "--schedules=1000000", "--jobs=2"};

const std::string run_what = "run of paintshop_endless stopped after ";
const std::string compare_what = "compare stopped after ";
const std::string check_what = "check stopped after ";

const SignalCase signal_cases[] = {
    {"RunInterrupt", run_args, SIGINT, run_what, false},
    {"RunTerminate", run_args, SIGTERM, run_what, false},
    {"RunHangUp", run_args, SIGHUP, run_what, false},
    // Ctrl-C on the real clock stops the shop as the terminal does, and
    // the outputs are still written; the other signals end it at once.
    {"RealInterrupt", real_args, SIGINT, run_what, true},
    {"RealTerminate", real_args, SIGTERM, run_what, false},
    {"RealHangUp", real_args, SIGHUP, run_what, false},
    {"CompareInterrupt", compare_args, SIGINT, compare_what, false},
    {"CompareTerminate", compare_args, SIGTERM, compare_what, false},
    {"CompareHangUp", compare_args, SIGHUP, compare_what, false},
    {"CheckInterrupt", check_args, SIGINT, check_what, false},
    {"CheckTerminate", check_args, SIGTERM, check_what, false},
    {"CheckHangUp", check_args, SIGHUP, check_what, false},
};

class LabSignal : public testing::TestWithParam<SignalCase> {};

// The signal comes while the lab's child runs: the lab ends with 128 plus
// the signal and one line, with no process of its tree left and nothing in
// its temporary folder or beside its output.
TEST_P(LabSignal, EndsAllItStartedAndSaysSo) {
    const SignalCase &c = GetParam();
    Folder temp, out;
    std::vector<std::string> args = c.args;
    std::string svg = out / "t.svg";
    args.push_back("--svg=" + svg);
    Started lab(args, temp.path());
    ASSERT_TRUE(lab.wait_for_child()) << "no child started; " << lab.err();
    pid_t pid = lab.pid;
    ASSERT_EQ(kill(pid, c.signal), 0);
    cmdutil::Ending ending;
    ASSERT_TRUE(lab.end(ending)) << "still running after the signal";

    EXPECT_TRUE(ending.exited && ending.status == 128 + c.signal)
        << "exited " << ending.exited << " status " << ending.status
        << " signal " << ending.signal;
    std::string line = std::string("paintshop_lab: interrupted by SIG") +
                       sigabbrev_np(c.signal) + ": " + c.what;
    std::string done = c.written ? "; written: " + svg : "; nothing written";
    std::string err = lab.err();
    EXPECT_EQ(err.rfind(line, 0), 0u) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "not one line: " << err;
    EXPECT_NE(err.find(done + "\n"), std::string::npos) << err;

    EXPECT_EQ(left_after_end(pid, lab.children), "") << "left running";
    EXPECT_EQ(temp.listing(), "") << "a temporary was left";
    EXPECT_EQ(out.listing(), c.written ? "t.svg\n" : "");
    if (c.written) {
        std::string picture = read_file(svg);
        EXPECT_NE(picture.find("</svg>"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LabSignal, testing::ValuesIn(signal_cases),
                         [](const auto &info) { return info.param.name; });

// Started with SIGHUP ignored, as nohup starts it, the lab keeps ignoring
// it, and the next signal ends it as the others do.
TEST(LabSignalIgnored, StaysIgnored) {
    Folder temp;
    struct sigaction ignore {
    }, before{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGHUP, &ignore, &before);
    Started lab(run_args, temp.path(), {SIGINT, SIGQUIT, SIGPIPE, SIGTERM});
    sigaction(SIGHUP, &before, nullptr);
    ASSERT_TRUE(lab.wait_for_child()) << "no child started; " << lab.err();
    ASSERT_EQ(kill(lab.pid, SIGHUP), 0);
    ASSERT_EQ(kill(lab.pid, SIGTERM), 0);
    cmdutil::Ending ending;
    ASSERT_TRUE(lab.end(ending)) << "still running after the signals";
    EXPECT_TRUE(ending.exited && ending.status == 128 + SIGTERM)
        << "exited " << ending.exited << " status " << ending.status
        << " signal " << ending.signal;
    std::string err = lab.err();
    EXPECT_EQ(
        err.rfind("paintshop_lab: interrupted by SIGTERM: " + run_what, 0), 0u)
        << err;
}

struct KillCase {
    const char *name;
    std::vector<std::string> args;
};

void PrintTo(const KillCase &c, std::ostream *os) {
    *os << c.name;
}

// The fixture that blocks for good, started by its path.
const std::string blocks = BLOCKS;

// Children that never end by themselves, so that only the kernel ends them
// once the lab is gone; its own limit is far away.
const KillCase kill_cases[] = {
    {"Run", {"run", blocks, "--limit=3600"}},
    {"Real", {"run", blocks, "--real"}},
    {"Compare", {"compare", blocks, "--runs=100", "--limit=3600"}},
    {"Check", {"check", blocks, "--limit=3600"}},
};

class LabKilled : public testing::TestWithParam<KillCase> {};

// Killed by SIGKILL, the lab can do nothing; its children end with it all
// the same, as the kernel ends them. The wait for them is bounded polling.
TEST_P(LabKilled, TakesItsChildrenWithIt) {
    Folder temp;
    Started lab(GetParam().args, temp.path());
    ASSERT_TRUE(lab.wait_for_child()) << "no child started; " << lab.err();
    pid_t pid = lab.pid;
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    cmdutil::Ending ending;
    ASSERT_TRUE(lab.end(ending));
    EXPECT_EQ(ending.signal, SIGKILL);
    EXPECT_EQ(left_after_end(pid, lab.children), "") << "left running";
}

INSTANTIATE_TEST_SUITE_P(Cases, LabKilled, testing::ValuesIn(kill_cases),
                         [](const auto &info) { return info.param.name; });

const std::string start = "--start=@1767225600";

struct LimitCase {
    const char *name;
    std::vector<std::string> args;
    std::string message;
};

void PrintTo(const LimitCase &c, std::ostream *os) {
    *os << c.name;
}

const std::string stalled =
    "the shop stalled: no end after 0.5 s of real time\n";

const LimitCase limit_cases[] = {
    {"Run",
     {"run", blocks, "--limit=0.5"},
     "paintshop_lab: paintshop_parity: " + stalled +
         "paintshop_lab: the same run again: paintshop_lab run " + blocks +
         " " + start + " --seed=0 --limit=0.5\n"},
    {"Compare",
     {"compare", blocks, "--runs=3", "--jobs=2", "--limit=0.5"},
     "paintshop_lab: paintshop_parity: 3 of 3 runs did not end as the shop's "
     "runs end and are left out of the figures; the first: paintshop_lab run " +
         blocks + " --seed=0 " + start + " --limit=0.5: " + stalled},
};

class LabLimit : public testing::TestWithParam<LimitCase> {};

// A run that blocks where the runtime cannot see it is killed at its limit
// of real time, with the rest of its process group, and named by the
// command that runs it again (compare leaves it out of its figures, as a
// run cut off); no child and no temporary is left.
TEST_P(LabLimit, KillsARunThatBlocksAndNamesIt) {
    const LimitCase &c = GetParam();
    Folder temp;
    Started lab(c.args, temp.path());
    pid_t pid = lab.pid;
    cmdutil::Ending ending;
    ASSERT_TRUE(lab.end(ending)) << "still running past its limit";
    EXPECT_TRUE(ending.exited && ending.status == 1)
        << "exited " << ending.exited << " status " << ending.status;
    EXPECT_EQ(lab.err(), c.message);
    EXPECT_EQ(left_after_end(pid, {}), "") << "left running";
    EXPECT_EQ(temp.listing(), "") << "a temporary was left";
}

INSTANTIATE_TEST_SUITE_P(Cases, LabLimit, testing::ValuesIn(limit_cases),
                         [](const auto &info) { return info.param.name; });

struct FailureCase {
    const char *name;
    std::vector<std::string> args;
};

void PrintTo(const FailureCase &c, std::ostream *os) {
    *os << c.name;
}

const std::string fails = FAILS;

const FailureCase failure_cases[] = {
    {"Run", {"run", fails}},
    {"Compare", {"compare", fails, "--runs=50", "--jobs=4"}},
};

class LabFailure : public testing::TestWithParam<FailureCase> {};

// paintshop_sim failing in the middle of a run, or of a comparison with
// runs under way: the lab ends with its status and one line, and leaves no
// record, no folder of records and no child behind.
TEST_P(LabFailure, LeavesNoTemporaryBehind) {
    Folder temp;
    Started lab(GetParam().args, temp.path());
    pid_t pid = lab.pid;
    cmdutil::Ending ending;
    ASSERT_TRUE(lab.end(ending));
    EXPECT_TRUE(ending.exited && ending.status == 3)
        << "exited " << ending.exited << " status " << ending.status;
    std::string err = lab.err();
    EXPECT_EQ(err.rfind("paintshop_lab: paintshop_sim: ", 0), 0u) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "not one line: " << err;
    EXPECT_EQ(left_after_end(pid, {}), "") << "left running";
    EXPECT_EQ(temp.listing(), "") << "a temporary was left";
}

INSTANTIATE_TEST_SUITE_P(Cases, LabFailure, testing::ValuesIn(failure_cases),
                         [](const auto &info) { return info.param.name; });

} // namespace
} // namespace paintshop::lab
