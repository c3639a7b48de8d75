// The lab's stop of the endless shop, --for, when the shop does not stop:
// a shop that ignores SIGINT, and one that is stopped at SIGINT as by
// Ctrl-Z, are ended by paintshop_sim, and run and compare say which signal
// the shop ignored, and when, instead of hanging or waiting for the lab's
// real-time limit.
#include "driver.hpp"
#include "lab.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace paintshop::lab {
namespace {

using sim::Outcome;

struct Deaf {
    const char *name;
    const char *program;
};

void PrintTo(const Deaf &d, std::ostream *os) {
    *os << d.name;
}

const Deaf deaf_shops[] = {
    {"IgnoresTheStop", DEAF_ENDLESS},
    {"IsStoppedByIt", STOPPING_ENDLESS},
};

const std::string verdict = "the shop ignored SIGINT at 5 s and was ended";

class DeafShop : public testing::TestWithParam<Deaf> {};

TEST_P(DeafShop, IsEndedAndRunSaysWhatItIgnored) {
    Outcome run = lab({"run", GetParam().program, "--for=5"});
    ASSERT_TRUE(sim::exited_with(run, 1));
    auto err = run.err_lines();
    ASSERT_EQ(err.size(), 4u) << run.err;
    EXPECT_EQ(err[0], "paintshop_lab: paintshop_endless: " + verdict);
    EXPECT_EQ(err[1], "paintshop_sim: stop at 5 s: the program ran on after "
                      "SIGINT; ended");
    EXPECT_EQ(err[2].rfind("paintshop_sim: replay: ", 0), 0u) << err[2];
    EXPECT_EQ(err[3].rfind("paintshop_lab: the same run again: paintshop_lab "
                           "run " +
                               std::string(GetParam().program) + " ",
                           0),
              0u)
        << err[3];
    EXPECT_NE(err[3].find(" --for=5 "), std::string::npos) << err[3];
    // The narrative is the shop's first five seconds, and nothing later.
    ASSERT_FALSE(run.out.empty());
    for (const std::string &line : run.out_lines())
        EXPECT_LE(std::atof(line.c_str()), 5.0) << line;
}

TEST_P(DeafShop, IsEndedAndCompareNamesTheRun) {
    Outcome run =
        lab({"compare", GetParam().program, "--runs=3", "--jobs=1", "--for=5"});
    ASSERT_TRUE(sim::exited_with(run, 1));
    // A run that the runtime ended is left out of the figures, and the
    // runtime's report of the first follows.
    auto err = run.err_lines();
    ASSERT_EQ(err.size(), 3u) << run.err;
    EXPECT_EQ(err[0], "paintshop_lab: paintshop_endless: 3 of 3 runs did not "
                      "end as the shop's runs end and are left out of the "
                      "figures; the first: paintshop_lab run " +
                          std::string(GetParam().program) +
                          " --seed=0 --start=@1767225600 --for=5: " + verdict);
    EXPECT_EQ(err[2].rfind("paintshop_sim: replay: ", 0), 0u) << err[2];
}

INSTANTIATE_TEST_SUITE_P(Shops, DeafShop, testing::ValuesIn(deaf_shops),
                         [](const auto &info) { return info.param.name; });

} // namespace
} // namespace paintshop::lab
