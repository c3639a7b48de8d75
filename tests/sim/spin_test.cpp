// Spin locks: a counter that four threads add to under one comes out
// right under every strategy, its owner that locks it again spins for
// ever, which is reported as a deadlock, and a try says EBUSY.
#include "strategies.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace paintshop::sim {
namespace {

class SpinLock : public testing::TestWithParam<Strategy> {};

// Each addition reads the counter, yields and writes it back: without the
// lock's exclusion some seed would lose additions.
TEST_P(SpinLock, GuardsACounterOfFourThreads) {
    for (int seed = 0; seed < 30; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Outcome run =
            simulate(seeded(GetParam(), seed), FIXTURE_SPIN_LOCKS, {"counter"});
        ASSERT_TRUE(exited_with(run, 0));
        EXPECT_EQ(run.out, "total 100\n");
        if (seed < 3)
            expect_same_on_replay(run, FIXTURE_SPIN_LOCKS, {"counter"});
    }
}

INSTANTIATE_TEST_SUITE_P(Strategies, SpinLock, testing::ValuesIn(strategies),
                         [](const auto &info) { return info.param.name; });

TEST(SpinLockTwice, ByItsOwnerIsReportedAsADeadlock) {
    Outcome run = simulate({}, FIXTURE_SPIN_LOCKS, {"twice"});
    expect_deadlock(run, "0", {"main spins on spin lock latch, held by main"});
    EXPECT_EQ(run.out, "locked once\n");
}

TEST(SpinLockTry, OfAHeldLockIsBusy) {
    Outcome run = simulate({}, FIXTURE_SPIN_LOCKS, {"try"});
    ASSERT_TRUE(exited_with(run, 0));
    EXPECT_EQ(run.out, "free: 0, held: EBUSY\n");
}

} // namespace
} // namespace paintshop::sim
