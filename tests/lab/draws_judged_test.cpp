// A run with scripted draws is judged by them as well: a run that kept every
// rule and ended as it should, but did not do what its draws say, failed
// with that as its verdict. Judged from records written by hand, and from a
// copy of a shop whose delay is narrowed by one run in simulation.
#include "run.hpp"

#include "cli.hpp"

#include "narrative/draws.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <ostream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace paintshop::lab {
namespace {

// A record line of the random shop's, as paintshop_sim writes it.
struct Said {
    double at;
    std::string text;
};

// A narrative of the random shop that keeps every rule: part p arrives at
// 2p s at worker 0 with area 1 and 1 layer, is painted for 1 s and dries
// for 3 s, so that at most two parts share the dryer.
std::vector<Said> random_run() {
    std::vector<Said> lines;
    for (long p = 0; p < 5; p++) {
        double t = 2.0 * static_cast<double>(p);
        std::string n = std::to_string(p);
        lines.push_back({t, "Deo " + n +
                                " je dosao  u farbaru kod 0 radnika u "
                                "trenutku " +
                                std::to_string(2 * p) +
                                " ima povrsinu 1 i na njega je potrebno "
                                "naneti 1 slojeva"});
        lines.push_back({t, "Radnik 0 pocinje nanosenje slojeva na deo " + n +
                                " i trajace 1 s"});
        lines.push_back(
            {t + 1, "Radnik 0 je zavrsion nanosenje farbe za deo " + n});
        lines.push_back(
            {t + 1, "Deo je " + n + " je u susari i susenje ce trajati 3 s"});
        lines.push_back({t + 4, "Gotovo je susenje za deo " + n + " "});
    }
    std::stable_sort(lines.begin(), lines.end(),
                     [](const Said &a, const Said &b) { return a.at < b.at; });
    return lines;
}

// The script of that narrative: delay 2p, area 1, 1 layer, worker 0.
const char *const RANDOM_DRAWS = "0,0,0,0;2,0,0,0;4,0,0,0;6,0,0,0;8,0,0,0";

// The record, after the line of the build-id with which the runtime
// begins every record.
std::string record(const std::vector<Said> &lines) {
    std::string text = "0.000000000 - build-id none\n";
    for (const Said &l : lines)
        text += std::to_string(l.at) + " 1 out " + l.text + "\n";
    return text;
}

struct JudgedCase {
    const char *name;
    std::string rand;
    int status;      // the run's wait status
    bool drop_dried; // a dried line left out: a rule broken
    Outcome outcome;
    std::string verdict;
};

void PrintTo(const JudgedCase &c, std::ostream *os) {
    *os << c.name;
}

class Judged : public testing::TestWithParam<JudgedCase> {};

TEST_P(Judged, HoldsTheRunToItsDraws) {
    const JudgedCase &c = GetParam();
    std::vector<Said> lines = random_run();
    if (c.drop_dried)
        lines.pop_back();
    std::istringstream in(record(lines));
    lab::Run run;
    run.shop = find_shop("random");
    run.rand = c.rand;
    conclude(run, c.status, in, "");
    EXPECT_EQ(run.verdict, c.verdict);
    EXPECT_EQ(run.outcome, c.outcome);
    EXPECT_EQ(run.failed, c.outcome != Outcome::kept);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, Judged,
    testing::Values(
        JudgedCase{"kept", RANDOM_DRAWS, 0, false, Outcome::kept,
                   "every rule holds"},
        JudgedCase{"no_draws_scripted", "", 0, false, Outcome::kept,
                   "every rule holds"},
        JudgedCase{"late", "0,0,0,0;2,0,0,0;4,0,0,0;5,0,0,0;8,0,0,0", 0, false,
                   Outcome::rule,
                   "part 3 was scripted an arrival delay of 5 s (rand 5, by "
                   "rand() % 10) but arrived at 6 s (line 15: \"Deo 3 je "
                   "dosao  u farbaru kod 0 radnika u trenutku 6 ima povrsinu "
                   "1 i na njega je potrebno naneti 1 slojeva\")"},
        JudgedCase{"other_worker", "0,0,0,1;2,0,0,0;4,0,0,0;6,0,0,0;8,0,0,0", 0,
                   false, Outcome::rule,
                   "part 0 was scripted worker 1 (rand 1, by rand() % 2) but "
                   "went to worker 0 (line 1: \"Deo 0 je dosao  u farbaru kod "
                   "0 radnika u trenutku 0 ima povrsinu 1 i na njega je "
                   "potrebno naneti 1 slojeva\")"},
        // A rule broken comes first: the draws prove nothing then.
        JudgedCase{"rule_broken_first",
                   "0,0,0,1;2,0,0,0;4,0,0,0;6,0,0,0;8,0,0,0", 0, true,
                   Outcome::rule,
                   "line 25: part 4 never dried: its last line is line 23: "
                   "\"(end of output)\""},
        // So does a run that did not end as it should.
        JudgedCase{"ended_with_a_status",
                   "0,0,0,1;2,0,0,0;4,0,0,0;6,0,0,0;8,0,0,0", 3 << 8, false,
                   Outcome::other, "the shop ended with status 3"}),
    [](const auto &info) { return std::string(info.param.name); });

// A copy of a shop whose arrival delay is narrowed by one keeps every rule
// of its stations, and only the round at the high end shows it in
// simulation.
TEST(Judged, FailsACopyWhoseDrawsAreNarrowed) {
    const Shop *shop = find_shop("parity");
    ASSERT_NE(shop, nullptr);
    std::vector<DrawScript> rounds = draw_scripts(*shop);
    lab::Run run;
    run.shop = shop;
    run.program = PARITY_DELAY_TO_9;
    run.rand = rounds.at(1).text();
    simulate(run, PAINTSHOP_SIM, DEFAULT_LIMIT);
    EXPECT_EQ(run.outcome, Outcome::rule) << run.verdict;
    EXPECT_TRUE(run.failed);
    EXPECT_EQ(run.verdict.rfind("part ", 0), 0u) << run.verdict;
    EXPECT_NE(run.verdict.find("was scripted an arrival delay of 10 s (rand "
                               "9, by rand() % 10 + 1) but arrived at 1 s"),
              std::string::npos)
        << run.verdict;

    lab::Run own;
    own.shop = shop;
    own.program = PARITY;
    own.rand = run.rand;
    simulate(own, PAINTSHOP_SIM, DEFAULT_LIMIT);
    EXPECT_EQ(own.outcome, Outcome::kept) << own.verdict;
    EXPECT_EQ(own.verdict, "every rule holds");
}

} // namespace
} // namespace paintshop::lab
