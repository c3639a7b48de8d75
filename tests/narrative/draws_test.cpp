// The shops' draws: the rounds of scripted draws, the values they give each
// part, and whether a run's events kept them, held against readings made
// by hand and against the four shops run in simulation, and copies of them
// whose draws are narrowed by one or drawn once for good.
#include "narrative/draws.hpp"

#include "runner.hpp"

#include <algorithm>
#include <cctype>
#include <gtest/gtest.h>
#include <ostream>
#include <set>
#include <string>
#include <vector>

extern "C" {
#include "sim/rand_script.h"
}

namespace paintshop {
namespace {

const Shop &shop(const char *name) {
    const Shop *s = find_shop(name);
    EXPECT_NE(s, nullptr) << name;
    return *s;
}

// A name as a test's name may carry it: letters, digits and underscores.
std::string test_name(const std::string &text) {
    std::string name;
    for (char c : text)
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += c;
        else if (!name.empty() && name.back() != '_')
            name += '_';
    while (!name.empty() && name.back() == '_')
        name.pop_back();
    return name;
}

// --- The rounds -----------------------------------------------------------

class Rounds : public testing::TestWithParam<const char *> {};

// Every round gives each part a group of its own, which the runtime's
// reader reads back to the very values, each small; the rounds at the
// ends give the ends in a part's first cycle.
TEST_P(Rounds, AreScriptsOfOneGroupPerPart) {
    const Shop &s = shop(GetParam());
    const std::vector<DrawRange> &ranges = draws_of(s);
    ASSERT_FALSE(ranges.empty());
    std::vector<DrawScript> rounds = draw_scripts(s);
    ASSERT_GE(rounds.size(), 5u);
    std::set<std::string> names;
    for (const DrawScript &round : rounds) {
        SCOPED_TRACE(round.name);
        names.insert(round.name);
        ASSERT_EQ(round.raw.size(), static_cast<std::size_t>(s.parts));
        rand_script read;
        ASSERT_EQ(rand_script_read(round.text().c_str(), &read), nullptr);
        ASSERT_EQ(read.groups, s.parts);
        for (long p = 0; p < s.parts; p++) {
            const std::vector<int> &group = round.raw[p];
            ASSERT_EQ(group.size() % ranges.size(), 0u);
            for (std::size_t k = 0; k < group.size(); k++) {
                EXPECT_EQ(rand_script_value(&read, p, static_cast<long>(k)),
                          group[k]);
                EXPECT_LT(group[k], 2 * ranges[k % ranges.size()].width + 2);
            }
        }
    }
    EXPECT_EQ(names.size(), rounds.size()) << "two rounds of one name";
    for (std::size_t i = 0; i < ranges.size(); i++)
        for (long p = 0; p < s.parts; p++) {
            EXPECT_EQ(ranges[i].value(rounds[0].raw[p][i]), ranges[i].low);
            EXPECT_EQ(ranges[i].value(rounds[1].raw[p][i]), ranges[i].high());
        }
}

// The cycles a part draws in a round, by their values.
std::vector<std::vector<int>> cycles(const Shop &s, const DrawScript &round,
                                     long part) {
    const std::vector<DrawRange> &ranges = draws_of(s);
    std::vector<std::vector<int>> all;
    const std::vector<int> &group = round.raw[part];
    for (std::size_t k = 0; k < group.size(); k += ranges.size()) {
        std::vector<int> values;
        for (std::size_t i = 0; i < ranges.size(); i++)
            values.push_back(ranges[i].value(group[k + i]));
        all.push_back(values);
    }
    return all;
}

// In the round of values of their own no two parts draw alike, nor does a
// part draw two values alike where the ranges allow it; and an endless
// part's cycles each differ from the one before, the first from the last.
TEST_P(Rounds, GiveValuesThatTellPartsAndCyclesApart) {
    const Shop &s = shop(GetParam());
    std::vector<DrawScript> rounds = draw_scripts(s);
    const DrawScript &own = rounds.back();
    EXPECT_EQ(own.name, "every part with values of its own");
    std::set<std::vector<int>> seen;
    for (long p = 0; p < s.parts; p++)
        EXPECT_TRUE(seen.insert(cycles(s, own, p)[0]).second)
            << "part " << p << " draws as another part does";
    if (!s.endless)
        return;
    for (const DrawScript &round : rounds)
        for (long p = 0; p < s.parts; p++) {
            std::vector<std::vector<int>> c = cycles(s, round, p);
            ASSERT_GE(c.size(), 3u) << round.name;
            for (std::size_t k = 0; k < c.size(); k++)
                EXPECT_NE(c[k], c[(k + 1) % c.size()])
                    << round.name << ", part " << p << ", cycle " << k + 1;
        }
}

// Whether some round gives some part, in some cycle, other values when the
// shop draws by the ranges given instead of its own, each from the rand
// value at position order[i] of its cycle.
bool told_apart(const Shop &s, const std::vector<DrawRange> &drawn,
                const std::vector<std::size_t> &order) {
    const std::vector<DrawRange> &ranges = draws_of(s);
    for (const DrawScript &round : draw_scripts(s))
        for (const std::vector<int> &group : round.raw)
            for (std::size_t k = 0; k < group.size(); k += ranges.size())
                for (std::size_t i = 0; i < ranges.size(); i++)
                    if (drawn[i].value(group[k + order[i]]) !=
                        ranges[i].value(group[k + i]))
                        return true;
    return false;
}

// A shop that draws a value from a range narrowed or widened by one at
// either end, or makes two of its draws in each other's place, draws
// another value in some round: the rounds tell every such shop apart.
TEST_P(Rounds, TellApartEveryRangeOffByOneAndEveryOrder) {
    const Shop &s = shop(GetParam());
    const std::vector<DrawRange> &ranges = draws_of(s);
    std::vector<std::size_t> own(ranges.size());
    for (std::size_t i = 0; i < own.size(); i++)
        own[i] = i;
    for (std::size_t i = 0; i < ranges.size(); i++) {
        const DrawRange r = ranges[i];
        const DrawRange off[] = {{r.what, r.low + 1, r.width - 1},
                                 {r.what, r.low, r.width - 1},
                                 {r.what, r.low - 1, r.width + 1},
                                 {r.what, r.low, r.width + 1}};
        for (const DrawRange &o : off) {
            std::vector<DrawRange> drawn = ranges;
            drawn[i] = o;
            EXPECT_TRUE(told_apart(s, drawn, own))
                << name(r.what) << " by rand() % " << o.width << " + " << o.low;
        }
        for (std::size_t j = i + 1; j < ranges.size(); j++) {
            std::vector<std::size_t> swapped = own;
            std::swap(swapped[i], swapped[j]);
            EXPECT_TRUE(told_apart(s, ranges, swapped))
                << name(r.what) << " drawn in the place of "
                << name(ranges[j].what);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shops, Rounds,
                         testing::Values("parity", "random", "fair", "endless"),
                         [](const auto &info) {
                             return std::string(info.param);
                         });

// The crowding rounds of the random shop put every part at one worker, and
// the workers in turn.
TEST(Rounds, CrowdOneWorkerAndBothInTurn) {
    const Shop &s = shop("random");
    std::vector<DrawScript> rounds = draw_scripts(s);
    auto workers = [&](const std::string &name) {
        std::string text;
        for (const DrawScript &r : rounds)
            if (r.name == name)
                for (long p = 0; p < s.parts; p++)
                    text += std::to_string(cycles(s, r, p)[0][3]);
        return text;
    };
    EXPECT_EQ(workers("the stations crowded, every part at worker 0"), "00000");
    EXPECT_EQ(workers("the stations crowded, the workers in turn"), "01010");
}

// --- The values for a report ----------------------------------------------

struct ValuesCase {
    const char *name;
    const char *shop;
    const char *script;
    const char *values;
};

void PrintTo(const ValuesCase &c, std::ostream *os) {
    *os << c.name;
}

class Values : public testing::TestWithParam<ValuesCase> {};

TEST_P(Values, SayWhatEachPartDraws) {
    const ValuesCase &c = GetParam();
    EXPECT_EQ(script_values(shop(c.shop), c.script), c.values);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, Values,
    testing::Values(
        ValuesCase{"parity", "parity", "0,0,0;9,2,1;10,3,5;0,0,0;0,0,0",
                   "part 0: arrival delay 1 s, painting time 1 s, 1 layer; "
                   "part 1: arrival delay 10 s, painting time 3 s, 2 layers; "
                   "part 2: arrival delay 1 s, painting time 1 s, 3 layers; "
                   "part 3: arrival delay 1 s, painting time 1 s, 1 layer; "
                   "part 4: arrival delay 1 s, painting time 1 s, 1 layer"},
        ValuesCase{"random_groups_in_turn", "random", "9,4,2,1;0,0,0,0",
                   "part 0: arrival delay 9 s, area 5, 3 layers, worker 1; "
                   "part 1: arrival delay 0 s, area 1, 1 layer, worker 0; "
                   "part 2: arrival delay 9 s, area 5, 3 layers, worker 1; "
                   "part 3: arrival delay 0 s, area 1, 1 layer, worker 0; "
                   "part 4: arrival delay 9 s, area 5, 3 layers, worker 1"},
        ValuesCase{"fair_in_the_order_drawn", "fair", "2,4,14",
                   "part 0: painting time 3 s, 5 layers, arrival delay 14 s; "
                   "part 1: painting time 3 s, 5 layers, arrival delay 14 s; "
                   "part 2: painting time 3 s, 5 layers, arrival delay 14 s; "
                   "part 3: painting time 3 s, 5 layers, arrival delay 14 s; "
                   "part 4: painting time 3 s, 5 layers, arrival delay 14 s; "
                   "part 5: painting time 3 s, 5 layers, arrival delay 14 s"},
        ValuesCase{"not_a_script", "parity", "1,,2",
                   "the scripted draws are not a script: not values separated "
                   "by , and ;"}),
    [](const auto &info) { return std::string(info.param.name); });

// The endless shop's cycles come back once the group has gone round a whole
// number of times: two values in a group of three draws give two cycles.
TEST(Values, SayEachCycleOfTheEndlessShopUntilTheyComeBack) {
    std::string values = script_values(shop("endless"), "0,0,0,10,10,4;1,2");
    EXPECT_EQ(values.substr(0, values.find(';')),
              "part 0: arrival delay 0 s, painting time 1 s, 1 layer, then "
              "arrival delay 10 s, painting time 11 s, 5 layers, and so on "
              "in turn");
    EXPECT_NE(values.find("; part 1: arrival delay 1 s, painting time 3 s, 2 "
                          "layers, then arrival delay 2 s, painting time 2 s, "
                          "3 layers, and so on in turn; part 2: arrival "
                          "delay 0 s"),
              std::string::npos)
        << values;
}

// --- Readings made by hand ------------------------------------------------

// An event of a part's; an instant where begin is end.
Event event(Kind kind, long part, double begin, double end, std::size_t line,
            int cycle = 0) {
    return {.kind = kind,
            .part = part,
            .cycle = cycle,
            .begin = begin,
            .end = end,
            .line = line};
}

Event arrival(long part, double at, int layers, std::size_t line,
              int cycle = 0) {
    Event e = event(Kind::arrival, part, at, at, line, cycle);
    e.layers = layers;
    return e;
}

Event painting(long part, double begin, double end, std::size_t line,
               int layer = 1, int worker = -1, int cycle = 0) {
    Event e = event(Kind::painting, part, begin, end, line, cycle);
    e.layer = layer;
    e.worker = worker;
    return e;
}

Event waiting(long part, double at, int worker, std::size_t line) {
    Event e = event(Kind::waiting_worker, part, at, at, line);
    e.worker = worker;
    return e;
}

Event done(long part, double at, std::size_t line, int cycle = 0) {
    return event(Kind::done, part, at, at, line, cycle);
}

Event cut(Event e) {
    e.cut = true;
    return e;
}

struct HeldCase {
    const char *name;
    const char *shop;
    const char *script;
    std::vector<Event> events;
    std::string wrong;          // the message wanted; empty when the draws held
    std::size_t fault_line = 0; // a rule broken at this line, from 1; 0: none
};

void PrintTo(const HeldCase &c, std::ostream *os) {
    *os << c.name;
}

class Held : public testing::TestWithParam<HeldCase> {};

TEST_P(Held, NamesTheFirstEventThatDiffersFromItsDraws) {
    const HeldCase &c = GetParam();
    Reading reading;
    reading.events = c.events;
    if (c.fault_line > 0) {
        reading.fault = "line " + std::to_string(c.fault_line) + ": a rule";
        reading.fault_line = c.fault_line - 1;
    }
    EXPECT_EQ(draws_held(shop(c.shop), reading, c.script), c.wrong);
}

// Parity: delay rand % 10 + 1, painting time rand % 3 + 1, layers rand % 3
// + 1. "0,1,2": arrival after 1 s, 2 s a layer, 3 layers.
const std::vector<Event> PARITY_KEPT = {
    arrival(0, 1, 3, 2), painting(0, 1, 3, 4, 1), painting(0, 5, 7, 8, 2),
    painting(0, 9, 11, 12, 3), done(0, 13, 15)};

std::vector<Event> with(std::vector<Event> events, std::size_t i, Event e) {
    events[i] = e;
    return events;
}

// The first n events.
std::vector<Event> first(const std::vector<Event> &events, std::size_t n) {
    return {events.begin(), events.begin() + static_cast<long>(n)};
}

// Endless: delay rand % 11, painting time rand % 11 + 1, layers rand % 5 +
// 1; "1,0,0,2,1,0": a first cycle of 1 s, 1 s, 1 layer and a second of 2 s,
// 2 s, 1 layer, its delay counted from the first's closing line, and a
// third as the first again.
const std::vector<Event> ENDLESS_KEPT = {
    arrival(0, 1, 1, 0),    painting(0, 1, 2, 1),           done(0, 4, 3),
    arrival(0, 6, 1, 4, 1), painting(0, 6, 8, 5, 1, -1, 1), done(0, 10, 7, 1),
    arrival(0, 11, 1, 8, 2)};

INSTANTIATE_TEST_SUITE_P(
    Readings, Held,
    testing::Values(
        HeldCase{"parity_kept", "parity", "0,1,2", PARITY_KEPT, ""},
        HeldCase{"parity_no_script", "parity", "",
                 with(PARITY_KEPT, 0, arrival(0, 7, 3, 2)), ""},
        HeldCase{"parity_late_arrival", "parity", "0,1,2",
                 with(PARITY_KEPT, 0, arrival(0, 2, 3, 2)),
                 "part 0 was scripted an arrival delay of 1 s (rand 0, by "
                 "rand() % 10 + 1) but arrived at 2 s (line 3)"},
        HeldCase{"parity_layers", "parity", "0,1,2",
                 with(PARITY_KEPT, 0, arrival(0, 1, 2, 2)),
                 "part 0 was scripted 3 layers (rand 2, by rand() % 3 + 1) "
                 "but its arrival line gave 2 (line 3)"},
        HeldCase{"parity_short_second_layer", "parity", "0,1,2",
                 with(PARITY_KEPT, 2, painting(0, 5, 6, 8, 2)),
                 "part 0 was scripted a painting time of 2 s (rand 1, by "
                 "rand() % 3 + 1) but was painted for 1 s in layer 2 (line "
                 "9)"},
        HeldCase{"parity_cut_painting_proves_nothing", "parity", "0,1,2",
                 with(PARITY_KEPT, 3, cut(painting(0, 9, 10, 12, 3))), ""},
        HeldCase{"parity_after_a_rule_broken_proves_nothing", "parity", "0,1,2",
                 with(PARITY_KEPT, 2, painting(0, 5, 6, 8, 2)), "", 8},
        HeldCase{"parity_before_a_rule_broken_is_judged", "parity", "0,1,2",
                 with(PARITY_KEPT, 2, painting(0, 5, 6, 8, 2)),
                 "part 0 was scripted a painting time of 2 s (rand 1, by "
                 "rand() % 3 + 1) but was painted for 1 s in layer 2 (line "
                 "9)",
                 10},
        HeldCase{"parity_part_k_draws_group_k",
                 "parity",
                 "0,0,0;4,0,0",
                 {arrival(0, 1, 1, 2), arrival(1, 1, 1, 3)},
                 "part 1 was scripted an arrival delay of 5 s (rand 4, by "
                 "rand() % 10 + 1) but arrived at 1 s (line 4)"},
        HeldCase{"parity_groups_in_turn",
                 "parity",
                 "0,0,0;4,0,0",
                 {arrival(1, 5, 1, 2), arrival(2, 5, 1, 3)},
                 "part 2 was scripted an arrival delay of 1 s (rand 0, by "
                 "rand() % 10 + 1) but arrived at 5 s (line 4)"},
        HeldCase{"random_kept",
                 "random",
                 "3,2,1,1",
                 {arrival(0, 3, 2, 0), waiting(0, 3, 1, 0),
                  painting(0, 3, 9, 1, 0, 1), done(0, 12, 4)},
                 ""},
        HeldCase{"random_other_worker",
                 "random",
                 "3,2,1,1",
                 {arrival(0, 3, 2, 0), waiting(0, 3, 0, 0),
                  painting(0, 3, 9, 1, 0, 0)},
                 "part 0 was scripted worker 1 (rand 1, by rand() % 2) but "
                 "went to worker 0 (line 1)"},
        HeldCase{"random_painting_not_area_times_layers",
                 "random",
                 "3,2,1,1",
                 {arrival(0, 3, 2, 0), waiting(0, 3, 1, 0),
                  painting(0, 3, 8, 1, 0, 1)},
                 "part 0 was scripted a painting of area 3 (rand 2, by "
                 "rand() % 5 + 1) times 2 layers (rand 1, by rand() % 3 + "
                 "1), 6 s, but was painted for 5 s (line 2)"},
        HeldCase{"fair_delay_of_0",
                 "fair",
                 "0,0,15",
                 {arrival(0, 0, 1, 0), painting(0, 0, 1, 2)},
                 ""},
        HeldCase{"fair_delay_by_the_modulus",
                 "fair",
                 "0,0,15",
                 {arrival(0, 15, 1, 0)},
                 "part 0 was scripted an arrival delay of 0 s (rand 15, by "
                 "rand() % 15) but arrived at 15 s (line 1)"},
        HeldCase{"fair_painting_time_first",
                 "fair",
                 "2,0,0",
                 {arrival(0, 0, 1, 0), painting(0, 0, 1, 2)},
                 "part 0 was scripted a painting time of 3 s (rand 2, by "
                 "rand() % 3 + 1) but was painted for 1 s in layer 1 (line "
                 "3)"},
        HeldCase{"endless_cycles_in_turn", "endless", "1,0,0,2,1,0",
                 ENDLESS_KEPT, ""},
        HeldCase{"endless_second_cycle_repeats_the_first", "endless",
                 "1,0,0,2,1,0",
                 with(first(ENDLESS_KEPT, 4), 3, arrival(0, 5, 1, 4, 1)),
                 "part 0 was scripted in its cycle 2 an arrival delay of 2 s "
                 "(rand 2, by rand() % 11) after its closing line at 4 s but "
                 "arrived at 5 s (line 5)"},
        HeldCase{
            "endless_second_cycle_paints_as_the_first", "endless",
            "1,0,0,2,1,0",
            with(first(ENDLESS_KEPT, 5), 4, painting(0, 6, 7, 5, 1, -1, 1)),
            "part 0 was scripted in its cycle 2 a painting time of 2 s "
            "(rand 1, by rand() % 11 + 1) but was painted for 1 s in "
            "layer 1 (line 6)"},
        HeldCase{"endless_third_cycle_goes_round_the_group", "endless",
                 "1,0,0,2,1,0", with(ENDLESS_KEPT, 6, arrival(0, 12, 1, 8, 2)),
                 "part 0 was scripted in its cycle 3 an arrival delay of 1 s "
                 "(rand 1, by rand() % 11) after its closing line at 10 s but "
                 "arrived at 12 s (line 9)"},
        HeldCase{"not_a_script",
                 "fair",
                 "a",
                 {arrival(0, 0, 1, 0)},
                 "the scripted draws are not a script: not values separated "
                 "by , and ;"}),
    [](const auto &info) { return std::string(info.param.name); });

// With the narrative the message quotes the line, escaped; a narrative
// timed only by when its lines came tells no durations, and is not judged.
TEST(Held, QuotesTheLineOfAnExactNarrative) {
    Narrative n;
    n.judgement = Judgement::exact;
    n.lines = {{"SVAKI DEO STIZE U T VREMENSKOM TRENUTKU", 0},
               {"", 0},
               {"DEO 0 SLOJEVA 3 STIGAO ZA 1 sekundi\t", 2}};
    Reading reading;
    reading.events = {arrival(0, 2, 3, 2)};
    EXPECT_EQ(draws_held(shop("parity"), reading, "0,1,2", n),
              "part 0 was scripted an arrival delay of 1 s (rand 0, by "
              "rand() % 10 + 1) but arrived at 2 s (line 3: \"DEO 0 SLOJEVA 3 "
              "STIGAO ZA 1 sekundi\\t\")");
    n.judgement = Judgement::order_and_safety;
    EXPECT_EQ(draws_held(shop("parity"), reading, "0,1,2", n), "");
}

// --- The shops run with each round ------------------------------------------

#ifndef PARITY
#error "PARITY, RANDOM, FAIR and ENDLESS must name the shops' programs"
#endif

const char *program_of(const std::string &shop) {
    return shop == "parity"   ? PARITY
           : shop == "random" ? RANDOM
           : shop == "fair"   ? FAIR
                              : ENDLESS;
}

// How long an endless run lasts, as the lab runs it.
constexpr double ENDLESS_FOR = 300;

struct Ran {
    Result result;
    Reading reading;
    std::string held;
};

Ran run_with(const Shop &s, const std::string &program,
             const DrawScript &round) {
    Options o;
    o.program = program;
    o.rand_script = round.text();
    if (s.endless) {
        o.stop_after = ENDLESS_FOR;
        o.stop_signal = SIGINT;
    }
    Ran ran;
    ran.result = run(o);
    if (s.endless)
        ran.result.stopped_at = ENDLESS_FOR;
    ran.reading = s.read(ran.result);
    ran.held = draws_held(s, ran.reading, o.rand_script, ran.result);
    return ran;
}

struct RoundCase {
    std::string shop;
    std::size_t round;
};

void PrintTo(const RoundCase &c, std::ostream *os) {
    *os << c.shop << ", round " << c.round;
}

class ShopRounds : public testing::TestWithParam<RoundCase> {};

// Every shop keeps every rule and its draws in every round.
TEST_P(ShopRounds, KeepTheirDraws) {
    if (accelerated())
        GTEST_SKIP() << "only exact times tell the draws";
    const Shop &s = shop(GetParam().shop.c_str());
    const DrawScript round = draw_scripts(s).at(GetParam().round);
    Ran ran = run_with(s, program_of(GetParam().shop), round);
    EXPECT_EQ(ran.reading.fault, "") << describe(ran.result);
    EXPECT_EQ(ran.held, "") << describe(ran.result);
    // A round that saw nothing would prove nothing.
    EXPECT_GE(std::count_if(ran.reading.events.begin(),
                            ran.reading.events.end(),
                            [](const Event &e) {
                                return e.kind == Kind::painting && !e.cut;
                            }),
              s.parts);
}

std::vector<RoundCase> every_round() {
    std::vector<RoundCase> all;
    for (const Shop &s : shops())
        for (std::size_t r = 0; r < draw_scripts(s).size(); r++)
            all.push_back({s.name, r});
    return all;
}

INSTANTIATE_TEST_SUITE_P(
    Shops, ShopRounds, testing::ValuesIn(every_round()), [](const auto &info) {
        const Shop &s = *find_shop(info.param.shop);
        return info.param.shop + "_" +
               test_name(draw_scripts(s).at(info.param.round).name);
    });

// A copy of a shop whose draws are narrowed by one or drawn once for good,
// the round that tells it apart and what its message says.
struct CopyCase {
    const char *name;
    const char *shop;
    const char *program;
    const char *round;
    const char *wrong; // a piece of the message
};

void PrintTo(const CopyCase &c, std::ostream *os) {
    *os << c.name;
}

class Copies : public testing::TestWithParam<CopyCase> {};

// The copy keeps every rule that its stations have, and the round finds
// that it did not keep its draws.
TEST_P(Copies, BreakTheirDraws) {
    if (accelerated())
        GTEST_SKIP() << "only exact times tell the draws";
    const CopyCase &c = GetParam();
    const Shop &s = shop(c.shop);
    std::vector<DrawScript> rounds = draw_scripts(s);
    auto round =
        std::find_if(rounds.begin(), rounds.end(),
                     [&](const DrawScript &r) { return r.name == c.round; });
    ASSERT_NE(round, rounds.end()) << c.round;
    Ran ran = run_with(s, c.program, *round);
    EXPECT_EQ(ran.reading.fault, "") << describe(ran.result);
    EXPECT_NE(ran.held.find(c.wrong), std::string::npos)
        << ran.held << "\n"
        << describe(ran.result);
}

INSTANTIATE_TEST_SUITE_P(
    Narrowed, Copies,
    testing::Values(
        CopyCase{"parity_delay_to_9", "parity", PARITY_DELAY_TO_9,
                 "every draw at its high end",
                 "was scripted an arrival delay of 10 s (rand 9, by rand() % "
                 "10 + 1) but arrived at 1 s (line 3: \"DEO "},
        CopyCase{"parity_painting_from_2", "parity", PARITY_PAINTING_FROM_2,
                 "every draw at its low end",
                 "was scripted a painting time of 1 s (rand 0, by rand() % 3 "
                 "+ 1) but was painted for 2 s in layer 1"},
        CopyCase{"random_worker_0_only", "random", RANDOM_WORKER_0_ONLY,
                 "every draw at its high end",
                 "was scripted worker 1 (rand 1, by rand() % 2) but went to "
                 "worker 0"},
        CopyCase{"random_area_to_4", "random", RANDOM_AREA_TO_4,
                 "every draw in its middle",
                 "was scripted a painting of area 3 (rand 7, by rand() % 5 + "
                 "1) times 2 layers (rand 4, by rand() % 3 + 1), 6 s, but was "
                 "painted for 8 s"},
        CopyCase{"fair_delay_to_13", "fair", FAIR_DELAY_TO_13,
                 "every draw at its high end",
                 "was scripted an arrival delay of 14 s (rand 14, by rand() % "
                 "15) but arrived at 0 s"},
        CopyCase{"fair_layers_before_painting", "fair",
                 FAIR_LAYERS_BEFORE_PAINTING,
                 "every part with values of its own",
                 "part 0 was scripted 2 layers (rand 1, by rand() % 5 + 1) but "
                 "its arrival line gave 1"},
        CopyCase{"endless_delay_to_9", "endless", ENDLESS_DELAY_TO_9,
                 "every draw at its high end",
                 "was scripted in its cycle 1 an arrival delay of 10 s (rand "
                 "10, by rand() % 11) but arrived at 0 s"},
        CopyCase{"endless_drawn_once", "endless", ENDLESS_DRAWN_ONCE,
                 "every draw at its low end",
                 "was scripted in its cycle 2 an arrival delay of 1 s (rand 1, "
                 "by rand() % 11) after its closing line at "}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace paintshop
