#include "runner.hpp"

#include "narrative/record.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#ifndef PAINTSHOP_PRELOAD
#error "PAINTSHOP_PRELOAD must name the tests' preload library"
#endif
#ifndef FAKETIME_LIBRARY
#error "FAKETIME_LIBRARY must name libfaketime"
#endif
#ifndef PAINTSHOP_SIM
#error "PAINTSHOP_SIM must name the simulation command"
#endif

namespace paintshop {

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const std::string &what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

std::string temp_report() {
    char name[] = "/tmp/paintshop-report-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0)
        fail("mkstemp");
    close(fd);
    return name;
}

// The tests' own environment, without anything that steers a run.
std::vector<std::string> plain_environment() {
    std::vector<std::string> env;
    for (char **e = environ; *e != nullptr; e++) {
        std::string_view v(*e);
        bool ours = false;
        for (const char *prefix :
             {"LD_PRELOAD=", "FAKETIME", "PAINTSHOP_TEST_", "PAINTSHOP_SIM_",
              "ASAN_OPTIONS=", "UBSAN_OPTIONS=", "TSAN_OPTIONS="})
            ours = ours || v.rfind(prefix, 0) == 0;
        if (!ours)
            env.emplace_back(v);
    }
    // A sanitizer's report must end the run with a failure. The sanitizer
    // runtimes accept being loaded after the preloaded libraries. Threads
    // that are never joined are no fault here: a shop that cannot start
    // leaves at once without its parts, and one shop ends with its last
    // part thread instead of joining them. Nor may the sanitizer pause at
    // exit, for the parts would go on printing meanwhile.
    env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
    env.push_back("UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1");
    env.push_back(
        "TSAN_OPTIONS=halt_on_error=1:exitcode=66:report_thread_leaks=0:"
        "atexit_sleep_ms=0");
    return env;
}

// On the accelerated clock: libfaketime and the tests' preload.
std::vector<std::string> accelerated_environment(const Options &o,
                                                 const std::string &report) {
    std::vector<std::string> env = plain_environment();
    env.push_back(std::string("LD_PRELOAD=") + PAINTSHOP_PRELOAD + " " +
                  FAKETIME_LIBRARY);
    env.push_back("FAKETIME=@" + o.clock_start + " x" +
                  std::to_string(o.speedup));
    env.push_back("PAINTSHOP_TEST_REPORT=" + report);
    if (!o.rand_script.empty())
        env.push_back("PAINTSHOP_TEST_RAND=" + o.rand_script);
    if (o.fail_start > 0)
        env.push_back("PAINTSHOP_TEST_FAIL=" + std::to_string(o.fail_start));
    return env;
}

std::time_t epoch_seconds(const std::string &date) {
    std::tm t{};
    if (strptime(date.c_str(), "%Y-%m-%d %H:%M:%S", &t) == nullptr)
        throw std::runtime_error("bad clock start: " + date);
    return timegm(&t);
}

// In simulation: the command line that runs the program under
// paintshop_sim, its record going to the file record.
std::vector<std::string> simulated_command(const Options &o,
                                           const std::string &record) {
    std::vector<std::string> args{
        PAINTSHOP_SIM,
        "--start=@" + std::to_string(epoch_seconds(o.clock_start)),
        "--seed=" + std::to_string(o.seed), "--strategy=" + o.strategy,
        "--record=" + record};
    if (o.spurious)
        args.push_back("--spurious");
    if (o.stop_after > 0) {
        char stop[64];
        std::snprintf(stop, sizeof stop, "--stop=%.9f:%d", o.stop_after,
                      o.stop_signal);
        args.push_back(stop);
    }
    if (!o.rand_script.empty())
        args.push_back("--rand=" + o.rand_script);
    if (o.fail_start > 0)
        args.push_back("--fail-start=" + std::to_string(o.fail_start));
    args.push_back("--");
    args.push_back(o.program);
    args.insert(args.end(), o.args.begin(), o.args.end());
    return args;
}

// In the child: connect the standard streams and run the program. Only
// async-signal-safe calls here.
[[noreturn]] void exec_child(char *const argv[], char *const envp[], int in,
                             int out, int err) {
    if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
        _exit(127);
    // The program starts with the signals as a terminal gives them, whatever
    // the tests inherited: a shell ignores SIGINT in its background jobs.
    for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGPIPE})
        signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execvpe(argv[0], argv, envp);
    _exit(127);
}

