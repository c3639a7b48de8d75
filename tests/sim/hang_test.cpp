// Programs that would hang a run out of the runtime's sight: a thread that
// runs without a synchronisation point, which the watchdog reports; a spin
// that yields, which waits in virtual time; and a fork, whose child runs
// outside the simulation.
#include "driver.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace paintshop::sim {
namespace {

const std::string default_start = std::to_string(SIM_DEFAULT_START);

// A fixture that hangs, with a short watchdog: how its report must read
// and when and where it must come.
struct Hang {
    const char *name;
    const char *mode;  // hangs' argument
    const char *limit; // --watchdog, as the report repeats it
    const char *out;   // what it printed and the report flushed
    const char *thread;
    const char *at; // the virtual time, as the record has it
    const char *report;
};

const Hang hangs[] = {
    {"EndlessLoop", "loop", "1", "thread 0 loops\n", "0", "3.000000000",
     "hang at 3 s: thread 0 ran for 1 s of real time without a "
     "synchronisation point, in loop_forever"},
    {"AtomicSpinWithoutYield", "spin", "0.5", "thread 0 spins\n", "0",
     "2.000000000",
     "hang at 2 s: thread 0 ran for 0.5 s of real time without a "
     "synchronisation point, in spin_until_ready"},
    {"ReadThatNoDataReaches", "read", "1", "thread 1 reads\n", "1",
     "0.000000000",
     "hang at 0 s: thread 1 ran for 1 s of real time without a "
     "synchronisation point, in wait_for_input"},
    // A thread that blocks the watchdog's question is reported all the
    // same, without its place.
    {"MainThatBlocksEverySignal", "masked", "1", "main loops\n", "main",
     "1.000000000",
     "hang at 1 s: main ran for 1 s of real time without a "
     "synchronisation point"},
};

void PrintTo(const Hang &h, std::ostream *os) {
    *os << h.name;
}

class Hung : public testing::TestWithParam<Hang> {};

// The report names the thread, the virtual time and the fixture's
// function, ends with the command that replays the run, watchdog limit
// included, and the program's output up to then is kept.
TEST_P(Hung, IsReportedWithTheThreadTheTimeAndTheFunction) {
    const Hang &h = GetParam();
    Outcome run = simulate({std::string("--watchdog=") + h.limit},
                           FIXTURE_HANGS, {h.mode});
    ASSERT_TRUE(exited_with(run, SIM_EXIT_HUNG));
    EXPECT_EQ(run.out, h.out);
    auto err = run.err_lines();
    ASSERT_EQ(err.size(), 2u) << describe(run);
    EXPECT_EQ(err[0], std::string("paintshop_sim: ") + h.report);
    // A schedule of no choices is quoted, to stay a word.
    std::string schedule = run.schedule().empty() ? "''" : run.schedule();
    EXPECT_EQ(err[1], "paintshop_sim: replay: paintshop_sim --start=@" +
                          default_start + " --watchdog=" + h.limit +
                          " --replay=" + schedule + " --build-id=" +
                          run.build_id + " -- " + FIXTURE_HANGS + " " + h.mode);
    std::string line = h.out;
    line.pop_back();
    EXPECT_EQ(run.book,
              (std::vector<Entry>{{h.at, h.thread, "out", line},
                                  {h.at, "-", "schedule", run.schedule()}}));
}

TEST_P(Hung, ReplayHangsTheSameWay) {
    const Hang &h = GetParam();
    Outcome run = simulate({std::string("--watchdog=") + h.limit, "--seed=3"},
                           FIXTURE_HANGS, {h.mode});
    ASSERT_TRUE(exited_with(run, SIM_EXIT_HUNG));
    expect_same_by_replay_line(run);
}

INSTANTIATE_TEST_SUITE_P(Hangs, Hung, testing::ValuesIn(hangs),
                         [](const auto &info) { return info.param.name; });

#ifdef FIXTURE_HANGS_SEEN
// A loop built to show its accesses spends most of its time in the
// runtime's access calls, under the model's lock: the watchdog asks it
// where it is until it answers from the program's own code, and is never
// left waiting for the lock that a thread it holds still has taken.
TEST(HungBetweenAccesses, IsReportedWhereItLoops) {
    for (int round = 0; round < 8; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        Outcome run =
            simulate({"--watchdog=0.2"}, FIXTURE_HANGS_SEEN, {"loop"});
        ASSERT_TRUE(exited_with(run, SIM_EXIT_HUNG));
        auto err = run.err_lines();
        ASSERT_FALSE(err.empty()) << describe(run);
        EXPECT_EQ(err[0], "paintshop_sim: hang at 3 s: thread 0 ran for 0.2 s "
                          "of real time without a synchronisation point, in "
                          "loop_forever");
    }
}
#endif

// The watchdog reads nothing of the model: runs that do not hang, however
// they end, are the same to the byte with it, however short, and without
// it.
struct Unhung {
    const char *name;
    const char *program;
    std::vector<std::string> options, args;
};

const Unhung unhung[] = {
    {"LongSleeps", FIXTURE_LONG_SLEEP, {}, {}},
    {"ZeroSleeps", FIXTURE_YIELDS, {}, {"sleep"}},
    {"Stopped", FIXTURE_TICKER, {"--stop=20"}, {}},
    {"Deadlocked", FIXTURE_LOST_WAKEUP, {}, {"late"}},
};

void PrintTo(const Unhung &u, std::ostream *os) {
    *os << u.name;
}

class Watched : public testing::TestWithParam<Unhung> {};

TEST_P(Watched, RunIsTheSameWithAndWithoutTheWatchdog) {
    const Unhung &u = GetParam();
    for (const char *seed : {"0", "5"}) {
        SCOPED_TRACE(std::string("seed ") + seed);
        std::vector<std::string> options = u.options;
        options.push_back(std::string("--seed=") + seed);
        Outcome plain = simulate(options, u.program, u.args);
        for (const char *limit : {"0", "2", "1000"}) {
            SCOPED_TRACE(std::string("--watchdog=") + limit);
            std::vector<std::string> watched = options;
            watched.push_back(std::string("--watchdog=") + limit);
            Outcome run = simulate(watched, u.program, u.args);
            EXPECT_EQ(run.exited, plain.exited);
            EXPECT_EQ(run.status, plain.status);
            EXPECT_EQ(run.signal, plain.signal);
            EXPECT_EQ(run.out, plain.out);
            EXPECT_EQ(run.record, plain.record);
            // A report's replay line repeats a limit other than the
            // default, and is otherwise the same.
            std::string err = plain.err;
            if (size_t at = err.find(" --replay=");
                at != std::string::npos && std::string(limit) != "10")
                err.insert(at, std::string(" --watchdog=") + limit);
            EXPECT_EQ(run.err, err);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Watched, testing::ValuesIn(unhung),
                         [](const auto &info) { return info.param.name; });

// Spins that yield, under each strategy: each must end as it would on a
// real machine, at the virtual time it would, and the same seed must give
// the same run to the byte.
struct Spin {
    const char *name;
    std::vector<std::string> options;
    std::vector<std::string> args;
    std::string out;
    const char *end; // the virtual time of the record's last entry
};

const std::string rounds = "thread 0 round 0\nthread 1 round 0\n"
                           "thread 0 round 1\nthread 1 round 1\n"
                           "thread 0 round 2\nthread 1 round 2\n"
                           "thread 0 round 3\nthread 1 round 3\n"
                           "thread 0 round 4\nthread 1 round 4\n"
                           "main done\n";

const Spin spins[] = {
    {"ForASleeper",
     {},
     {"sleeper", "sched_yield"},
     "main saw the flag at +5\n",
     "5.000000000"},
    {"ForASleeperByThrdYield",
     {},
     {"sleeper", "thrd_yield"},
     "main saw the flag at +5\n",
     "5.000000000"},
    {"ForASleeperThatSleepsOn",
     {},
     {"sleeper_on", "sched_yield"},
     "main saw the flag at +5\n",
     "10.000000000"},
    {"ForASleeperUnderPct",
     {"--strategy=pct:3:10"},
     {"sleeper", "sched_yield"},
     "main saw the flag at +5\n",
     "5.000000000"},
    {"ForAnotherSpinner",
     {},
     {"pingpong", "sched_yield"},
     rounds,
     "0.000000000"},
    {"ForAnotherSpinnerByThrdYield",
     {},
     {"pingpong", "thrd_yield"},
     rounds,
     "0.000000000"},
    {"ForAnotherSpinnerUnderPct",
     {"--strategy=pct:1"},
     {"pingpong", "sched_yield"},
     rounds,
     "0.000000000"},
    {"ForAnotherSpinnerUnderDeepPct",
     {"--strategy=pct:4:30"},
     {"pingpong", "sched_yield"},
     rounds,
     "0.000000000"},
};

void PrintTo(const Spin &s, std::ostream *os) {
    *os << s.name;
}

class Yield : public testing::TestWithParam<Spin> {};

TEST_P(Yield, SpinEndsAsOnARealMachineAndTheSameSeedGivesTheSameRun) {
    const Spin &s = GetParam();
    for (int seed = 0; seed < 6; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::vector<std::string> options = s.options;
        options.push_back("--seed=" + std::to_string(seed));
        Outcome run = simulate(options, FIXTURE_SPINS, s.args);
        ASSERT_TRUE(exited_with(run, 0));
        EXPECT_EQ(run.out, s.out);
        EXPECT_EQ(run.err, "");
        ASSERT_FALSE(run.book.empty());
        EXPECT_EQ(run.book.back(),
                  (Entry{s.end, "-", "schedule", run.schedule()}));
        Outcome again = simulate(options, FIXTURE_SPINS, s.args);
        EXPECT_EQ(again.out, run.out);
        EXPECT_EQ(again.err, run.err);
        EXPECT_EQ(again.record, run.record);
        Outcome replayed =
            simulate({"--replay=" + run.schedule()}, FIXTURE_SPINS, s.args);
        EXPECT_EQ(replayed.record, run.record);
    }
}

INSTANTIATE_TEST_SUITE_P(Spins, Yield, testing::ValuesIn(spins),
                         [](const auto &info) { return info.param.name; });

// Threads that spin for a flag that no thread sets, yielding, pass the turn
// among themselves for ever: once they have done nothing else for the
// watchdog's limit, the run ends with a report that names them, and a
// command that makes the same run again by its seed, since the schedule
// would grow with the real time and end before the livelock does; with the
// strategy as it was given, an estimate of the steps or none.
class Livelock : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(Livelock, IsReportedWithTheYieldersAndTheSeed) {
    std::vector<std::string> options = GetParam();
    options.push_back("--watchdog=0.5");
    Outcome run = simulate(options, FIXTURE_SPINS, {"forever", "sched_yield"});
    ASSERT_TRUE(exited_with(run, SIM_EXIT_HUNG)) << describe(run);
    std::string strategy = options.size() > 2 ? " " + options[1] : "";
    EXPECT_EQ(
        run.err_lines(),
        (std::vector<std::string>{
            "paintshop_sim: livelock at 0 s: for 0.5 s of real time the "
            "threads did nothing but yield, and none sleeps",
            "paintshop_sim:   thread 0 yields",
            "paintshop_sim:   thread 1 yields",
            "paintshop_sim: replay: paintshop_sim --start=@" + default_start +
                " --watchdog=0.5 " + options[0] + strategy + " -- " +
                FIXTURE_SPINS + " forever sched_yield"}));
    Outcome again = run_line(replay_line(run));
    ASSERT_TRUE(exited_with(again, SIM_EXIT_HUNG));
    EXPECT_EQ(again.err, run.err);
}

INSTANTIATE_TEST_SUITE_P(
    Strategies, Livelock,
    testing::Values(std::vector<std::string>{"--seed=4"},
                    std::vector<std::string>{"--seed=4",
                                             "--strategy=pct:2:1000"},
                    std::vector<std::string>{"--seed=4", "--strategy=pct:2"}),
    [](const auto &info) {
        if (info.param.size() == 1)
            return std::string("Random");
        // pct:D:K has a second colon, pct:D none.
        return info.param[1].find(':', 15) != std::string::npos
                   ? std::string("Pct")
                   : std::string("PctWithoutSteps");
    });

// The child of a fork runs outside the simulation, whether it goes on in
// the program or executes one: on the real clock, with primitives that
// work, its output its own and nothing of it in the parent's record, whose
// narrative and schedule stay the parent's.
class Fork : public testing::TestWithParam<const char *> {};

TEST_P(Fork, ChildRunsOutsideTheSimulation) {
    std::string mode = GetParam();
    std::string child = mode == "exec" ? "exec child" : "child";
    for (const char *seed : {"0", "1", "2"}) {
        SCOPED_TRACE(std::string("seed ") + seed);
        Outcome run = simulate(
            {"--start=2001-01-01 00:00:00", std::string("--seed=") + seed},
            FIXTURE_FORKS, {mode});
        ASSERT_TRUE(exited_with(run, 0));
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, "parent forks\n" + child +
                               " sees the real clock: yes\n"
                               "child thread woken\n"
                               "child ended with 0\n"
                               "thread 0 woke\n"
                               "parent done\n");
        EXPECT_EQ(run.book,
                  (std::vector<Entry>{
                      {"0.000000000", "main", "out", "parent forks"},
                      {"0.000000000", "main", "out", "child ended with 0"},
                      {"2.000000000", "0", "out", "thread 0 woke"},
                      {"2.000000000", "main", "out", "parent done"},
                      {"2.000000000", "-", "schedule", run.schedule()}}));
        Outcome replayed = simulate(
            {"--start=2001-01-01 00:00:00", "--replay=" + run.schedule()},
            FIXTURE_FORKS, {mode});
        EXPECT_TRUE(exited_with(replayed, 0));
        EXPECT_EQ(replayed.record, run.record);
    }
}

INSTANTIATE_TEST_SUITE_P(Children, Fork, testing::Values("print", "exec"),
                         [](const auto &info) {
                             return std::string(info.param) == "print"
                                        ? "GoesOn"
                                        : "Executes";
                         });

} // namespace
} // namespace paintshop::sim
