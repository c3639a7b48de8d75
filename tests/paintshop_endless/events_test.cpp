// The events that the reading of the endless shop's narrative yields, for
// runs whose timelines can be worked out by hand.

#include "narrative/endless.hpp"
#include "runner.hpp"
#include "scenarios.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace paintshop::endless {
namespace {

// A part that waits out the whole run: it would arrive at second 10, the
// moment of the stop, and nothing due at the stop is done.
constexpr Draws IDLE = drawing(10, 1, 1);

// Parts 0 and 1 arrive together and take both workers; part 2 arrives
// while they paint and waits for the worker that part 1 gives back. Part 1
// has two layers and waits for a worker again for its second, while parts 0
// and 2 paint. Parts 0 and 2 go into the dryer together, which never fills.
// All three finish a cycle and begin the next: part 0 at once, into a
// painting of 11 seconds, part 2 a second later, and part 1 at second 9,
// while both workers are busy, so that it is still waiting at the stop.
// Every second in which parts want a station has room for all of them, so
// every schedule gives this timeline.
Scenario by_hand() {
    return {.name = "timeline",
            .draws = {{drawing(0, 5, 1), drawing(0, 11, 2)},
                      {drawing(0, 2, 2)},
                      {drawing(1, 3, 1)},
                      {IDLE},
                      {IDLE},
                      {IDLE},
                      {IDLE},
                      {IDLE},
                      {IDLE},
                      {IDLE}},
            .stop_after = 10};
}

// Runs the scenario in the schedule of a seed and judges it.
Result run_judged(const Scenario &s, std::uint64_t seed) {
    Options o = options_for(s);
    o.seed = seed;
    Result run = paintshop::run(o);
    EXPECT_EQ(judge(s, run), "") << describe(run);
    return run;
}

TEST(EndlessEvents, AreTheIntervalsOfTheNarrative) {
    if (accelerated())
        GTEST_SKIP() << "the timeline's times are exact only in simulation";
    const Scenario s = by_hand();
    // The last line comes at second 9; the intervals still open at the stop
    // are cut there, at second 10.
    const std::vector<std::string> expected = {
        "0 arrival 0",
        "0 L1 waiting_worker 0-0",
        "0 L1 painting 0-5",
        "0 L1 waiting_dryer 5-5",
        "0 L1 drying 5-7",
        "0 done 7",
        "0.1 arrival 7",
        "0.1 L1 waiting_worker 7-7",
        "0.1 L1 painting 7-10 cut",
        "1 arrival 0",
        "1 L1 waiting_worker 0-0",
        "1 L1 painting 0-2",
        "1 L1 waiting_dryer 2-2",
        "1 L1 drying 2-4",
        "1 L2 waiting_worker 4-5",
        "1 L2 painting 5-7",
        "1 L2 waiting_dryer 7-7",
        "1 L2 drying 7-9",
        "1 done 9",
        "1.1 arrival 9",
        "1.1 L1 waiting_worker 9-10 cut",
        "2 arrival 1",
        "2 L1 waiting_worker 1-2",
        "2 L1 painting 2-5",
        "2 L1 waiting_dryer 5-5",
        "2 L1 drying 5-7",
        "2 done 7",
        "2.1 arrival 8",
        "2.1 L1 waiting_worker 8-8",
        "2.1 L1 painting 8-10 cut",
    };
    for (std::uint64_t seed = 0; seed < 20; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Result run = run_judged(s, seed);
        ASSERT_FALSE(HasFailure());
        ASSERT_EQ(timeline(check(run)), expected) << describe(run);
    }
}

// The events of one part, of all its cycles, in the order of its lines.
std::vector<std::string> of_part(const std::vector<std::string> &all,
                                 long part) {
    std::vector<std::string> mine;
    for (const std::string &e : all)
        for (const char *after : {" ", "."})
            if (e.rfind(std::to_string(part) + after, 0) == 0)
                mine.push_back(e);
    return mine;
}

// A narrative that ends right after a part's line: what the line ended is
// over, what it began is cut at the narrative's end. In simulation the
// lines that end one interval of a part and begin its next come in one
// instant, so only a narrative that ends between them shows which of them
// ended it. The shop ends wherever it is stopped, so each of these is a
// narrative that keeps every rule.
TEST(EndlessEvents, EndWhereTheNarrativeIsCut) {
    if (accelerated())
        GTEST_SKIP() << "the timeline's times are exact only in simulation";
    struct Cut {
        const char *after; // the first line of this text
        long part;
        std::vector<std::string> expected;
    };
    const std::vector<Cut> cuts = {
        {"U toku je farbanje 2 dela 1. sloja koje traje 3 sekundi.",
         2,
         {"2 arrival 1", "2 L1 waiting_worker 1-2", "2 L1 painting 2-2 cut"}},
        {"Zavrseno farbanje 2 dela 1 sloja.",
         2,
         {"2 arrival 1", "2 L1 waiting_worker 1-2", "2 L1 painting 2-5",
          "2 L1 waiting_dryer 5-5 cut"}},
        {"Deo 1 je u susari.",
         1,
         {"1 arrival 0", "1 L1 waiting_worker 0-0", "1 L1 painting 0-2",
          "1 L1 waiting_dryer 2-2", "1 L1 drying 2-2 cut"}},
        // A layer is left, so the part wants a worker from its dried line.
        {"Deo 1 je zavrsio sa susenjem 1. sloja",
         1,
         {"1 arrival 0", "1 L1 waiting_worker 0-0", "1 L1 painting 0-2",
          "1 L1 waiting_dryer 2-2", "1 L1 drying 2-4",
          "1 L2 waiting_worker 4-4 cut"}},
        // The last layer has dried: the part is in no interval until its
        // closing line.
        {"Deo 0 je zavrsio sa susenjem 1. sloja",
         0,
         {"0 arrival 0", "0 L1 waiting_worker 0-0", "0 L1 painting 0-5",
          "0 L1 waiting_dryer 5-5", "0 L1 drying 5-7"}},
        {"*** DEO 0 JE U POTPUNOSTI OBRADjEN. ***",
         0,
         {"0 arrival 0", "0 L1 waiting_worker 0-0", "0 L1 painting 0-5",
          "0 L1 waiting_dryer 5-5", "0 L1 drying 5-7", "0 done 7"}},
        {"Deo 0 pristigao u farbaru. Treba da se predje 2 slojeva.",
         0,
         {"0 arrival 0", "0 L1 waiting_worker 0-0", "0 L1 painting 0-5",
          "0 L1 waiting_dryer 5-5", "0 L1 drying 5-7", "0 done 7",
          "0.1 arrival 7", "0.1 L1 waiting_worker 7-7 cut"}},
    };
    const Scenario s = by_hand();
    Result run = run_judged(s, 0);
    ASSERT_FALSE(HasFailure());
    for (const Cut &c : cuts) {
        SCOPED_TRACE(c.after);
        Narrative cut = static_cast<const Narrative &>(run);
        size_t k = 0;
        while (k < cut.lines.size() && cut.lines[k].text != c.after)
            k++;
        ASSERT_LT(k, cut.lines.size()) << describe(run);
        cut.lines.resize(k + 1);
        // Read as if the output had ended there, without the stop.
        cut.stopped_at = 0;
        Reading r = check(cut);
        EXPECT_EQ(r.fault, "") << describe(run);
        EXPECT_EQ(of_part(timeline(r), c.part), c.expected) << describe(run);
    }
}

// A wait for the dryer. Parts 0 and 1 dry from second 1 to 3; parts 2 and
// 3, with the same draws, finish painting at second 2, when one place is
// left. Every painting and every drying lasts whole seconds and two workers
// end at most two paintings in a second, so a dryer that nobody waits for
// yet fills only in a second in which parts just painted compete for its
// last place, and which of them waits is the schedule's choice. Here the
// other one goes in, and the one that waits is alone to take a place when
// parts 0 and 1 leave. The two outcomes are the same timeline with parts 2
// and 3 trading places, and every schedule gives one of them.
TEST(EndlessEvents, AWaitForTheDryer) {
    if (accelerated())
        GTEST_SKIP() << "the timeline's times are exact only in simulation";
    const Scenario s = {.name = "dryer wait",
                        .draws = {{drawing(0, 1, 1), IDLE},
                                  {drawing(0, 1, 1), IDLE},
                                  {drawing(1, 1, 1), IDLE},
                                  {drawing(1, 1, 1), IDLE},
                                  {IDLE},
                                  {IDLE},
                                  {IDLE},
                                  {IDLE},
                                  {IDLE},
                                  {IDLE}},
                        .stop_after = 6};
    const std::vector<std::string> part_2_first = {
        "0 arrival 0",       "0 L1 waiting_worker 0-0",
        "0 L1 painting 0-1", "0 L1 waiting_dryer 1-1",
        "0 L1 drying 1-3",   "0 done 3",
        "1 arrival 0",       "1 L1 waiting_worker 0-0",
        "1 L1 painting 0-1", "1 L1 waiting_dryer 1-1",
        "1 L1 drying 1-3",   "1 done 3",
        "2 arrival 1",       "2 L1 waiting_worker 1-1",
        "2 L1 painting 1-2", "2 L1 waiting_dryer 2-2",
        "2 L1 drying 2-4",   "2 done 4",
        "3 arrival 1",       "3 L1 waiting_worker 1-1",
        "3 L1 painting 1-2", "3 L1 waiting_dryer 2-3",
        "3 L1 drying 3-5",   "3 done 5",
    };
    const std::vector<std::string> part_3_first = {
        "0 arrival 0",       "0 L1 waiting_worker 0-0",
        "0 L1 painting 0-1", "0 L1 waiting_dryer 1-1",
        "0 L1 drying 1-3",   "0 done 3",
        "1 arrival 0",       "1 L1 waiting_worker 0-0",
        "1 L1 painting 0-1", "1 L1 waiting_dryer 1-1",
        "1 L1 drying 1-3",   "1 done 3",
        "2 arrival 1",       "2 L1 waiting_worker 1-1",
        "2 L1 painting 1-2", "2 L1 waiting_dryer 2-3",
        "2 L1 drying 3-5",   "2 done 5",
        "3 arrival 1",       "3 L1 waiting_worker 1-1",
        "3 L1 painting 1-2", "3 L1 waiting_dryer 2-2",
        "3 L1 drying 2-4",   "3 done 4",
    };
    for (std::uint64_t seed = 0; seed < 20; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Result run = run_judged(s, seed);
        ASSERT_FALSE(HasFailure());
        std::vector<std::string> events = timeline(check(run));
        ASSERT_EQ(events, events == part_3_first ? part_3_first : part_2_first)
            << describe(run);
    }
}

} // namespace
} // namespace paintshop::endless