// The stress and race-detector runs reuse the programs' own test tables
// and steer them through these variables, which a plain run leaves unset:
//   PAINTSHOP_TEST_SPEEDUP      run every program this many times faster;
//   PAINTSHOP_TEST_CLOCK_SHIFT  move the k-th clock start of this process
//                               (from 0) on by (k + 1) times these seconds;
//   PAINTSHOP_TEST_WRAPPER      a command line to run each program under;
//   PAINTSHOP_TEST_LATENCY      the real seconds a line may lag (tolerance);
//   PAINTSHOP_TEST_LOG          a file that gets a line "run N" for every run
//                               of N lines and "broken NAME" for every test
//                               that fails.
const char *setting(const char *name) {
    const char *value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

std::string shifted(const std::string &date, long seconds) {
    std::tm t{};
    if (strptime(date.c_str(), "%Y-%m-%d %H:%M:%S", &t) == nullptr)
        throw std::runtime_error("bad clock start: " + date);
    std::time_t moved = timegm(&t) + seconds;
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", gmtime_r(&moved, &t));
    return text;
}

// Wall-clock seconds after which a simulated run is killed and failed: a
// run that never ends is a fault, which a hard limit turns into a failed
// test instead of a hung suite.
constexpr double simulation_limit = 60;

Options adjusted(Options o) {
    static std::atomic<long> runs = 0;
    runs++;
    if (const char *speedup = setting("PAINTSHOP_TEST_SPEEDUP"))
        o.speedup = std::atoi(speedup);
    if (const char *shift = setting("PAINTSHOP_TEST_CLOCK_SHIFT"))
        o.clock_start = shifted(o.clock_start, runs * std::atol(shift));
    if (const char *wrapper = setting("PAINTSHOP_TEST_WRAPPER")) {
        std::istringstream words(wrapper);
        std::vector<std::string> command;
        for (std::string word; words >> word;)
            command.push_back(word);
        command.push_back(o.program);
        o.program = command.front();
        o.args.insert(o.args.begin(), command.begin() + 1, command.end());
    }
    return o;
}

void log(const std::string &line) {
    if (const char *name = setting("PAINTSHOP_TEST_LOG")) {
        std::ofstream file(name, std::ios::app);
        file << line << "\n";
    }
}

// Records every failed test in the log, so that a stress run can count the
// rules broken across many processes.
class FailureLog : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo &test) override {
        if (test.result()->Failed())
            log(std::string("broken ") + test.test_suite_name() + "." +
                test.name());
    }
};

[[maybe_unused]] const bool failure_log_installed = [] {
    if (setting("PAINTSHOP_TEST_LOG") != nullptr)
        testing::UnitTest::GetInstance()->listeners().Append(new FailureLog);
    return true;
}();

struct Stream {
    int fd;
    std::string pending;
    bool open = true;
};

// A word of a command line, quoted for the shell where it must be.
std::string quoted(const std::string &word) {
    if (!word.empty() &&
        word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQR"
                               "STUVWXYZ0123456789-_./=:@,+%") ==
            std::string::npos)
        return word;
    std::string q = "'";
    for (char c : word)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

} // namespace

std::vector<char *> c_strings(std::vector<std::string> &strings) {
    std::vector<char *> array;
    for (auto &s : strings)
        array.push_back(s.data());
    array.push_back(nullptr);
    return array;
}

void open_output(Output output, int fds[2]) {
    if (output == Output::terminal) {
        if (openpty(&fds[0], &fds[1], nullptr, nullptr, nullptr) < 0)
            fail("openpty");
        // Raw output: the program's line ends arrive as they were written.
        termios t;
        tcgetattr(fds[1], &t);
        cfmakeraw(&t);
        tcsetattr(fds[1], TCSANOW, &t);
        fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        fcntl(fds[1], F_SETFD, FD_CLOEXEC);
    } else if (pipe2(fds, O_CLOEXEC) < 0) {
        fail("pipe");
    }
}

