#include "run.hpp"

#include "narrative/record.hpp"
#include "schedule.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char **environ;

namespace paintshop::lab {

namespace {

// Virtual seconds after which a shop that ends by itself is stopped: the
// slowest run of any of them lasts a few minutes, so one still running
// after an hour has stalled.
constexpr double STALL_AFTER = 3600;
// Real seconds after which a simulated run is killed: the virtual clock
// moves only when every thread waits, so a shop that spins stops it.
constexpr int REAL_LIMIT = 60;
// Seconds by which a line may lag on the real clock.
constexpr double REAL_TOLERANCE = 0.25;

[[noreturn]] void fail(const std::string &what) {
    throw Failure{what, std::strerror(errno)};
}

// A file for the record, removed again when the run has been read.
std::string temporary() {
    const char *dir = std::getenv("TMPDIR");
    std::string name =
        std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") +
        "/paintshop_lab-XXXXXX";
    int fd = mkstemp(name.data());
    if (fd < 0)
        fail("cannot create a file in " + name.substr(0, name.rfind('/')));
    close(fd);
    return name;
}

// In the child: the standard streams, and the signals as a terminal gives
// them. Only async-signal-safe calls.
[[noreturn]] void exec_child(char *const argv[], int out, int err) {
    int in = open("/dev/null", O_RDONLY);
    if (in < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
        _exit(127);
    for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGPIPE})
        signal(sig, SIG_DFL);
    execv(argv[0], argv);
    _exit(127);
}

// Reads what a child writes on fd to its end, or until the child has run
// for limit seconds, and returns it.
std::string drain(int fd, int limit, bool &late) {
    std::string text;
    auto start = std::chrono::steady_clock::now();
    for (;;) {
        auto spent = std::chrono::steady_clock::now() - start;
        int left =
            limit * 1000 -
            static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(spent)
                    .count());
        if (left <= 0) {
            late = true;
            return text;
        }
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, left) < 0 && errno != EINTR)
            fail("poll");
        char buf[4096];
        ssize_t got = read(fd, buf, sizeof buf);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0)
            return text;
        text.append(buf, static_cast<size_t>(got));
    }
}

int wait_for(pid_t pid) {
    int status;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            fail("waitpid");
    return status;
}

// The first line of a text.
std::string first_line(const std::string &text) {
    return text.substr(0, text.find('\n'));
}

// How the run ended, as a verdict; empty if as it should.
std::string ending(const Run &run, int status, const Record &record) {
    if (WIFEXITED(status)) {
        int code = WEXITSTATUS(status);
        if (sim_exit_is_runtime(code))
            return first_line(run.report);
        if (code != 0)
            return "the shop ended with status " + std::to_string(code);
        if (run.shop->endless)
            return "the shop ended by itself";
        return "";
    }
    int sig = WTERMSIG(status);
    if (record.stop_signal == sig && run.shop->endless)
        return "";
    if (record.stop_signal == sig)
        return "the shop stalled: still running after " +
               std::to_string(static_cast<int>(STALL_AFTER)) + " s";
    return std::string("the shop was ended by ") + strsignal(sig);
}

// Reads the narrative and sets the verdict: how the run ended, if not as
// it should, or else the first rule that its narrative breaks.
void judge(Run &run, const std::string &ended, double stopped_at) {
    run.reading = run.shop->read(run.narrative, true, stopped_at);
    run.lanes = lanes(*run.shop, run.reading.events);
    if (!run.narrative.lines.empty())
        run.end = std::max(run.end, run.narrative.lines.back().at);
    run.failed = !ended.empty() || !run.reading.fault.empty();
    run.verdict = !ended.empty()               ? ended
                  : !run.reading.fault.empty() ? run.reading.fault
                                               : "every rule holds";
}

std::string seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", s);
    return text;
}

} // namespace

std::string start_text(long long start) {
    std::time_t t = static_cast<std::time_t>(start);
    std::tm tm{};
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", gmtime_r(&t, &tm));
    return text;
}

std::vector<std::string> sim_command(const Run &run, const std::string &sim,
                                     const std::string &record_file) {
    std::vector<std::string> args = {sim,
                                     "--start=@" + std::to_string(run.start),
                                     "--record=" + record_file};
    if (!run.replay.empty())
        args.push_back("--replay=" + run.replay);
    else
        args.push_back("--seed=" + std::to_string(run.seed));
    if (run.shop->endless)
        args.push_back("--stop=" + seconds(run.for_seconds) + ":INT");
    else
        args.push_back("--stop=" + seconds(STALL_AFTER) + ":TERM");
    args.push_back("--");
    args.push_back(run.program);
    return args;
}

pid_t start(std::vector<std::string> args, int err) {
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // posix_spawn, not fork: a comparison starts thousands of runs, and a
    // copy of its address space for each would cost more than the run.
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    if (err >= 0)
        posix_spawn_file_actions_adddup2(&files, err, 2);
    else
        posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    // The run starts with the signals as a terminal gives them.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGHUP})
        sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr,
                             POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid;
    int e = posix_spawn(&pid, argv[0], &files, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attr);
    if (e != 0) {
        errno = e;
        fail("cannot run " + args[0]);
    }
    return pid;
}

