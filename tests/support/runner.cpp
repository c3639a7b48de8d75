#include "runner.hpp"

#include "cmdutil/child.hpp"
#include "cmdutil/command_line.hpp"
#include "cmdutil/dates.hpp"
#include "narrative/record.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <stdexcept>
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

// A clock start that the tests themselves got wrong.
[[noreturn]] void bad_date(const std::string &what, const std::string &reason) {
    throw std::runtime_error("bad clock start: " + what + ": " + reason);
}

// In simulation: the run under paintshop_sim, its record going to the
// file record.
cmdutil::SimCommand simulated_command(const Options &o,
                                      const std::string &record) {
    cmdutil::SimCommand c;
    c.sim = PAINTSHOP_SIM;
    c.start = cmdutil::start_date(o.clock_start.c_str(), bad_date);
    c.seed = o.seed;
    c.strategy = o.strategy;
    c.record = record;
    c.spurious = o.spurious;
    if (o.stop_after > 0) {
        char stop[64];
        std::snprintf(stop, sizeof stop, "%.9f:%d", o.stop_after,
                      o.stop_signal);
        c.stop = stop;
    }
    c.rand_script = o.rand_script;
    c.fail_start = o.fail_start;
    c.program = o.program;
    c.args = o.args;
    return c;
}

// The stress and race-detector runs reuse the programs' own test tables
// and steer them through these variables, which a plain run leaves unset:
//   PAINTSHOP_TEST_SPEEDUP      run every program this many times faster;
//   PAINTSHOP_TEST_CLOCK_SHIFT  move the k-th clock start of this process
//                               (from 0) on by (k + 1) times these seconds;
//   PAINTSHOP_TEST_WRAPPER      a command line to run each program under;
//   PAINTSHOP_TEST_PROGRAM      run this program instead of the shop: a copy
//                               of it with a fault put in on purpose, which
//                               a race detector must find;
//   PAINTSHOP_TEST_LOG          a file that gets a line "run N" for every run
//                               of N lines and "broken NAME" for every test
//                               that fails.
const char *setting(const char *name) {
    const char *value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

std::string shifted(const std::string &date, long seconds) {
    return cmdutil::date_text(cmdutil::start_date(date.c_str(), bad_date) +
                              seconds);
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
    if (const char *program = setting("PAINTSHOP_TEST_PROGRAM"))
        o.program = program;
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

} // namespace

cmdutil::Sink sink_of(Output output) {
    switch (output) {
    case Output::terminal:
        return cmdutil::Sink::terminal;
    case Output::pipe:
        return cmdutil::Sink::pipe;
    case Output::dev_full:
        break;
    }
    return cmdutil::Sink::full;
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
    // Each clock judges what it can: the simulation every rule exactly, the
    // kernel's scheduler order and safety.
    result.judgement =
        simulated ? Judgement::exact : Judgement::order_and_safety;
    std::string report = temp_report();
    cmdutil::Spawn spawn;
    cmdutil::SimCommand sim;
    if (simulated) {
        sim = simulated_command(o, report);
        spawn.env = plain_environment();
        spawn.argv = cmdutil::words(sim);
    } else {
        spawn.env = accelerated_environment(o, report);
        spawn.argv = {o.program};
        spawn.argv.insert(spawn.argv.end(), o.args.begin(), o.args.end());
    }
    spawn.search_path = true;
    spawn.out = sink_of(o.output);
    spawn.err = cmdutil::Sink::pipe;
    // The program starts with the signals as a terminal gives them, whatever
    // the tests inherited: a shell ignores SIGINT in its background jobs.
    spawn.default_signals = {SIGINT, SIGQUIT, SIGTERM, SIGPIPE};

    // On the accelerated clock, the runner's own clock is the program's
    // and the runner sends the stop; in simulation the runtime does, and
    // only a run that does not end in real time is stopped here. The
    // child helper counts real seconds, which the rate turns into the
    // program's.
    const double rate = simulated ? 1 : o.speedup;
    cmdutil::Watch watch;
    watch.limit = (simulated ? simulation_limit : o.limit) / rate;
    watch.stop_after = simulated ? 0 : o.stop_after / rate;
    watch.stop_signal = o.stop_signal;
    watch.line = [&](const std::string &text, double at, bool whole) {
        result.lines.push_back({text, at * rate});
        result.last_line_whole = whole;
        return o.close_after == 0 || result.lines.size() < o.close_after;
    };
    cmdutil::Finished child = cmdutil::run(spawn, watch);
    result.errors = child.err;
    result.timed_out = child.timed_out;
    result.exited = child.exited;
    result.status = child.status;
    result.signal = child.signal;
    if (!simulated && child.stopped_at >= 0)
        result.stopped_at = child.stopped_at * rate;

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
        result.stopped_at = record.stopped_at;
        // The same run again: its own choices instead of the strategy's.
        sim.record.clear();
        sim.replay = record.schedule;
        result.replay = cmdutil::shell_line(cmdutil::words(sim));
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
