// The stop: whatever the program does with the signal, nothing that it
// would do at the stop's time or later is done. A signal that ends it ends
// it; a program that exits in its handler exits as it wishes; a program
// that ignores the signal, catches it and goes on, or is stopped by it and
// continued, is ended by the runtime at its next step, with a report of its
// own and status 86. The record ends at the stop in every case.
#include "driver.hpp"

#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace paintshop::sim {
namespace {

// How a run with a stop at 5 s ends.
enum class Ending {
    by_signal, // by the stop's signal, as the shell sees it
    by_exit,   // by the program's own exit with status 0
    ran_on,    // by the runtime, with its report and SIM_EXIT_RAN_ON
};

struct StopCase {
    const char *name;
    std::string stop; // --stop's value
    int signal;       // its number
    std::string program;
    std::vector<std::string> args;
    Ending ending;
    bool caught;        // the program's handler writes "caught"
    bool stops = false; // the signal stops the process
};

void PrintTo(const StopCase &c, std::ostream *os) {
    *os << c.name;
}

const StopCase stop_cases[] = {
    {"InterruptNotCaught",
     "5:INT",
     SIGINT,
     FIXTURE_TICKER,
     {},
     Ending::by_signal,
     false},
    {"WindowChangeIgnored",
     "5:WINCH",
     SIGWINCH,
     FIXTURE_TICKER,
     {},
     Ending::ran_on,
     false},
    {"ChildIgnored",
     "5:CHLD",
     SIGCHLD,
     FIXTURE_TICKER,
     {},
     Ending::ran_on,
     false},
    {"UrgentIgnored",
     "5:URG",
     SIGURG,
     FIXTURE_TICKER,
     {},
     Ending::ran_on,
     false},
    {"ContinueIgnored",
     "5:CONT",
     SIGCONT,
     FIXTURE_TICKER,
     {},
     Ending::ran_on,
     false},
    {"InterruptCaughtAndGoneOn",
     "5:INT",
     SIGINT,
     FIXTURE_CATCHER,
     {std::to_string(SIGINT), "go-on"},
     Ending::ran_on,
     true},
    {"InterruptCaughtAndSleptOn",
     "5:INT",
     SIGINT,
     FIXTURE_CATCHER,
     {std::to_string(SIGINT), "sleep"},
     Ending::ran_on,
     true},
    {"UserSignalCaughtAndGoneOn",
     "5:USR1",
     SIGUSR1,
     FIXTURE_CATCHER,
     {std::to_string(SIGUSR1), "go-on"},
     Ending::ran_on,
     true},
    {"TerminateCaughtAndLeft",
     "5:TERM",
     SIGTERM,
     FIXTURE_CATCHER,
     {std::to_string(SIGTERM), "exit"},
     Ending::by_exit,
     true},
    {"Stopped",
     "5:STOP",
     SIGSTOP,
     FIXTURE_TICKER,
     {},
     Ending::ran_on,
     false,
     true},
    {"TerminalStop",
     "5:TSTP",
     SIGTSTP,
     FIXTURE_TICKER,
     {},
     Ending::ran_on,
     false,
     true},
    {"BackgroundOutputStop",
     "5:TTOU",
     SIGTTOU,
     FIXTURE_TICKER,
     {},
     Ending::ran_on,
     false,
     true},
};

class StopEnds : public testing::TestWithParam<StopCase> {};

Outcome run_stop(const StopCase &c) {
    Command command;
    command.continue_stopped = c.stops;
    return simulate({"--stop=" + c.stop}, c.program, c.args, command);
}

// The ticks before the stop, and what the handler writes at it.
std::string ticks(bool caught) {
    return std::string("tick 1\ntick 2\ntick 3\ntick 4\n") +
           (caught ? "caught\n" : "");
}

TEST_P(StopEnds, AtTheStopAndNothingLater) {
    const StopCase &c = GetParam();
    Outcome run = run_stop(c);
    switch (c.ending) {
    case Ending::by_signal:
        ASSERT_TRUE(killed_by(run, c.signal));
        break;
    case Ending::by_exit:
        ASSERT_TRUE(exited_with(run, 0));
        break;
    case Ending::ran_on:
        ASSERT_TRUE(exited_with(run, SIM_EXIT_RAN_ON));
        break;
    }
    EXPECT_EQ(run.stopped_by, c.stops ? c.signal : 0) << describe(run);
    EXPECT_EQ(run.out, ticks(c.caught));

    // The record ends at the stop: what the handler writes is not in it.
    std::vector<Entry> expected;
    for (int t = 1; t <= 4; t++)
        expected.push_back(
            {stamp(seconds(t)), "main", "out", "tick " + std::to_string(t)});
    expected.push_back(
        {stamp(seconds(5)), "-", "stop", std::to_string(c.signal)});
    expected.push_back({stamp(seconds(5)), "-", "schedule", ""});
    EXPECT_EQ(run.book, expected) << describe(run);

    if (c.ending != Ending::ran_on) {
        EXPECT_EQ(run.err, "");
        return;
    }
    std::string name = std::string("SIG") + sigabbrev_np(c.signal);
    auto err = run.err_lines();
    ASSERT_EQ(err.size(), 2u) << describe(run);
    EXPECT_EQ(err[0], "paintshop_sim: stop at 5 s: the program ran on after " +
                          name + "; ended");
    std::string line = replay_line(run);
    EXPECT_NE(line.find(" --stop=" + c.stop + " "), std::string::npos) << line;
    std::string tail = " -- " + c.program;
    for (const std::string &a : c.args)
        tail += " " + a;
    ASSERT_GE(line.size(), tail.size());
    EXPECT_EQ(line.substr(line.size() - tail.size()), tail);
}

INSTANTIATE_TEST_SUITE_P(Signals, StopEnds, testing::ValuesIn(stop_cases),
                         [](const auto &info) { return info.param.name; });

// The replay line gives the stop as it would be written: the seconds
// without trailing zeros, the signal by its name.
TEST(StopReplay, GivesTheStopAsWritten) {
    Outcome run = simulate({"--stop=4.25:28"}, FIXTURE_TICKER, {}, Command{});
    ASSERT_TRUE(exited_with(run, SIM_EXIT_RAN_ON)) << describe(run);
    std::string line = replay_line(run);
    EXPECT_NE(line.find(" --stop=4.25:WINCH "), std::string::npos) << line;
}

// The cases that the runtime ends without a stopped process to continue.
std::vector<StopCase> ran_on_unstopped() {
    std::vector<StopCase> found;
    for (const StopCase &c : stop_cases)
        if (c.ending == Ending::ran_on && !c.stops)
            found.push_back(c);
    return found;
}

class RanOn : public testing::TestWithParam<StopCase> {};

// The replay line makes the same run, to the same end.
TEST_P(RanOn, IsMadeAgainByItsReplayLine) {
    const StopCase &c = GetParam();
    Outcome run = run_stop(c);
    ASSERT_TRUE(exited_with(run, SIM_EXIT_RAN_ON));
    Outcome again = run_line(replay_line(run));
    ASSERT_TRUE(exited_with(again, SIM_EXIT_RAN_ON));
    EXPECT_EQ(again.out, run.out);
    EXPECT_EQ(again.err_lines().at(0), run.err_lines().at(0));
    EXPECT_EQ(again.book, run.book);
}

INSTANTIATE_TEST_SUITE_P(Signals, RanOn, testing::ValuesIn(ran_on_unstopped()),
                         [](const auto &info) { return info.param.name; });

// A stop that comes before a deadlock is what ends the run: the thread
// that would have gone on to wait for good never wakes.
TEST(StopEnds, BeforeALaterDeadlock) {
    Outcome run = simulate({"--stop=2:WINCH"}, FIXTURE_DEADLOCKS, {"array"});
    ASSERT_TRUE(exited_with(run, SIM_EXIT_RAN_ON));
    EXPECT_EQ(run.out, "");
    auto err = run.err_lines();
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err[0], "paintshop_sim: stop at 2 s: the program ran on after "
                      "SIGWINCH; ended");
}

} // namespace
} // namespace paintshop::sim