void conclude(Run &run, int status, std::istream &record_text,
              const std::string &stalled) {
    Record record;
    bool whole = read_record(record_text, record);
    if (WIFEXITED(status) && WEXITSTATUS(status) >= 125)
        throw Failure{"paintshop_sim", first_line(run.report)};
    if (!whole)
        throw Failure{"the record of paintshop_sim", "not a record"};
    run.narrative = record.narrative;
    run.schedule = record.schedule;
    run.end = run.shop->endless ? run.for_seconds : record.ended_at;
    std::string ended =
        !stalled.empty() ? stalled : ending(run, status, record);
    judge(run, ended, run.shop->endless ? run.for_seconds : 0);
}

void simulate(Run &run, const std::string &sim) {
    std::string record_file = temporary();
    int err[2];
    if (pipe2(err, O_CLOEXEC) < 0)
        fail("pipe");
    pid_t pid = start(sim_command(run, sim, record_file), err[1]);
    close(err[1]);
    bool late = false;
    run.report = drain(err[0], REAL_LIMIT, late);
    close(err[0]);
    if (late)
        kill(pid, SIGKILL);
    int status = wait_for(pid);
    std::ifstream in(record_file);
    std::string stalled;
    if (late)
        stalled = "the shop stalled: no end after " +
                  std::to_string(REAL_LIMIT) + " s of real time";
    try {
        conclude(run, status, in, stalled);
    } catch (const Failure &) {
        std::remove(record_file.c_str());
        throw;
    }
    std::remove(record_file.c_str());
}

void watch(Run &run, const std::function<void(const Line &)> &show,
           const volatile std::sig_atomic_t *interrupted) {
    int term, shop_end;
    if (openpty(&term, &shop_end, nullptr, nullptr, nullptr) < 0)
        fail("openpty");
    // Raw: the shop's line ends arrive as it wrote them.
    termios t;
    tcgetattr(shop_end, &t);
    cfmakeraw(&t);
    tcsetattr(shop_end, TCSANOW, &t);
    fcntl(term, F_SETFD, FD_CLOEXEC);
    fcntl(shop_end, F_SETFD, FD_CLOEXEC);
    int err[2];
    if (pipe2(err, O_CLOEXEC) < 0)
        fail("pipe");
    char *argv[] = {run.program.data(), nullptr};
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid < 0)
        fail("fork");
    if (pid == 0)
        exec_child(argv, shop_end, err[1]);
    close(shop_end);
    close(err[1]);

    auto now = [&] {
        std::chrono::duration<double> d =
            std::chrono::steady_clock::now() - start;
        return d.count();
    };
    double stopped_at = 0;
    std::string pending;
    int fds[2] = {term, err[0]};
    while (fds[0] >= 0 || fds[1] >= 0) {
        if (stopped_at == 0 &&
            (*interrupted || (run.shop->endless && now() >= run.for_seconds))) {
            stopped_at = now();
            kill(pid, SIGINT);
        }
        pollfd p[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
        if (poll(p, 2, 100) < 0 && errno != EINTR)
            fail("poll");
        for (int k = 0; k < 2; k++) {
            if (fds[k] < 0 || p[k].revents == 0)
                continue;
            char buf[4096];
            ssize_t got = read(fds[k], buf, sizeof buf);
            if (got < 0 && errno == EINTR)
                continue;
            // A pseudo-terminal reports EIO once the shop has closed it.
            if (got <= 0) {
                close(fds[k]);
                fds[k] = -1;
                continue;
            }
            if (k == 1) {
                run.report.append(buf, static_cast<size_t>(got));
                continue;
            }
            pending.append(buf, static_cast<size_t>(got));
            for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
                run.narrative.lines.push_back({pending.substr(0, end), now()});
                pending.erase(0, end + 1);
                show(run.narrative.lines.back());
            }
        }
    }
    if (!pending.empty()) {
        run.narrative.lines.push_back({pending, now()});
        run.narrative.last_line_whole = false;
        show(run.narrative.lines.back());
    }
    int status = wait_for(pid);
    run.end = now();
    run.narrative.tolerance = REAL_TOLERANCE;
    run.narrative.speedup = 1;
    std::string ended;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127 &&
        run.narrative.lines.empty())
        throw Failure{"cannot run " + run.program, std::strerror(ENOEXEC)};
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        ended =
            "the shop ended with status " + std::to_string(WEXITSTATUS(status));
    else if (WIFSIGNALED(status) &&
             !(stopped_at > 0 && WTERMSIG(status) == SIGINT))
        ended =
            std::string("the shop was ended by ") + strsignal(WTERMSIG(status));
    else if (run.shop->endless && stopped_at == 0)
        ended = "the shop ended by itself";
    else if (*interrupted)
        ended = "interrupted";
    judge(run, ended, stopped_at);
}

std::string shown(const Run &run, const Line &line, bool english) {
    char stamp[32];
    if (run.real)
        std::snprintf(stamp, sizeof stamp, "%7.2f s  ", line.at);
    else
        std::snprintf(stamp, sizeof stamp, "%4.9g s  ", line.at);
    if (!english)
        return stamp + line.text;
    std::string meaning = paintshop::english(run.shop->texts(), line.text);
    if (meaning.empty() && !line.text.empty())
        meaning = "(not a line of this shop) " + line.text;
    return stamp + meaning;
}

} // namespace paintshop::lab