bool accelerated() {
    // A speed-up or a wrapper (valgrind) asks for the real scheduler too.
    const char *clock = setting("PAINTSHOP_TEST_CLOCK");
    return (clock != nullptr && std::string_view(clock) == "accelerated") ||
           setting("PAINTSHOP_TEST_SPEEDUP") != nullptr ||
           setting("PAINTSHOP_TEST_WRAPPER") != nullptr;
}

Result run(const Options &options) {
    const Options o = adjusted(options);
    const bool simulated = !accelerated();
    Result result;
    result.exact = simulated;
    result.speedup = simulated ? 0 : o.speedup;
    result.tolerance = simulated ? 0 : tolerance(o.speedup);
    std::string report = temp_report();
    std::vector<std::string> env, args;
    if (simulated) {
        env = plain_environment();
        args = simulated_command(o, report);
    } else {
        env = accelerated_environment(o, report);
        args = {o.program};
        args.insert(args.end(), o.args.begin(), o.args.end());
    }
    auto argv = c_strings(args);
    auto envp = c_strings(env);
    int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (in < 0)
        fail("/dev/null");

    int err[2];
    if (pipe2(err, O_CLOEXEC) < 0)
        fail("pipe");
    int out[2]; // read end, write end
    open_output(o.output, out);
    int sink = out[1];
    if (o.output == Output::dev_full &&
        (sink = open("/dev/full", O_WRONLY | O_CLOEXEC)) < 0)
        fail("/dev/full");

    Clock::time_point start = Clock::now();
    pid_t pid = fork();
    if (pid < 0)
        fail("fork");
    if (pid == 0)
        exec_child(argv.data(), envp.data(), in, sink, err[1]);
    close(in);
    close(out[1]);
    close(err[1]);
    if (sink != out[1])
        close(sink);

    // On the accelerated clock, the runner's own clock is the program's
    // and the runner sends the stop; in simulation the runtime does, and
    // only a run that does not end in real time is stopped here.
    auto virtual_now = [&] {
        std::chrono::duration<double> real = Clock::now() - start;
        return simulated ? real.count() : real.count() * o.speedup;
    };
    const double limit = simulated ? simulation_limit : o.limit;
    const double stop_after = simulated ? 0 : o.stop_after;
    const double rate = simulated ? 1 : o.speedup;

    Stream streams[2] = {{out[0], {}}, {err[0], {}}};
    bool stopped = false;
    while (streams[0].open || streams[1].open) {
        double now = virtual_now();
        if (now >= limit) {
            kill(pid, SIGKILL);
            result.timed_out = true;
            break;
        }
        if (stop_after > 0 && !stopped && now >= stop_after) {
            kill(pid, o.stop_signal);
            stopped = true;
        }
        double next = limit;
        if (stop_after > 0 && !stopped)
            next = std::min(next, stop_after);
        int wait_ms = static_cast<int>((next - now) / rate * 1000) + 1;

        pollfd fds[2];
        nfds_t n = 0;
        for (auto &s : streams)
            if (s.open)
                fds[n++] = {s.fd, POLLIN, 0};
        if (poll(fds, n, wait_ms) < 0 && errno != EINTR)
            fail("poll");
        double at = virtual_now();
        for (nfds_t i = 0; i < n; i++) {
            if (fds[i].revents == 0)
                continue;
            Stream &s = fds[i].fd == streams[0].fd ? streams[0] : streams[1];
            char buf[4096];
            ssize_t got = read(s.fd, buf, sizeof buf);
            if (got < 0 && errno == EINTR)
                continue;
            // A pseudo-terminal reports EIO once the program has closed it.
            if (got <= 0) {
                s.open = false;
                continue;
            }
            if (&s == &streams[1]) {
                result.errors.append(buf, static_cast<size_t>(got));
                continue;
            }
            s.pending.append(buf, static_cast<size_t>(got));
            size_t end;
            while ((end = s.pending.find('\n')) != std::string::npos) {
                result.lines.push_back({s.pending.substr(0, end), at});
                s.pending.erase(0, end + 1);
            }
            if (o.close_after > 0 && result.lines.size() >= o.close_after) {
                close(s.fd);
                s.fd = out[0] = -1;
                s.open = false;
                s.pending.clear();
            }
        }
    }
    if (!streams[0].pending.empty()) {
        result.lines.push_back({streams[0].pending, virtual_now()});
        result.last_line_whole = false;
    }
    if (out[0] >= 0)
        close(out[0]);
    close(err[0]);

    int status;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            fail("waitpid");
    if (WIFEXITED(status)) {
        result.exited = true;
        result.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }

    if (simulated) {
        // The output that reached the runner is what the program printed,
        // up to where the stream lost the rest: the record's times pair
        // with the lines in order.
        Record record;
        std::ifstream in(report);
        read_record(in, record);
        const std::vector<Line> &times = record.narrative.lines;
        for (size_t i = 0; i < result.lines.size(); i++)
            result.lines[i].at = i < times.size() ? times[i].at : -1;
        result.srand_calls = record.srand_calls;
        // The same run again: its own choices instead of the strategy's.
        std::string command;
        for (const std::string &a : args) {
            if (a.rfind("--record=", 0) == 0 || a.rfind("--seed=", 0) == 0)
                continue;
            if (a.rfind("--strategy=", 0) == 0)
                command += " " + quoted("--replay=" + record.schedule);
            else
                command += (command.empty() ? "" : " ") + quoted(a);
        }
        result.replay = command;
        result.choices = choices(record.schedule);
    } else {
        std::ifstream seen(report);
        for (std::string line; std::getline(seen, line);)
            if (line.rfind("srand ", 0) == 0)
                result.srand_calls++;
    }
    std::remove(report.c_str());
    log("run " + std::to_string(result.lines.size()));
    return result;
}

