// The events that the reading of the fair shop's narrative yields, for a run
// whose timeline can be worked out by hand.

#include "narrative/fair.hpp"
#include "runner.hpp"
#include "scenarios.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace paintshop::fair {
namespace {

// Part 2 arrives while parts 0 and 1 hold both workers and waits for the
// place that part 0 gives back. Parts 1, 2, 3 and 5 each finish painting
// while another part dries and wait for the dryer; each is the only part
// waiting there, so its stamp decides nothing. Parts 1 and 5 have two layers.
// No part asks for a station in a second in which another step happens
// there, except that a waiting part takes the place given back, so every
// schedule gives the same timeline.
Scenario by_hand() {
    Scenario s{"timeline"};
    // Painting time, layers, delay.
    s.rand = drawing(
        {{3, 1, 0}, {3, 2, 1}, {3, 1, 2}, {2, 1, 9}, {2, 1, 13}, {2, 2, 14}});
    return s;
}

TEST(FairEvents, AreTheIntervalsOfTheNarrative) {
    if (accelerated())
        GTEST_SKIP() << "the timeline's times are exact only in simulation";
    const Scenario s = by_hand();
    // One event a line, so that the table reads as the parts' timelines.
    // clang-format off
    const std::vector<std::string> expected = {
        "0 arrival 0",
        "0 L1 waiting_worker 0-0",
        "0 L1 painting 0-3",
        "0 L1 waiting_dryer 3-3",
        "0 L1 drying 3-5",
        "0 done 5",
        "1 arrival 1",
        "1 L1 waiting_worker 1-1",
        "1 L1 painting 1-4",
        "1 L1 waiting_dryer 4-5",
        "1 L1 drying 5-7",
        "1 L2 waiting_worker 7-7",
        "1 L2 painting 7-10",
        "1 L2 waiting_dryer 10-10",
        "1 L2 drying 10-12",
        "1 done 12",
        "2 arrival 2",
        "2 L1 waiting_worker 2-3",
        "2 L1 painting 3-6",
        "2 L1 waiting_dryer 6-7",
        "2 L1 drying 7-9",
        "2 done 9",
        "3 arrival 9",
        "3 L1 waiting_worker 9-9",
        "3 L1 painting 9-11",
        "3 L1 waiting_dryer 11-12",
        "3 L1 drying 12-14",
        "3 done 14",
        "4 arrival 13",
        "4 L1 waiting_worker 13-13",
        "4 L1 painting 13-15",
        "4 L1 waiting_dryer 15-15",
        "4 L1 drying 15-17",
        "4 done 17",
        "5 arrival 14",
        "5 L1 waiting_worker 14-14",
        "5 L1 painting 14-16",
        "5 L1 waiting_dryer 16-17",
        "5 L1 drying 17-19",
        "5 L2 waiting_worker 19-19",
        "5 L2 painting 19-21",
        "5 L2 waiting_dryer 21-21",
        "5 L2 drying 21-23",
        "5 done 23",
    };
    // clang-format on
    for (std::uint64_t seed = 0; seed < 20; seed++) {
        Options o = options_for(s);
        o.seed = seed;
        Result run = paintshop::run(o);
        ASSERT_EQ(judge(s, run), "") << describe(run);
        ASSERT_EQ(timeline(check(run, Rules::strict)), expected)
            << describe(run);
    }
}

// The events of one part, in the order of its lines.
std::vector<std::string> of_part(const std::vector<std::string> &all,
                                 long part) {
    std::vector<std::string> mine;
    for (const std::string &e : all)
        if (e.rfind(std::to_string(part) + " ", 0) == 0)
            mine.push_back(e);
    return mine;
}

// A narrative that ends right after a part's line: what the line ended is
// over, what it began is cut at the narrative's end. A part gives its worker
// back and leaves the dryer on lines that the next one follows in the same
// instant, so only a narrative that ends between them shows where an
// interval ended.
TEST(FairEvents, EndWhereTheNarrativeIsCut) {
    if (accelerated())
        GTEST_SKIP() << "the timeline's times are exact only in simulation";
    struct Cut {
        const char *after; // the part's first line of this text
        long part;
        std::vector<std::string> expected;
    };
    const std::vector<Cut> cuts = {
        {"0: Zavrsio farbanje.",
         0,
         {"0 arrival 0", "0 L1 waiting_worker 0-0", "0 L1 painting 0-3"}},
        {"0: Ceka susenje",
         0,
         {"0 arrival 0", "0 L1 waiting_worker 0-0", "0 L1 painting 0-3",
          "0 L1 waiting_dryer 3-3 cut"}},
        {"2: Stigao na farbanje...",
         2,
         {"2 arrival 2", "2 L1 waiting_worker 2-3", "2 L1 painting 3-3 cut"}},
        {"1: Zavrsio susenje, preostalo 1 farbanja.",
         1,
         {"1 arrival 1", "1 L1 waiting_worker 1-1", "1 L1 painting 1-4",
          "1 L1 waiting_dryer 4-5", "1 L1 drying 5-7"}},
        {"5: Zavrsio susenje, preostalo 0 farbanja.",
         5,
         {"5 arrival 14", "5 L1 waiting_worker 14-14", "5 L1 painting 14-16",
          "5 L1 waiting_dryer 16-17", "5 L1 drying 17-19",
          "5 L2 waiting_worker 19-19", "5 L2 painting 19-21",
          "5 L2 waiting_dryer 21-21", "5 L2 drying 21-23"}},
    };
    const Scenario s = by_hand();
    Result run = paintshop::run(options_for(s));
    ASSERT_EQ(judge(s, run), "") << describe(run);
    for (const Cut &c : cuts) {
        SCOPED_TRACE(c.after);
        Narrative cut = static_cast<const Narrative &>(run);
        size_t k = 0;
        while (k < cut.lines.size() && cut.lines[k].text != c.after)
            k++;
        ASSERT_LT(k, cut.lines.size()) << describe(run);
        cut.lines.resize(k + 1);
        Reading r = check(cut, Rules::strict);
        // A part is still in the shop, and the reading says so.
        EXPECT_NE(r.fault.find("never left"), std::string::npos) << r.fault;
        EXPECT_EQ(of_part(timeline(r), c.part), c.expected) << describe(run);
    }
}

} // namespace
} // namespace paintshop::fair
