// Happens-before, primitive by primitive: a program in which one thread
// writes a variable and another touches it only once the primitive has
// ordered the two is never reported, whatever the schedule; its twin
// without the primitive always is, since a race is found in whichever
// order the two accesses come.
#include "strategies.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace paintshop::sim {
namespace {

// The primitives, by the fixture's argument for each.
const char *const primitives[] = {
    "mutex",          "trylock",       "recursive", "timedlock", "condition",
    "rwlock_writers", "rwlock_reader", "semaphore", "barrier",   "spin",
    "once",           "create",        "join",      "c11_mutex", "c11_threads",
    "futex",          "atomics",       "fences",
};

class HappensBefore : public testing::TestWithParam<const char *> {};

// Whether the run's report says that it found a race on the variable.
testing::AssertionResult reports_race_on_shared(const Outcome &run) {
    for (const std::string &line : run.err_lines())
        if (line.starts_with("paintshop_sim: data race at ") &&
            line.find(" on shared") != std::string::npos)
            return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "no race on shared: " << describe(run);
}

TEST_P(HappensBefore, OrdersTheAccessesUnderEverySchedule) {
    for (const Strategy &s : strategies)
        for (int seed = 0; seed < (s.options.empty() ? 20 : 5); seed++) {
            SCOPED_TRACE(std::string(s.name) + " seed " + std::to_string(seed));
            Outcome run =
                simulate(seeded(s, seed), FIXTURE_HAPPENS_BEFORE, {GetParam()});
            ASSERT_TRUE(exited_with(run, 0));
            EXPECT_TRUE(run.out.starts_with("shared ")) << run.out;
        }
}

TEST_P(HappensBefore, WithoutItTheAccessesRace) {
    for (int seed = 0; seed < 3; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Outcome run =
            simulate({"--seed=" + std::to_string(seed)},
                     FIXTURE_HAPPENS_BEFORE_UNSYNCHRONISED, {GetParam()});
        ASSERT_TRUE(exited_with(run, SIM_EXIT_RACE));
        EXPECT_TRUE(reports_race_on_shared(run));
    }
}

INSTANTIATE_TEST_SUITE_P(Primitives, HappensBefore,
                         testing::ValuesIn(primitives), [](const auto &info) {
                             return std::string(info.param);
                         });

// A C++ function's static object, made by one thread under the C++
// library's guard, is made before the other thread's use of it.
TEST(LocalStatic, IsMadeBeforeEveryUse) {
    for (const Strategy &s : strategies)
        for (int seed = 0; seed < 5; seed++) {
            SCOPED_TRACE(std::string(s.name) + " seed " + std::to_string(seed));
            Outcome run = simulate(seeded(s, seed), FIXTURE_LOCAL_STATIC);
            ASSERT_TRUE(exited_with(run, 0));
            EXPECT_EQ(run.out, "2 2\n");
        }
}

} // namespace
} // namespace paintshop::sim
