// The three types of mutex: a recursive one counts its owner's locks, an
// error-checking one answers its misuse with the errors POSIX gives, and a
// normal one locked again by its owner deadlocks; under every strategy.
#include "driver.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace paintshop::sim {
namespace {

const std::vector<std::vector<std::string>> strategies = {
    {}, {"--strategy=pct:2"}, {"--strategy=pct:3:30"}};

std::vector<std::string> with_seed(std::vector<std::string> options, int seed) {
    options.push_back("--seed=" + std::to_string(seed));
    return options;
}

// Two adders that each read the total, unlock and lock again three deep,
// and write it back: the recursive mutex, still held two deep, keeps the
// other adder out, so no seed loses an addition.
class Recursive : public testing::TestWithParam<const char *> {};

TEST_P(Recursive, KeepsTheOtherThreadOutUntilTheLastUnlock) {
    for (const auto &strategy : strategies)
        for (int seed = 0; seed < 20; seed++) {
            SCOPED_TRACE("seed " + std::to_string(seed));
            Outcome run = simulate(with_seed(strategy, seed),
                                   FIXTURE_MUTEX_TYPES, {GetParam()});
            ASSERT_TRUE(exited_with(run, 0));
            EXPECT_EQ(run.out, "total 6\n");
            Outcome again = simulate({"--replay=" + run.schedule()},
                                     FIXTURE_MUTEX_TYPES, {GetParam()});
            EXPECT_EQ(again.record, run.record);
        }
}

INSTANTIATE_TEST_SUITE_P(Initialised, Recursive,
                         testing::Values("recursive", "static"),
                         [](const auto &info) {
                             return std::string(info.param) == "static"
                                        ? "Statically"
                                        : "ByACall";
                         });

TEST(Recursive, UnlockedOnceTooFewDeadlocksTheNextLocker) {
    Outcome run = simulate({}, FIXTURE_MUTEX_TYPES, {"short"});
    ASSERT_TRUE(exited_with(run, SIM_EXIT_DEADLOCK));
    EXPECT_EQ(waits(run), (std::vector<std::string>{
                              "main waits to join thread 0",
                              "thread 0 waits to lock counted, held by main"}));
}

TEST(ErrorChecking, ReturnsTheErrorsOfPosix) {
    Outcome run = simulate({}, FIXTURE_MUTEX_TYPES, {"errorcheck"});
    ASSERT_TRUE(exited_with(run, 0));
    EXPECT_EQ(run.out, "lock: 0\n"
                       "lock again: EDEADLK\n"
                       "trylock: EBUSY\n"
                       "foreign unlock: EPERM\n"
                       "unlock: 0\n"
                       "unlock again: EPERM\n");
    EXPECT_EQ(run.err, "");
}

TEST(Normal, LockedAgainByItsOwnerDeadlocks) {
    Outcome run = simulate({}, FIXTURE_MUTEX_TYPES, {"normal"});
    ASSERT_TRUE(exited_with(run, SIM_EXIT_DEADLOCK));
    EXPECT_EQ(waits(run), (std::vector<std::string>{
                              "main waits to lock plain, held by main"}));
}

} // namespace
} // namespace paintshop::sim
