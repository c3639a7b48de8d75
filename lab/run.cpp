#include "run.hpp"

#include "cli.hpp"

#include "signals.hpp"

#include "cmdutil/child.hpp"
#include "cmdutil/command_line.hpp"
#include "cmdutil/dates.hpp"
#include "cmdutil/temporary.hpp"
#include "narrative/draws.hpp"
#include "narrative/record.hpp"
#include "schedule.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

namespace paintshop::lab {

std::string seconds_text(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", s);
    return text;
}

namespace {

// Virtual seconds after which a shop that ends by itself is stopped: the
// slowest run of any of them lasts a few minutes, so one still running
// after an hour has stalled.
constexpr double STALL_AFTER = 3600;

[[noreturn]] void fail(const std::string &what) {
    throw Failure{what, std::strerror(errno)};
}

// A file for the record, removed again when the run has been read.
std::string temporary() {
    std::optional<std::string> name = cmdutil::temporary_file("paintshop_lab");
    if (!name)
        fail("cannot create a file in " + cmdutil::temporary_folder());
    return *name;
}

// A run in simulation: in a process group of its own, which a kill at the
// limit or at a signal ends whole, and ended with paintshop_lab.
cmdutil::Spawn simulation(const std::vector<std::string> &args) {
    cmdutil::Spawn spawn;
    spawn.argv = args;
    spawn.own_group = true;
    spawn.end_with_caller = true;
    return spawn;
}

// Runs the child as cmdutil does, a failure of its own a Failure of the
// lab's.
cmdutil::Finished run_child(const cmdutil::Spawn &spawn,
                            const cmdutil::Watch &watch) {
    try {
        return cmdutil::run(spawn, watch);
    } catch (const cmdutil::ChildError &e) {
        throw Failure{e.action, std::strerror(e.error)};
    }
}

const std::string SIM_PREFIX = "paintshop_sim: ";

bool is_sim_line(const std::string &line) {
    return line.rfind(SIM_PREFIX, 0) == 0;
}

// What paintshop_sim or its runtime said of the run: its first line in
// the report, after its name, escaped, as the program's standard error
// shares the report and may come first; empty if it said nothing.
std::string said_by_sim(const std::string &report) {
    const std::string &name = SIM_PREFIX;
    size_t at = report.rfind(name, 0) == 0 ? 0 : report.find("\n" + name);
    if (at == std::string::npos)
        return "";
    std::string_view text(report);
    text = text.substr(at == 0 ? name.size() : at + 1 + name.size());
    return escaped(text.substr(0, text.find('\n')));
}

// What paintshop_sim said, or else its status.
std::string sim_cause(const std::string &report, int status) {
    std::string said = said_by_sim(report);
    return !said.empty()
               ? said
               : "ended the run with status " + std::to_string(status);
}

// The time that a line of a race's report gives an access, "at 2 s" or
// "at 2.500000000 s", in seconds; -1 if it gives none.
double access_time(const std::string &text) {
    for (size_t at = text.find(" at "); at != std::string::npos;
         at = text.find(" at ", at + 1)) {
        const char *from = text.c_str() + at + 4;
        char *end = nullptr;
        double t = std::strtod(from, &end);
        if (end != from && std::strncmp(end, " s", 2) == 0 && t >= 0)
            return t;
    }
    return -1;
}

// The accesses of the report's first data race: the lines of paintshop_sim
// indented under the race's first line, each without the name and the
// indent, escaped as the program's own report may share their bytes.
std::vector<Run::Access> race_accesses(const std::string &report) {
    std::vector<Run::Access> accesses;
    bool in_race = false;
    for (const std::string &line : cmdutil::lines_of(report)) {
        if (!is_sim_line(line))
            continue;
        std::string text = line.substr(SIM_PREFIX.size());
        if (!in_race) {
            in_race = text.rfind("data race at ", 0) == 0;
            continue;
        }
        size_t words = text.find_first_not_of(' ');
        if (words == 0 || words == std::string::npos)
            break;
        text = escaped(text.substr(words));
        accesses.push_back({text, access_time(text)});
    }
    return accesses;
}

// What a status of the runtime's own says went wrong.
Outcome runtime_outcome(int code) {
    switch (code) {
    case SIM_EXIT_DEADLOCK:
        return Outcome::deadlock;
    case SIM_EXIT_MISUSE:
        return Outcome::misuse;
    case SIM_EXIT_RACE:
        return Outcome::race;
    case SIM_EXIT_UNMODELLED:
    case SIM_EXIT_STATIC:
    case SIM_EXIT_UNSEEN:
        return Outcome::refused;
    case SIM_EXIT_HUNG:
        return Outcome::stalled;
    default:
        return Outcome::other;
    }
}

// How the run ended, as a verdict, with what went wrong in run.outcome;
// empty if it ended as it should.
std::string ending(Run &run, int status, const Record &record) {
    run.outcome = Outcome::other;
    // The runtime names the build-id as it starts: a record without it,
    // of a run that paintshop_sim did not end itself, is of a program
    // that the runtime was never loaded into.
    if (!record.taken_over &&
        !(WIFEXITED(status) && sim_exit_is_runtime(WEXITSTATUS(status)))) {
        run.outcome = Outcome::refused;
        return "paintshop_sim: the runtime was never loaded into " +
               run.program +
               ", which ran unchecked on the real clock (its record names no "
               "build-id)";
    }
    if (WIFEXITED(status)) {
        int code = WEXITSTATUS(status);
        if (code == SIM_EXIT_RAN_ON) {
            char name[32];
            return std::string("the shop ignored ") +
                   sim_signal_name(record.stop_signal, name, sizeof name) +
                   " at " + seconds_text(record.stopped_at) +
                   " s and was ended";
        }
        if (sim_exit_is_runtime(code)) {
            run.outcome = runtime_outcome(code);
            // A data race is the program's own fault, as a broken rule is,
            // and told as its report's first line tells it.
            if (run.outcome == Outcome::race)
                return sim_cause(run.report, code);
            return "paintshop_sim: " + sim_cause(run.report, code);
        }
        if (code != 0)
            return "the shop ended with status " + std::to_string(code);
        if (run.shop->endless)
            return "the shop ended by itself";
        run.outcome = Outcome::kept;
        return "";
    }
    int sig = WTERMSIG(status);
    if (record.stop_signal == sig && run.shop->endless) {
        run.outcome = Outcome::kept;
        return "";
    }
    if (record.stop_signal == sig) {
        run.outcome = Outcome::stalled;
        return "the shop stalled: still running after " +
               std::to_string(static_cast<int>(STALL_AFTER)) + " s";
    }
    run.outcome = Outcome::crash;
    return std::string("the shop was ended by ") + strsignal(sig);
}

// A run that a data race ended was cut in the middle of its second: what
// the reading finds wrong at that second or after it comes of the cut (a
// part that waits beside a free place as if the clock moved on, too few
// lines), and the race is the failure. A rule broken at an earlier second
// was broken before the race, and stays.
void forget_the_cut(Run &run) {
    const Reading &r = run.reading;
    double cut = run.races.empty() ? run.end : run.races.front().at;
    if (r.fault.empty() || (r.fault_line < run.narrative.lines.size() &&
                            run.narrative.lines[r.fault_line].at < cut))
        return;
    run.reading.fault.clear();
    run.reading.evidence.clear();
}

// Reads the narrative and sets the verdict: how the run ended, if not as
// it should, or else the first rule that its narrative breaks.
void judge(Run &run, const std::string &ended, double stopped_at) {
    run.narrative.stopped_at = stopped_at;
    run.reading = run.shop->read(run.narrative);
    if (run.outcome == Outcome::race)
        forget_the_cut(run);
    run.lanes = lanes(*run.shop, run.reading.events);
    if (!run.narrative.lines.empty())
        run.end = std::max(run.end, run.narrative.lines.back().at);
    run.cut_off = !ended.empty();
    // A run that kept every rule and ended as it should is held to its
    // scripted draws as well: a shop may keep its stations' rules and still
    // draw from the wrong range.
    std::string undrawn;
    if (ended.empty() && run.reading.fault.empty())
        undrawn = draws_held(*run.shop, run.reading, run.rand, run.narrative);
    run.failed =
        !ended.empty() || !run.reading.fault.empty() || !undrawn.empty();
    if (ended.empty() && (!run.reading.fault.empty() || !undrawn.empty()))
        run.outcome = Outcome::rule;
    run.verdict = !ended.empty()               ? ended
                  : !run.reading.fault.empty() ? run.reading.fault
                  : !undrawn.empty()           ? undrawn
                                               : "every rule holds";
}

} // namespace

std::string start_text(long long start) {
    return cmdutil::date_text(start);
}

std::string again_command(const Run &run, const std::string &shop, double limit,
                          Again how) {
    std::vector<std::string> words = {"paintshop_lab", "run", shop};
    std::string file = run.program.substr(run.program.rfind('/') + 1);
    if (run.as || file != run.shop->program)
        words.push_back(std::string("--as=") + run.shop->name);
    auto seeded = [&] {
        words.push_back("--seed=" + std::to_string(run.seed));
        if (!run.strategy.empty())
            words.push_back("--strategy=" + run.strategy);
    };
    if (how == Again::by_seed)
        seeded();
    words.push_back("--start=@" + std::to_string(run.start));
    if (run.shop->endless)
        words.push_back("--for=" + seconds_text(run.for_seconds));
    if (how == Again::exactly) {
        if (!run.schedule.empty())
            words.push_back("--replay=" + run.schedule);
        else if (!run.replay.empty())
            words.push_back("--replay=" + run.replay);
        else
            seeded();
        if (!run.build_id.empty() &&
            (!run.schedule.empty() || !run.replay.empty()))
            words.push_back("--build-id=" + run.build_id);
    }
    if (run.spurious)
        words.push_back("--spurious");
    if (!run.rand.empty())
        words.push_back("--rand=" + run.rand);
    if (limit != DEFAULT_LIMIT)
        words.push_back("--limit=" + seconds_text(limit));
    return cmdutil::shell_line(words);
}

std::string choices_text(const Run &run) {
    if (run.real)
        return "real clock";
    if (!run.replay.empty())
        return "replayed schedule";
    return "seed " + std::to_string(run.seed);
}

std::vector<std::string> sim_command(const Run &run, const std::string &sim,
                                     const std::string &record_file) {
    cmdutil::SimCommand c;
    c.sim = sim;
    c.start = run.start;
    c.record = record_file;
    if (!run.replay.empty())
        c.replay = run.replay;
    c.build_id = run.build_id;
    c.lenient = run.lenient;
    c.seed = run.seed;
    c.strategy = run.strategy;
    c.spurious = run.spurious;
    c.rand_script = run.rand;
    if (run.shop->endless)
        c.stop = seconds_text(run.for_seconds) + ":INT";
    else
        c.stop = seconds_text(STALL_AFTER) + ":TERM";
    c.program = run.program;
    return cmdutil::words(c);
}

std::string sim_report(const Run &run) {
    std::string own;
    for (const std::string &line : cmdutil::lines_of(run.report))
        if (is_sim_line(line))
            own += line + "\n";
    return own;
}

std::string shown_report(const Run &run) {
    std::string shown;
    for (const std::string &line : cmdutil::lines_of(run.report))
        shown += (is_sim_line(line) ? line : escaped(line)) + "\n";
    return shown;
}

std::string stall(double limit) {
    return "the shop stalled: no end after " + seconds_text(limit) +
           " s of real time";
}

pid_t start(const std::vector<std::string> &args, int err_fd) {
    cmdutil::Spawn spawn = simulation(args);
    spawn.err_fd = err_fd;
    try {
        return cmdutil::spawn(spawn).pid;
    } catch (const cmdutil::ChildError &e) {
        throw Failure{e.action, std::strerror(e.error)};
    }
}

void conclude(Run &run, int status, std::istream &record_text,
              const std::string &stalled) {
    Record record;
    bool whole = read_record(record_text, record);
    // A record that paintshop_sim could not write is no run to judge.
    if (WIFEXITED(status) &&
        (WEXITSTATUS(status) >= 125 || WEXITSTATUS(status) == SIM_EXIT_RECORD))
        throw Failure{"paintshop_sim",
                      sim_cause(run.report, WEXITSTATUS(status))};
    // A run killed at the limit may have been cut in the middle of a line.
    if (!whole && stalled.empty())
        throw Failure{"the record of paintshop_sim", "not a record"};
    run.narrative = record.narrative;
    run.schedule = record.schedule;
    if (record.taken_over)
        run.build_id = record.build_id;
    run.choices = std::max(choices(record.schedule), 0L);
    run.preemptions = record.preemptions;
    run.departures = record.departures;
    run.races = record.races;
    run.end = run.shop->endless ? run.for_seconds : record.ended_at;
    std::string ended = ending(run, status, record);
    if (run.outcome == Outcome::race)
        run.accesses = race_accesses(run.report);
    if (!stalled.empty()) {
        ended = stalled;
        run.outcome = Outcome::stalled;
    }
    judge(run, ended, run.shop->endless ? run.for_seconds : 0);
}

void simulate(Run &run, const std::string &sim, double limit) {
    Temporary record_file(temporary);
    cmdutil::Spawn spawn =
        simulation(sim_command(run, sim, record_file.path()));
    spawn.err = cmdutil::Sink::pipe;
    cmdutil::Watch watch;
    watch.limit = limit;
    // A shop that stops itself is continued, and paintshop_sim ends it if
    // it is past its stop.
    watch.continue_stopped = true;
    cmdutil::Finished child = run_child(spawn, watch);
    run.report = child.err;
    std::ifstream in(record_file.path());
    run.at_limit = child.timed_out;
    conclude(run, child.raw, in, child.timed_out ? stall(limit) : "");
}

void watch(Run &run, const std::function<void(const Line &)> &show) {
    cmdutil::Spawn spawn;
    spawn.argv = {run.program};
    spawn.out = cmdutil::Sink::terminal;
    spawn.err = cmdutil::Sink::pipe;
    spawn.default_signals = {SIGINT, SIGQUIT, SIGTERM, SIGPIPE};
    // In paintshop_lab's own process group, so that Ctrl-C on the terminal
    // reaches the shop as it would without paintshop_lab.
    spawn.end_with_caller = true;
    cmdutil::Watch watch;
    // An endless shop is stopped after its time, any shop at Ctrl-C.
    watch.stop_after = run.shop->endless ? run.for_seconds : 0;
    watch.stop_signal = SIGINT;
    watch.stop_now = [] { return gentle_interrupt(); };
    watch.continue_stopped = true;
    watch.line = [&](const std::string &text, double at, bool whole) {
        run.narrative.lines.push_back({text, at});
        run.narrative.last_line_whole = whole;
        show(run.narrative.lines.back());
        return true;
    };
    cmdutil::Finished child = run_child(spawn, watch);
    run.report = child.err;
    double stopped_at = child.stopped_at < 0 ? 0 : child.stopped_at;
    run.end = child.ended_at;
    std::string ended;
    if (child.exited && child.status == 127 && run.narrative.lines.empty())
        throw Failure{"cannot run " + run.program, std::strerror(ENOEXEC)};
    run.outcome = Outcome::other;
    if (child.exited && child.status != 0) {
        ended = "the shop ended with status " + std::to_string(child.status);
    } else if (!child.exited && !(stopped_at > 0 && child.signal == SIGINT)) {
        ended = std::string("the shop was ended by ") + strsignal(child.signal);
        run.outcome = Outcome::crash;
    } else if (run.shop->endless && stopped_at == 0) {
        ended = "the shop ended by itself";
    } else {
        run.outcome = Outcome::kept;
    }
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
