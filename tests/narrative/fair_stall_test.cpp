// The fair shop's waits beside a free place, held against narratives written
// by hand. The policy as given wakes the waiting parts only when a place is
// given back: a part that tested while one stamped in an earlier second
// still waited, and that the earlier part then left beside the place that
// remained, is not woken until the next release. That stall is told as a
// remark under the rules as given and is a fault under strict ones. A part
// held back by one stamped in the same second breaks the rule under both,
// and so does any other wait beside a free place.

#include "narrative/fair.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace paintshop::fair {
namespace {

// One part of one layer: its painting time, and when it arrives, takes a
// worker and takes the dryer place. It waits for a worker as it arrives and
// for the dryer as its painting ends, and leaves as its drying ends.
struct Visit {
    long part;
    int painting_time;
    double arrives, painted, dried;
};

// The narrative of the visits, a line per step at its moment. Within one
// moment the lines that give a place back come first, then those of parts
// that arrive or begin to wait, then those that take a place, as the shop's
// own order within an instant has them; each part's lines keep their order.
Narrative told(const std::vector<Visit> &visits) {
    struct Told {
        double at;
        int rank; // 0 gives back, 1 arrives or waits, 2 takes a place
        std::string text;
    };
    std::vector<Told> lines;
    for (const Visit &v : visits) {
        std::string p = std::to_string(v.part) + ": ";
        double painted = v.painted + v.painting_time, dried = v.dried + 2;
        lines.push_back({v.arrives, 1,
                         p + "Stigao u farbaru za 1 farbanja od " +
                             std::to_string(v.painting_time) + "s."});
        lines.push_back({v.arrives, 1, p + "Ceka farbanje"});
        lines.push_back({v.painted, 2, p + "Stigao na farbanje..."});
        lines.push_back({painted, 0, p + "Zavrsio farbanje."});
        lines.push_back({painted, 1, p + "Ceka susenje"});
        lines.push_back({v.dried, 2, p + "Stigao na susenje..."});
        lines.push_back(
            {dried, 0, p + "Zavrsio susenje, preostalo 0 farbanja."});
        lines.push_back({dried, 0, p + "Izasao iz farbare."});
    }
    std::stable_sort(lines.begin(), lines.end(),
                     [](const Told &a, const Told &b) {
                         return a.at != b.at ? a.at < b.at : a.rank < b.rank;
                     });
    Narrative n;
    n.judgement = Judgement::exact;
    for (const Told &t : lines)
        n.lines.push_back({t.text, t.at});
    return n;
}

// Parts 0 and 1 hold both workers until 3 s; part 2 waits for one from 1 s,
// part 3 from 2 s; at 3 s both places come free, part 3 tests first and
// goes back to waiting, and part 2 enters without waking it, so part 3
// waits beside the other place until part 2 gives its own back at 6 s.
// Parts 4 and 5 come in late and alone.
const std::vector<Visit> stall = {
    {0, 3, 0, 0, 3}, {1, 3, 0, 0, 5},    {2, 3, 1, 3, 7},
    {3, 1, 2, 6, 9}, {4, 1, 12, 12, 13}, {5, 2, 14, 14, 16},
};

// The same with one visit changed.
std::vector<Visit> with(Visit changed) {
    std::vector<Visit> visits = stall;
    visits[static_cast<size_t>(changed.part)] = changed;
    return visits;
}

struct Wait {
    const char *name;
    std::vector<Visit> visits;
    Rules rules;
    std::string fault; // the whole fault; empty when every rule holds
    std::vector<std::string> remarks;
    std::vector<std::size_t> evidence = {}; // from 0, as the reading has them
};

std::ostream &operator<<(std::ostream &out, const Wait &w) {
    return out << w.name;
}

class FairWaits : public testing::TestWithParam<Wait> {};

TEST_P(FairWaits, AreJudgedByTheRules) {
    const Wait &w = GetParam();
    Verdict v = check(told(w.visits), w.rules);
    EXPECT_EQ(v.fault, w.fault);
    EXPECT_EQ(v.remarks, w.remarks);
    EXPECT_EQ(v.evidence, w.evidence);
}

const std::string stall_remark =
    "part 3 waited 3 s beside a free place at the workers (from 3 s to 6 s): "
    "the fair policy as given allows this, since no part woke it; an "
    "admission broadcast prevents it";

// What the fault says of part 3's wait in the stall and its variants: it
// waited from line 10, and parts 0 and 1 gave their places back at line 12.
const std::string part_3_entered = ": \"3: Stigao na farbanje...\"";
const std::string free_place_rule =
    "; a free place goes at once to a waiting part that no other precedes by "
    "its stamp";
const std::string equals_rule =
    "; parts stamped in the same second are equals and do not hold one "
    "another back";

// The fault when part 3, stamped in the same second as part 2, was held
// back by it.
const std::string held_by_equal =
    "line 22: part 3, stamped in second 1 (line 10), was held back by part 2, "
    "stamped in the same second (line 8): it waited 3 s beside a free place "
    "at the workers (from 3 s to 6 s), woken last by a place given back at "
    "line 12" +
    equals_rule + part_3_entered;

INSTANTIATE_TEST_SUITE_P(
    Stalls, FairWaits,
    testing::Values(
        Wait{"StallAllowedAsGiven", stall, Rules::as_given, "", {stall_remark}},
        Wait{"StallBrokenWhenStrict",
             stall,
             Rules::strict,
             "line 22: part 3 waited 3 s beside a free place at the workers "
             "(from 3 s to 6 s), waiting since line 10, woken last by a place "
             "given back at line 12, and part 2, stamped in second 1, took a "
             "place without waking it" +
                 free_place_rule + part_3_entered,
             {},
             {9, 11}},
        // Here part 4 begins to wait during the stall, stamped after part 3,
        // and waits too, until part 3 is woken and both enter.
        Wait{"LaterPartJoinsTheStall",
             with({4, 1, 4, 6, 11}),
             Rules::as_given,
             "",
             {stall_remark,
              "part 4 waited 2 s beside a free place at the workers (from 4 s "
              "to 6 s): the fair policy as given allows this, since no part "
              "woke it; an admission broadcast prevents it"}},
        // With part 3 stamped in the same second as part 2, part 2 held it
        // back, which no stamp allows, under either reading.
        Wait{"EqualHoldsBackAsGiven",
             with({3, 1, 1, 6, 9}),
             Rules::as_given,
             held_by_equal,
             {},
             {9, 11, 7}},
        Wait{"EqualHoldsBackWhenStrict",
             with({3, 1, 1, 6, 9}),
             Rules::strict,
             held_by_equal,
             {},
             {9, 11, 7}},
        // Here part 3 waits for a worker from 3 s, as part 2 enters; part 4
        // begins to wait at 3.5 s, in part 3's second, and must enter at
        // once, yet waits for part 3.
        Wait{"EqualJoinerHeldBack",
             {{0, 3, 0, 0, 3},
              {1, 3, 0, 0, 5},
              {2, 3, 1, 3, 7},
              {3, 1, 3, 6, 9},
              {4, 1, 3.5, 6, 11},
              {5, 2, 14, 14, 16}},
             Rules::as_given,
             "line 25: part 4, stamped in second 3 (line 18), was held back by "
             "part 3, stamped in the same second (line 14): it waited 2.5 s "
             "beside a free place at the workers (from 3.5 s to 6 s)" +
                 equals_rule + ": \"4: Stigao na farbanje...\"",
             {},
             {17, 13}},
        // Here part 2 gives its place back at 6 s, which wakes part 3, yet
        // that part enters only at 7 s.
        Wait{"StallOutlastsARelease",
             with({3, 1, 2, 7, 9}),
             Rules::as_given,
             "line 25: part 3 waited 1 s beside a free place at the workers "
             "(from 6 s to 7 s), waiting since line 10, woken last by a place "
             "given back at line 20, and when it last tested the station, at "
             "6 s, no part stamped before it was waiting" +
                 free_place_rule + part_3_entered,
             {},
             {9, 19}},
        // Here part 3 begins to wait at 4 s beside a free place, with nobody
        // ahead of it.
        Wait{"NobodyAhead",
             with({3, 1, 4, 6, 9}),
             Rules::as_given,
             "line 22: part 3 waited 2 s beside a free place at the workers "
             "(from 4 s to 6 s), waiting since line 16, and when it last "
             "tested the station, at 4 s, no part stamped before it was "
             "waiting" +
                 free_place_rule + part_3_entered,
             {},
             {15}}),
    [](const testing::TestParamInfo<Wait> &info) {
        return std::string(info.param.name);
    });

// What the lab reads, the shop's reader, holds the policy as it is given:
// the stall is a remark there, kept with the reading.
TEST(FairReader, ReadsThePolicyAsGiven) {
    const Shop *shop = find_shop("fair");
    ASSERT_NE(shop, nullptr);
    Reading r = shop->read(told(stall));
    EXPECT_EQ(r.fault, "");
    EXPECT_EQ(r.remarks, std::vector<std::string>{stall_remark});
}

} // namespace
} // namespace paintshop::fair
