// Schedules: a seed always makes the same choices, different seeds make
// different ones, and a schedule string makes the run again byte for byte.
#include "driver.hpp"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace paintshop::sim {
namespace {

struct Strategy {
    const char *name;
    std::vector<std::string> options;
};

void PrintTo(const Strategy &s, std::ostream *os) {
    *os << s.name;
}

// A schedule string with as many choices as the fixture must give rise
// to, which a runtime that did not choose at every synchronisation point
// would not write. (The options chosen may all be the same: PCT often keeps
// to one thread.)
testing::AssertionResult real_choices(const std::string &schedule) {
    bool ok;
    auto choices = decode(schedule, ok);
    if (!ok)
        return testing::AssertionFailure()
               << "not a schedule string: \"" << schedule << "\"";
    if (choices.size() < 10)
        return testing::AssertionFailure()
               << "too few choices for the fixture: \"" << schedule << "\"";
    return testing::AssertionSuccess();
}

const Strategy repeated[] = {
    {"Random", {"--seed=12345"}},
    {"RandomShortOptions", {"-s", "12345", "-S", "random"}},
    {"LargestSeed", {"--seed=18446744073709551615"}},
    {"Pct", {"--seed=12345", "--strategy=pct:3"}},
    {"PctWithSteps", {"--seed=12345", "--strategy=pct:2:60"}},
};

class SameSeed : public testing::TestWithParam<Strategy> {};

TEST_P(SameSeed, GivesTheSameBytesAHundredTimes) {
    Outcome first = simulate(GetParam().options, FIXTURE_INTERLEAVE);
    ASSERT_TRUE(exited_with(first, 0));
    ASSERT_TRUE(real_choices(first.schedule()));
    for (int i = 1; i < 100; i++) {
        Outcome run = simulate(GetParam().options, FIXTURE_INTERLEAVE);
        ASSERT_TRUE(exited_with(run, 0));
        ASSERT_EQ(run.out, first.out) << "run " << i + 1;
        ASSERT_EQ(run.record, first.record) << "run " << i + 1;
        ASSERT_EQ(run.err, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Strategies, SameSeed, testing::ValuesIn(repeated),
                         [](const auto &info) { return info.param.name; });

// Four threads of five lines each have millions of interleavings; ten
// random seeds must each find one of their own, and PCT seeds must not all
// find the same one.
TEST(OtherSeeds, GiveOtherInterleavings) {
    std::set<std::string> random, pct;
    for (int seed = 1; seed <= 10; seed++) {
        Outcome run =
            simulate({"--seed=" + std::to_string(seed)}, FIXTURE_INTERLEAVE);
        ASSERT_TRUE(exited_with(run, 0));
        random.insert(run.out);
        Outcome p =
            simulate({"--seed=" + std::to_string(seed), "--strategy=pct:3"},
                     FIXTURE_INTERLEAVE);
        ASSERT_TRUE(exited_with(p, 0));
        pct.insert(p.out);
    }
    EXPECT_EQ(random.size(), 10u);
    EXPECT_GT(pct.size(), 1u);
}

// Seeds that differ only in their high bits are different seeds too.
TEST(OtherSeeds, DifferInTheirHighBitsToo) {
    std::set<std::string> outs;
    for (const char *seed :
         {"5", "261", "65541", "4294967301", "9223372036854775813"}) {
        Outcome run =
            simulate({std::string("--seed=") + seed}, FIXTURE_INTERLEAVE);
        ASSERT_TRUE(exited_with(run, 0));
        outs.insert(run.out);
    }
    EXPECT_EQ(outs.size(), 5u);
}

// A sleep of no time is a synchronisation point like any other: the two
// threads of yields, which have no other, must interleave for some seed,
// and the clock must not move.
class ZeroSleep : public testing::TestWithParam<const char *> {};

TEST_P(ZeroSleep, LetsAnotherThreadRun) {
    std::vector<std::string> all;
    for (int t = 0; t < 2; t++)
        for (int i = 0; i < 5; i++)
            all.push_back("thread " + std::to_string(t) + " line " +
                          std::to_string(i));
    int interleaved = 0;
    for (int seed = 0; seed < 10; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Outcome run = simulate({"--seed=" + std::to_string(seed)},
                               FIXTURE_YIELDS, {GetParam()});
        ASSERT_TRUE(exited_with(run, 0));
        auto lines = run.out_lines();
        // Thread 0's lines are one block unless another thread ran between.
        size_t first = lines.size(), last = 0, count = 0;
        for (size_t i = 0; i < lines.size(); i++)
            if (lines[i].rfind("thread 0 ", 0) == 0) {
                first = std::min(first, i);
                last = i;
                count++;
            }
        if (count > 0 && last - first + 1 > count)
            interleaved++;
        std::sort(lines.begin(), lines.end());
        EXPECT_EQ(lines, all);
        for (const Entry &e : run.book)
            EXPECT_EQ(e.at, "0.000000000");
    }
    EXPECT_GT(interleaved, 0);
}

INSTANTIATE_TEST_SUITE_P(Calls, ZeroSleep,
                         testing::Values("sleep", "usleep", "nanosleep",
                                         "clock_nanosleep"),
                         [](const auto &info) {
                             std::string name;
                             for (const char *c = info.param; *c != '\0'; c++)
                                 if (*c != '_')
                                     name += *c;
                             return name;
                         });

// The runs of consecutive lines that one thread of interleave printed, the
// main thread's lines left out.
size_t blocks(const Outcome &run) {
    size_t n = 0;
    int last = -1;
    for (const std::string &line : run.out_lines()) {
        int id, i;
        if (std::sscanf(line.c_str(), "thread %d line %d", &id, &i) != 2)
            continue;
        if (id != last)
            n++;
        last = id;
    }
    return n;
}

// PCT runs the enabled thread of the highest priority and lowers the
// running thread's priority at D - 1 chosen steps. The threads of
// interleave never block one another for long, so a thread is cut off
// from its next line only at such a step: each of the four threads prints
// its lines in one block, and D - 1 changes can add at most D - 1 blocks.
// With D above 1, the changes must cut some run, or they did nothing.
// The same holds whether the change points are drawn from an estimate of
// the steps or placed as the run goes.
struct Depth {
    int d;
    std::string steps; // ":60", or empty for none
};

class PctDepth : public testing::TestWithParam<Depth> {};

TEST_P(PctDepth, CutsAtMostDepthMinusOneRuns) {
    const int d = GetParam().d;
    int cut = 0;
    for (int seed = 0; seed < 20; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Outcome run =
            simulate({"--seed=" + std::to_string(seed),
                      "--strategy=pct:" + std::to_string(d) + GetParam().steps},
                     FIXTURE_INTERLEAVE);
        ASSERT_TRUE(exited_with(run, 0));
        size_t b = blocks(run);
        EXPECT_LE(b, static_cast<size_t>(4 + d - 1)) << run.out;
        EXPECT_GE(b, 4u) << run.out;
        if (b > 4)
            cut++;
    }
    if (d > 1) {
        EXPECT_GT(cut, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, PctDepth,
                         testing::Values(Depth{1, ":60"}, Depth{2, ":60"},
                                         Depth{3, ":60"}, Depth{1, ""},
                                         Depth{2, ""}, Depth{3, ""}),
                         [](const auto &info) {
                             return "Depth" + std::to_string(info.param.d) +
                                    (info.param.steps.empty() ? "WithoutSteps"
                                                              : "");
                         });

// Two threads that each add one to a count in two steps lose an update
// only if one of them is held up between its steps while the other makes
// both: under PCT, only if a change point falls there, in a run of a dozen
// steps or so. Without an estimate of the steps the change points are
// placed in the run as it goes, and many seeds find the lost update; the
// old fixed estimate of 1000 steps almost never puts one inside the run,
// and depth 1 has none. Seeds 0 to 199 found it 40 times under pct:2, 14
// under pct:2:20, and never under pct:2:1000 or pct:1; the seeds are
// fixed, so the counts are too, and the bounds leave room for a change in
// the order of the draws.
struct Finding {
    const char *name;
    const char *strategy;
    int least, most; // of the 200 seeds that find the lost update
};

void PrintTo(const Finding &f, std::ostream *os) {
    *os << f.name;
}

class PctLostUpdate : public testing::TestWithParam<Finding> {};

TEST_P(PctLostUpdate, IsFoundAsOftenAsTheChangePointsFallInTheRun) {
    const Finding &f = GetParam();
    int found = 0;
    for (int seed = 0; seed < 200; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Outcome run = simulate({"--seed=" + std::to_string(seed),
                                std::string("--strategy=") + f.strategy},
                               FIXTURE_LOST_UPDATE);
        if (run.exited && run.status == 1) {
            found++;
            EXPECT_EQ(run.out, "count 1\n");
        } else {
            ASSERT_TRUE(exited_with(run, 0));
            EXPECT_EQ(run.out, "count 2\n");
        }
    }
    EXPECT_GE(found, f.least);
    EXPECT_LE(found, f.most);
}

const Finding findings[] = {
    {"WithoutSteps", "pct:2", 20, 200},
    {"WithAFittingEstimate", "pct:2:20", 5, 200},
    {"WithTheOldEstimate", "pct:2:1000", 0, 2},
    {"WithoutChangePoints", "pct:1", 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Strategies, PctLostUpdate, testing::ValuesIn(findings),
                         [](const auto &info) { return info.param.name; });

// With an estimate of the steps, PCT draws its change points before the
// run, as it did before it could do without one: these are the schedules
// that it gave then, and a seed must keep its run.
struct Pinned {
    const char *name;
    const char *strategy;
    int seed;
    int status;
    const char *schedule;
};

void PrintTo(const Pinned &p, std::ostream *os) {
    *os << p.name;
}

class PctWithSteps : public testing::TestWithParam<Pinned> {};

TEST_P(PctWithSteps, MakesTheChoicesItAlwaysMade) {
    const Pinned &p = GetParam();
    Outcome run = simulate({"--seed=" + std::to_string(p.seed),
                            std::string("--strategy=") + p.strategy},
                           FIXTURE_LOST_UPDATE);
    ASSERT_TRUE(exited_with(run, p.status));
    EXPECT_EQ(run.schedule(), p.schedule);
}

const Pinned pinned[] = {
    {"Depth2Seed5", "pct:2:12", 5, 0, "a7b5"},
    {"Depth2Seed7LosesAnUpdate", "pct:2:12", 7, 1, "b3ac5a"},
    {"Depth2Seed9LosesAnUpdate", "pct:2:12", 9, 1, "ac3a7"},
    {"Depth3Seed3", "pct:3:40", 3, 0, "ac5b5"},
    {"Depth3Seed7LosesAnUpdate", "pct:3:40", 7, 1, "a4b5"},
};

INSTANTIATE_TEST_SUITE_P(Seeds, PctWithSteps, testing::ValuesIn(pinned),
                         [](const auto &info) { return info.param.name; });

// The contrast that shows the bound above to mean something: the random
// strategy cuts the threads' runs far more often.
TEST(RandomStrategy, CutsRunsFreely) {
    size_t most = 0;
    for (int seed = 0; seed < 10; seed++) {
        Outcome run =
            simulate({"--seed=" + std::to_string(seed)}, FIXTURE_INTERLEAVE);
        ASSERT_TRUE(exited_with(run, 0));
        most = std::max(most, blocks(run));
    }
    EXPECT_GT(most, 6u);
}

const Strategy replayed[] = {
    {"Random", {"--seed=7"}},
    {"RandomLargestSeed", {"--seed=18446744073709551615"}},
    {"Pct", {"--seed=7", "--strategy=pct:3"}},
    {"PctOtherSeed", {"-s", "11", "-S", "pct:3"}},
    {"PctWithSteps", {"--seed=5", "--strategy=pct:3:40"}},
};

class Replay : public testing::TestWithParam<Strategy> {};

// The replayed run must differ from what the default seed gives, or a
// runtime that ignored --replay would pass.
TEST_P(Replay, RepeatsTheRunByteForByte) {
    Outcome run = simulate(GetParam().options, FIXTURE_INTERLEAVE);
    ASSERT_TRUE(exited_with(run, 0));
    ASSERT_TRUE(real_choices(run.schedule()));
    Outcome unsteered = simulate({}, FIXTURE_INTERLEAVE);
    ASSERT_NE(run.out, unsteered.out) << "choose another seed for this case";

    for (auto replay : {std::vector<std::string>{"--replay=" + run.schedule()},
                        std::vector<std::string>{"-r", run.schedule()}}) {
        Outcome again = simulate(replay, FIXTURE_INTERLEAVE);
        ASSERT_TRUE(exited_with(again, 0));
        EXPECT_EQ(again.out, run.out);
        EXPECT_EQ(again.err, run.err);
        EXPECT_EQ(again.record, run.record);
    }
}

INSTANTIATE_TEST_SUITE_P(Strategies, Replay, testing::ValuesIn(replayed),
                         [](const auto &info) { return info.param.name; });

// Forty threads that wake at the same moment make choices of up to forty
// options, and those beyond 26 the schedule string writes as capitals;
// those replay as well.
TEST(Replay, ChoicesBeyondTwentySixUseCapitals) {
    int with_capitals = 0;
    for (int seed = 0; seed < 4; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Outcome run = simulate({"--seed=" + std::to_string(seed)},
                               FIXTURE_INTERLEAVE, {"40", "2", "1"});
        ASSERT_TRUE(exited_with(run, 0));
        std::string s = run.schedule();
        bool ok;
        auto choices = decode(s, ok);
        ASSERT_TRUE(ok) << s;
        for (int c : choices)
            ASSERT_LE(c, 40) << "more options than threads: " << s;
        if (s.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos)
            with_capitals++;
        Outcome again =
            simulate({"--replay=" + s}, FIXTURE_INTERLEAVE, {"40", "2", "1"});
        ASSERT_TRUE(exited_with(again, 0));
        EXPECT_EQ(again.out, run.out);
        EXPECT_EQ(again.record, run.record);
    }
    EXPECT_GT(with_capitals, 0);
}

// Sixty threads that wake at the same moment make choices of up to sixty
// options, and those beyond the 52 letters the schedule string writes as
// numbers in brackets, with counts after them as after a letter; the runs
// replay byte for byte all the same.
TEST(Replay, ChoicesBeyondTheLettersUseBrackets) {
    int most = 0;
    for (int seed = 0; seed < 4; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Outcome run =
            simulate({"--seed=" + std::to_string(seed)}, FIXTURE_CROWD, {"60"});
        ASSERT_TRUE(exited_with(run, 0));
        EXPECT_EQ(run.out_lines().size(), 61u);
        std::string s = run.schedule();
        bool ok;
        auto choices = decode(s, ok);
        ASSERT_TRUE(ok) << s;
        for (int c : choices) {
            ASSERT_LT(c, 60) << "more options than threads: " << s;
            most = std::max(most, c);
        }
        EXPECT_EQ(encode(choices), s);
        EXPECT_NE(s.find('['), std::string::npos) << s;
        Outcome again = simulate({"--replay=" + s}, FIXTURE_CROWD, {"60"});
        ASSERT_TRUE(exited_with(again, 0));
        EXPECT_EQ(again.out, run.out);
        EXPECT_EQ(again.err, run.err);
        EXPECT_EQ(again.record, run.record);
    }
    EXPECT_GE(most, 52);
}

// A schedule string that does not fit the run ends it with 83: a choice
// beyond the options there are, or a string that ends before the run does.
// A choice beyond the options is followed by many more choices of option
// 0, so that a runtime that took it for another option and went on would
// not end for want of choices instead.
struct Misfit {
    const char *name;
    std::string (*from)(const std::vector<int> &choices);
};

const Misfit misfits[] = {
    {"ChoiceBeyondTheOptions",
     [](const std::vector<int> &) { return std::string("Za1000"); }},
    {"LastChoiceMissing",
     [](const std::vector<int> &c) {
         return encode(std::vector<int>(c.begin(), c.end() - 1));
     }},
    {"OnlyTheFirstChoice",
     [](const std::vector<int> &c) { return encode({c.front()}); }},
    {"BeyondAfterGoodChoices",
     [](const std::vector<int> &c) {
         return encode(std::vector<int>(c.begin(), c.begin() + 3)) + "Za1000";
     }},
};

void PrintTo(const Misfit &m, std::ostream *os) {
    *os << m.name;
}

class ReplayMisfit : public testing::TestWithParam<Misfit> {};

TEST_P(ReplayMisfit, EndsWith83) {
    Outcome run = simulate({"--seed=7"}, FIXTURE_INTERLEAVE);
    ASSERT_TRUE(exited_with(run, 0));
    ASSERT_TRUE(real_choices(run.schedule()));
    bool ok;
    auto choices = decode(run.schedule(), ok);
    std::string misfit = GetParam().from(choices);
    Outcome bad = simulate({"--replay=" + misfit}, FIXTURE_INTERLEAVE);
    ASSERT_TRUE(exited_with(bad, SIM_EXIT_DIVERGED))
        << "replay string " << misfit;
    auto err = bad.err_lines();
    ASSERT_FALSE(err.empty());
    for (const std::string &line : err)
        EXPECT_EQ(line.rfind("paintshop_sim: ", 0), 0u) << line;
}

INSTANTIATE_TEST_SUITE_P(Strings, ReplayMisfit, testing::ValuesIn(misfits),
                         [](const auto &info) { return info.param.name; });

// A replay string handed to the runtime by hand, past paintshop_sim's
// check, that is not a schedule string ends the run with 83 where the
// runtime comes to its fault, and the report says what the fault is. A
// count of 0 is one: read as a run of no end, it would replay a run
// that was never made.
struct ByHandReplay {
    const char *name;
    const char *replay;
    const char *problem;
};

void PrintTo(const ByHandReplay &c, std::ostream *os) {
    *os << c.name;
}

const ByHandReplay by_hand_replays[] = {
    {"CountOfZero", "a0", "has a count of 0 at character 2"},
    {"UnclosedBracket", "a[12",
     "has a bracket that is not closed at character 2"},
    {"LeadingZero", "a01", "has a count that begins with 0 at character 2"},
    {"NotAChoice", "a!", "has a character that is not a choice at character 2"},
    {"TooShort", "", "ends before the run"},
};

class ReplayByHand : public testing::TestWithParam<ByHandReplay> {};

TEST_P(ReplayByHand, ThatIsNotAScheduleStringEndsWith83) {
    Outcome run =
        execute({FIXTURE_INTERLEAVE},
                {std::string("LD_PRELOAD=") + SIM_RUNTIME,
                 std::string("PAINTSHOP_SIM_REPLAY=") + GetParam().replay});
    ASSERT_TRUE(exited_with(run, SIM_EXIT_DIVERGED));
    EXPECT_EQ(run.err_lines(),
              std::vector<std::string>{
                  std::string("paintshop_sim: replay: the schedule string ") +
                  GetParam().problem});
}

INSTANTIATE_TEST_SUITE_P(Strings, ReplayByHand,
                         testing::ValuesIn(by_hand_replays),
                         [](const auto &info) { return info.param.name; });

// The random strategy's choices come from its generator alone: the birth
// of a thread draws nothing from it, whatever PCT draws for a priority
// there, so that no change to another strategy moves a seed's schedule.
// The fixture makes the same sequence of two-way choices with threads born
// among them and without; the run without ends at its first option 0, and
// up to there both made the same choices.
class RandomChoices : public testing::TestWithParam<const char *> {};

TEST_P(RandomChoices, DoNotDependOnTheBirthsOfThreads) {
    std::vector<std::string> options = {"--spurious",
                                        std::string("--seed=") + GetParam()};
    Outcome births = simulate(options, FIXTURE_BIRTHS, {"births"});
    Outcome waits = simulate(options, FIXTURE_BIRTHS, {"waits"});
    bool ok_births, ok_waits;
    auto with = decode(births.schedule(), ok_births);
    auto without = decode(waits.schedule(), ok_waits);
    ASSERT_TRUE(ok_births && ok_waits);
    // Both deadlock at a wait of option 0, unless every wait was spurious.
    ASSERT_FALSE(without.empty());
    if (without.back() == 0) {
        ASSERT_TRUE(exited_with(waits, SIM_EXIT_DEADLOCK));
    }
    ASSERT_GE(with.size(), without.size()) << births.schedule();
    EXPECT_EQ(std::vector<int>(with.begin(), with.begin() + without.size()),
              without)
        << "with births: " << births.schedule()
        << "\nwithout: " << waits.schedule();
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomChoices,
                         testing::Values("0", "1", "2", "3", "5", "7", "11",
                                         "12345", "18446744073709551615"),
                         [](const auto &info) {
                             return "Seed" + std::string(info.param);
                         });

} // namespace
} // namespace paintshop::sim
