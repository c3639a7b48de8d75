// Runs a paint-shop program and collects what it did: its lines with their
// times, its standard error, and how it ended. Shared by the tests of all
// four programs.
//
// A program runs in simulation (paintshop_sim): on a virtual clock, one
// thread at a time in a schedule that a seed chooses, every line stamped
// with the exact virtual time of the call that printed it. Where the
// kernel's own scheduler is the point (stress, ThreadSanitizer, Helgrind
// and DRD), PAINTSHOP_TEST_CLOCK=accelerated runs it on libfaketime's
// accelerated wall clock instead, and lines are stamped as they arrive.
#pragma once

#include "cmdutil/child.hpp"
#include "narrative/narrative.hpp"

#include <csignal>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

namespace paintshop {

// Where the program's standard output goes.
enum class Output {
    terminal, // a pseudo-terminal, so the program writes it line by line
    pipe,     // a pipe, so the program writes it in blocks
    dev_full, // /dev/full, where every write fails
};

struct Options {
    std::string program;
    std::vector<std::string> args;
    Output output = Output::terminal;
    // The virtual clock's start date.
    std::string clock_start = "2026-03-01 08:00:00";
    // In simulation: the schedule.
    std::uint64_t seed = 0;
    std::string strategy = "random"; // or pct:D
    bool spurious = false;           // inject spurious wake-ups
    // On the accelerated clock: how many times faster it runs.
    int speedup = 10;
    // Scripted rand values, one group per created thread (see preload.c).
    std::string rand_script;
    // The k-th thread start (from 1) fails; 0 for none.
    int fail_start = 0;
    // Virtual seconds after which the program is sent stop_signal; 0: never.
    double stop_after = 0;
    int stop_signal = SIGINT;
    // Virtual seconds after which the program is killed and the run failed.
    double limit = 600;
    // Whole lines after which the runner closes its end of the output, as a
    // reader such as head does; 0: it reads to the end.
    size_t close_after = 0;
};

// A run: its narrative, with each line's time, and how it ended.
struct Result : Narrative {
    std::string errors;  // standard error
    bool exited = false; // ended by exit; then status is valid
    int status = -1;
    int signal = 0;         // the signal that ended it, if any
    bool timed_out = false; // killed at the limit
    int srand_calls = 0;    // seen by the preload
    std::string replay;     // in simulation, the command that replays it
    long choices = 0;       // in simulation, the choices its schedule made
};

// Runs the program to its end, to the stop or to the limit.
Result run(const Options &options);

// Where cmdutil's child helper sends a program's standard output.
cmdutil::Sink sink_of(Output output);

// A scripted rand value that a draw of "rand() % width + low" turns into
// value.
inline int raw(int value, int low) {
    return value - low;
}

// Whether programs run on the accelerated clock rather than in simulation.
bool accelerated();

// Whether the tests run for a stress or race-detector run, which judges
// the rules alone: at other speed-ups, clock starts and schedules the
// situations that a scenario is built to bring about need not all come
// about.
bool rules_only();

// What a shop writes on standard error when it cannot start a part, and
// when it cannot write its narrative.
std::string start_failure(std::string_view program, long part);
std::string write_failure(std::string_view program);

// Whether a run ended by itself, at once, with status 1 and exactly this
// message on standard error; if not, what happened instead.
testing::AssertionResult failed_with(const Result &result,
                                     const std::string &message);

// The events of a reading, one a line, each part's in the order of its own
// lines, which is the order in which it lived them whatever the schedule:
// "2 L1 W1 waiting_worker 2-4" is part 2 waiting for worker 1 for its first
// layer from second 2 to second 4, "3 arrival 8" an instant, "4.1 ..." the
// second cycle of part 4. A layer or cycle of 0 and no worker are left
// out, and an interval that the narrative's end cut short ends in "cut".
std::vector<std::string> timeline(const Reading &reading);

// Describes a run for a failure message: how it ended and what it printed.
std::string describe(const Result &result);

} // namespace paintshop
