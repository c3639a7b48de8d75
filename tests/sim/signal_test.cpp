// Signals that a program sends itself are steps of the model: a handler
// runs in the thread that the signal was sent to, at the virtual time it
// was sent, and a sleep that it reaches ends early; a signal left to an
// action that ends the process ends the run there; under every strategy,
// the same seed giving the same bytes.
#include "driver.hpp"
#include "strategies.hpp" // strategies, seeded

#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace paintshop::sim {
namespace {

struct Case {
    const char *name;
    const char *mode;
    std::vector<std::string> options;
    int status; // or -1: killed by signal
    int signal;
    std::string out;
    std::vector<Entry> signals; // the record's deliveries
};

void PrintTo(const Case &c, std::ostream *os) {
    *os << c.name;
}

Entry signal_entry(long long s, const char *thread, int signo) {
    return {stamp(seconds(s)), thread, "signal", std::to_string(signo)};
}

const Case cases[] = {
    {"RaiseRunsTheHandlerBeforeItReturns",
     "raise",
     {},
     0,
     0,
     "raise 0, caught 1\n",
     {signal_entry(0, "main", SIGUSR1)}},
    {"PthreadKillEndsTheTargetsSleep",
     "thread",
     {},
     0,
     0,
     "thread 0 slept, 8 left at 2, caught 1, in thread 0: 1\npthread_kill 0\n",
     {signal_entry(2, "0", SIGUSR1)}},
    {"KillOfTheProcessGoesToMain",
     "process",
     {},
     0,
     0,
     "main slept, 7 left at 3, caught 1\n",
     {signal_entry(3, "main", SIGUSR1)}},
    // The record ends at the signal, as at the stop.
    {"KillByDefaultEndsTheRun",
     "default",
     {},
     -1,
     SIGTERM,
     "",
     {signal_entry(4, "-", SIGTERM)}},
    {"HandlerThatRaisesTheStopAgainDiesOfIt",
     "reraise",
     {"--stop=5:INT"},
     -1,
     SIGINT,
     "",
     {}},
};

class Sent : public testing::TestWithParam<Case> {};

TEST_P(Sent, IsAStepOfTheModel) {
    const Case &c = GetParam();
    for (const Strategy &strategy : strategies)
        for (int seed = 0; seed < 5; seed++) {
            SCOPED_TRACE(std::string(strategy.name) + " seed " +
                         std::to_string(seed));
            std::vector<std::string> options = seeded(strategy, seed);
            options.insert(options.end(), c.options.begin(), c.options.end());
            Outcome run = simulate(options, FIXTURE_SENDS, {c.mode});
            if (c.status >= 0) {
                ASSERT_TRUE(exited_with(run, c.status));
            } else {
                ASSERT_TRUE(killed_by(run, c.signal));
            }
            EXPECT_EQ(run.out, c.out);
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(run.entries("signal"), c.signals);
            std::vector<std::string> replay = c.options;
            replay.push_back("--replay=" + run.schedule());
            Outcome again = simulate(replay, FIXTURE_SENDS, {c.mode});
            EXPECT_EQ(again.signal, run.signal);
            EXPECT_EQ(again.status, run.status);
            EXPECT_EQ(again.record, run.record);
        }
}

INSTANTIATE_TEST_SUITE_P(Signals, Sent, testing::ValuesIn(cases),
                         [](const auto &info) { return info.param.name; });

TEST(Sent, SigqueueToItselfIsRefused) {
    Outcome run = simulate({}, FIXTURE_SENDS, {"sigqueue"});
    ASSERT_TRUE(exited_with(run, SIM_EXIT_UNMODELLED));
    ASSERT_FALSE(run.err_lines().empty());
    EXPECT_EQ(run.err_lines()[0],
              "paintshop_sim: unmodelled call at 0 s: main calls sigqueue to "
              "its own process, which the runtime does not model");
}

} // namespace
} // namespace paintshop::sim