double tolerance(int speedup) {
    const char *latency = setting("PAINTSHOP_TEST_LATENCY");
    return (latency != nullptr ? std::atof(latency) : latency_budget) * speedup;
}

bool rules_only() {
    return setting("PAINTSHOP_TEST_SPEEDUP") != nullptr ||
           setting("PAINTSHOP_TEST_CLOCK_SHIFT") != nullptr ||
           setting("PAINTSHOP_TEST_WRAPPER") != nullptr;
}

std::string start_failure(std::string_view program, long part) {
    return std::string(program) + ": cannot start part " +
           std::to_string(part) + ": " + std::strerror(EAGAIN) + "\n";
}

std::string write_failure(std::string_view program) {
    return std::string(program) + ": write error: " + std::strerror(ENOSPC) +
           "\n";
}

testing::AssertionResult failed_with(const Result &r,
                                     const std::string &message) {
    if (!r.timed_out && r.exited && r.status == 1 && r.errors == message)
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "expected status 1 and the message: " << message << describe(r);
}

std::vector<std::string> timeline(const Reading &reading) {
    std::vector<Event> events = reading.events;
    std::stable_sort(
        events.begin(), events.end(), [](const Event &a, const Event &b) {
            return a.part != b.part ? a.part < b.part : a.cycle < b.cycle;
        });
    std::vector<std::string> lines;
    for (const Event &e : events) {
        char text[160];
        int n = std::snprintf(text, sizeof text, "%ld", e.part);
        auto add = [&](const char *format, auto value) {
            n += std::snprintf(text + n, sizeof text - static_cast<size_t>(n),
                               format, value);
        };
        if (e.cycle > 0)
            add(".%d", e.cycle);
        if (e.layer > 0)
            add(" L%d", e.layer);
        if (e.worker >= 0)
            add(" W%d", e.worker);
        add(" %s", name(e.kind));
        add(" %g", e.begin);
        if (!is_instant(e.kind))
            add("-%g", e.end);
        if (e.cut)
            add("%s", " cut");
        lines.push_back(text);
    }
    return lines;
}

std::string describe(const Result &r) {
    std::string s;
    if (r.timed_out)
        s += "killed at the time limit\n";
    else if (r.exited)
        s += "exit status " + std::to_string(r.status) + "\n";
    else
        s += "ended by signal " + std::to_string(r.signal) + "\n";
    s += "standard error: " + r.errors + "\n";
    if (!r.replay.empty())
        s += "replay: " + r.replay + "\n";
    for (size_t i = 0; i < r.lines.size(); i++) {
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%4zu %8.2f  ", i + 1,
                      r.lines[i].at);
        s += stamp + r.lines[i].text + "\n";
    }
    return s;
}

} // namespace paintshop
