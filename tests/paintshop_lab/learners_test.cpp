// Shops as learners write them, with other primitives than ours: POSIX
// semaphores, C++ threads with timed waits, C11 threads and C++20 counting
// semaphores (learners/). Each keeps the lines and the rules of the shop it
// implements, so paintshop_lab judges it as it judges ours: in simulation,
// on the virtual clock, every rule holds for every seed. Its faulty twin,
// built from the same source with a classic fault turned on, breaks the
// rule that the fault breaks, within a few fixed seeds.

#include "driver.hpp"
#include "lab.hpp"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace paintshop::lab {
namespace {

struct Learner {
    const char *name;
    const char *program;
    const char *shop; // the shop it implements: its program's name
    // For a faulty twin, the rule its fault breaks, as the verdict says it,
    // with %d for its numbers; empty for a shop that keeps them all.
    const char *rule;
};

void PrintTo(const Learner &l, std::ostream *os) {
    *os << l.name;
}

const Learner learners[] = {
    {"ParityWithSemaphores", PARITY_SEMAPHORE, "parity", ""},
    {"RandomWithTimedWaits", RANDOM_WAIT_FOR, "random", ""},
    {"FairWithC11Threads", FAIR_C11_THREADS, "fair", ""},
    {"EndlessWithCountingSemaphores", ENDLESS_COUNTING_SEMAPHORE, "endless",
     ""},
};

const Learner twins[] = {
    {"ParityWithAPlaceTooMany", PARITY_SEMAPHORE_TOO_MANY, "parity",
     "more than two parts are in the dryer: parts %d and %d (lines %d and %d) "
     "were in it already"},
    {"RandomWaitingInAnIf", RANDOM_WAIT_FOR_ONCE, "random",
     "worker 0 began a painting before finishing part %d: it began painting "
     "part %d at line %d and has not finished it"},
    {"FairDryerBlindToStamps", FAIR_C11_THREADS_UNSEEN, "fair",
     "part %d took a place at the dryer before part %d, which had waited "
     "since an earlier second: part %d waited from %d s (stamped in second "
     "%d, line %d) and entered at %d s, part %d waited from %d s (stamped in "
     "second %d, line %d) and entered at %d s"},
    {"EndlessWithAWorkerTooMany", ENDLESS_COUNTING_SEMAPHORE_TOO_MANY,
     "endless",
     "the worker count moves by 1, from 0 to 2: the line shows %d after %d at "
     "line %d, wanted %d"},
};

// The seeds of every case, the same in every run of the test.
const std::vector<int> SEEDS = {0, 1, 2, 3, 4, 5, 6, 7};

// A run of the learner's program in simulation with this seed; the endless
// shop for a minute of its time.
sim::Outcome run_with(const Learner &l, int seed) {
    std::vector<std::string> args = {"run", l.program,
                                     "--seed=" + std::to_string(seed)};
    if (std::string(l.shop) == "endless")
        args.push_back("--for=60");
    return lab(args);
}

// The seconds of the last line of a timeline: "  25 s  text".
double last_second(const std::string &out) {
    size_t from = out.rfind('\n', out.size() - 2);
    from = from == std::string::npos ? 0 : from + 1;
    return std::atof(out.c_str() + from);
}

class LearnersShops : public testing::TestWithParam<Learner> {};

// Every rule of the shop holds, and the verdict is all that the run says on
// its standard error: the runtime found nothing it does not model. The
// narrative's times are the shop's seconds on the virtual clock; where a
// delay escaped it, the judge's times would not fit.
TEST_P(LearnersShops, KeepEveryRuleOfTheirShop) {
    const Learner &l = GetParam();
    for (int seed : SEEDS) {
        sim::Outcome run = run_with(l, seed);
        EXPECT_TRUE(sim::exited_with(run, 0)) << "seed " << seed << run.err;
        EXPECT_EQ(run.err, std::string("paintshop_lab: paintshop_") + l.shop +
                               ": every rule holds\n")
            << "seed " << seed;
        EXPECT_GE(last_second(run.out), 10) << "seed " << seed << run.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Learners, LearnersShops, testing::ValuesIn(learners),
                         [](const auto &info) { return info.param.name; });

class LearnersTwins : public testing::TestWithParam<Learner> {};

// The first of the seeds whose run breaks a rule breaks the one that the
// fault breaks, and the run says it and how to make it again, and nothing
// of an unmodelled call.
TEST_P(LearnersTwins, BreakTheRuleOfTheirFault) {
    const Learner &l = GetParam();
    for (int seed : SEEDS) {
        sim::Outcome run = run_with(l, seed);
        if (sim::exited_with(run, 0))
            continue;
        EXPECT_TRUE(sim::exited_with(run, 1)) << "seed " << seed << run.err;
        std::vector<std::string> err = run.err_lines();
        ASSERT_EQ(err.size(), 2u) << "seed " << seed << run.err;
        // "paintshop_lab: paintshop_SHOP: line N: RULE: "LINE"": the line
        // that broke the rule follows it, quoted.
        const std::string head =
            std::string("paintshop_lab: paintshop_") + l.shop + ": line ";
        ASSERT_EQ(err[0].rfind(head, 0), 0u) << err[0];
        size_t number_end = err[0].find(": ", head.size());
        size_t quoted = err[0].find(": \"", number_end + 2);
        ASSERT_NE(quoted, std::string::npos) << err[0];
        std::vector<long> n;
        EXPECT_TRUE(paintshop::match(
            "%d", err[0].substr(head.size(), number_end - head.size()), n))
            << err[0];
        EXPECT_TRUE(paintshop::match(
            l.rule, err[0].substr(number_end + 2, quoted - number_end - 2), n))
            << "seed " << seed << ": " << err[0];
        EXPECT_EQ(err[0].back(), '"') << err[0];
        EXPECT_EQ(err[1].rfind("paintshop_lab: the same run again: ", 0), 0u)
            << err[1];
        return;
    }
    ADD_FAILURE() << "every rule held for every seed";
}

INSTANTIATE_TEST_SUITE_P(Learners, LearnersTwins, testing::ValuesIn(twins),
                         [](const auto &info) { return info.param.name; });

} // namespace
} // namespace paintshop::lab
