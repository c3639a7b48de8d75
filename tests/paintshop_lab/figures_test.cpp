// The figures of paintshop_lab compare, for runs small enough to work out
// by hand: a few events put together as a shop's reading would give them.

#include "figures.hpp"
#include "narrative/narrative.hpp"

#include <gtest/gtest.h>
#include <string>
#include <tuple>
#include <vector>

namespace paintshop::lab {
namespace {

struct Ev {
    Kind kind;
    long part;
    double begin, end;
    int layer = 1;
    int worker = -1;
    int cycle = 0;
    int layers = 1;
    bool cut = false;
};

Reading reading(const std::vector<Ev> &evs) {
    Reading r;
    for (const Ev &e : evs)
        r.events.push_back({e.kind, e.part, e.cycle, e.layer, e.worker, e.begin,
                            e.end, 0, e.cut, e.layers});
    return r;
}

const Shop &shop(const char *name) {
    return *find_shop(name);
}

// A parity run of six seconds. Part 0 (worker 1) is painted 0-2 and dries
// 2-4; part 1 (worker 2) is painted 0-3 and dries 3-5; part 2 (worker 1)
// arrives at 1, waits for its worker until 2, is painted 2-3 and then waits
// for the dryer, which parts 0 and 1 fill, holding its worker until 4, and
// dries 4-6.
const std::vector<Ev> parity_run = {
    {Kind::arrival, 0, 0, 0},
    {Kind::waiting_worker, 0, 0, 0, 1, 1},
    {Kind::painting, 0, 0, 2, 1, 1},
    {Kind::drying, 0, 2, 4},
    {Kind::done, 0, 4, 4},
    {Kind::arrival, 1, 0, 0},
    {Kind::waiting_worker, 1, 0, 0, 1, 2},
    {Kind::painting, 1, 0, 3, 1, 2},
    {Kind::drying, 1, 3, 5},
    {Kind::done, 1, 5, 5},
    {Kind::arrival, 2, 1, 1},
    {Kind::waiting_worker, 2, 1, 2, 1, 1},
    {Kind::painting, 2, 2, 3, 1, 1},
    {Kind::waiting_dryer, 2, 3, 4, 1, 1},
    {Kind::drying, 2, 4, 6},
    {Kind::done, 2, 6, 6},
};

TEST(Figures, OfARunWorkedOutByHand) {
    RunFigures f = measure(shop("parity"), reading(parity_run), 6);
    EXPECT_FALSE(f.broken);
    EXPECT_EQ(f.length, 6);
    EXPECT_EQ(f.worker_waits, (std::vector<double>{0, 0, 1}));
    // Parts 0 and 1 went into the dryer at once: no wait, though the parity
    // shop announces none.
    EXPECT_EQ(f.dryer_waits, (std::vector<double>{0, 0, 1}));
    // Worker 1 is held 0-4, painting or waiting beside a full dryer, worker
    // 2 0-3: (4/6 + 3/6) / 2. The dryer holds 6 place-seconds of 12.
    EXPECT_DOUBLE_EQ(f.worker_busy, 7.0 / 12);
    EXPECT_DOUBLE_EQ(f.dryer_busy, 0.5);
    EXPECT_EQ(f.layers, 3);
    // Waits of 0, 0 and 2 seconds: (0 + 0 + 2)^2 / (3 * 2^2).
    EXPECT_DOUBLE_EQ(f.jain, 1.0 / 3);
    EXPECT_EQ(f.grants, 6);
    EXPECT_EQ(f.out_of_order, 0);
    EXPECT_EQ(f.least_finished, 1);
    EXPECT_EQ(f.most_finished, 1);
    EXPECT_EQ(f.longest_wait, 1);
}

// The random shop gives all of a part's layers in one painting and dries
// them once: a drying of layer 0 finishes every layer the part needs.
TEST(Figures, CountEveryLayerOfOnePainting) {
    RunFigures f = measure(shop("random"),
                           reading({{Kind::arrival, 0, 0, 0, 0, -1, 0, 3},
                                    {Kind::painting, 0, 0, 6, 0, 0, 0, 3},
                                    {Kind::drying, 0, 6, 9, 0, -1, 0, 3}}),
                           9);
    EXPECT_EQ(f.layers, 3);
}

// The endless shop's parts start over: what each part index finished, and
// the longest wait, which a part still waiting at the stop may hold.
TEST(Figures, OfAnEndlessRunCutByItsStop) {
    RunFigures f =
        measure(shop("endless"),
                reading({{Kind::arrival, 0, 0, 0},
                         {Kind::waiting_worker, 0, 0, 0},
                         {Kind::painting, 0, 0, 1},
                         {Kind::waiting_dryer, 0, 1, 1},
                         {Kind::drying, 0, 1, 3},
                         {Kind::done, 0, 3, 3},
                         {Kind::arrival, 0, 3, 3, 1, -1, 1},
                         {Kind::waiting_worker, 0, 3, 3, 1, -1, 1},
                         {Kind::painting, 0, 3, 4, 1, -1, 1},
                         {Kind::waiting_dryer, 0, 4, 4, 1, -1, 1},
                         {Kind::drying, 0, 4, 6, 1, -1, 1},
                         {Kind::done, 0, 6, 6, 1, -1, 1},
                         {Kind::arrival, 1, 0, 0},
                         {Kind::waiting_worker, 1, 0, 10, 1, -1, 0, 1, true}}),
                10);
    EXPECT_EQ(f.least_finished, 0);
    EXPECT_EQ(f.most_finished, 2);
    EXPECT_EQ(f.longest_wait, 10);
    // A wait that the stop cut is no layer's wait.
    EXPECT_EQ(f.worker_waits, (std::vector<double>{0, 0}));
    // Part 1 did all the waiting: 1/n.
    EXPECT_DOUBLE_EQ(f.jain, 0.5);
}

// A place given while another part that began to wait in an earlier second
// still waits is out of order; in the same second, or once the other part
// has its place, it is not.
struct OrderCase {
    const char *name;
    double other_since; // when the other part began to wait for the dryer
    double other_until; // and got its place
    long out_of_order;
};

void PrintTo(const OrderCase &c, std::ostream *os) {
    *os << c.name;
}

const OrderCase order_cases[] = {
    {"EarlierSecondStillWaiting", 1.0, 5, 1}, {"SameSecond", 2.0, 5, 0},
    {"SameSecondEarlierInIt", 2.1, 5, 0},     {"LaterSecond", 3.0, 5, 0},
    {"PlacedAtTheSameMoment", 1.0, 3, 0},     {"PlacedBefore", 1.0, 2.5, 0},
};

class FiguresOrder : public testing::TestWithParam<OrderCase> {};

// Part 0 waits for the fair shop's dryer from 2.5 and gets it at 3.
TEST_P(FiguresOrder, CountsPlacesGivenOutOfOrder) {
    const OrderCase &c = GetParam();
    RunFigures f =
        measure(shop("fair"),
                reading({{Kind::waiting_dryer, 0, 2.5, 3},
                         {Kind::drying, 0, 3, 5},
                         {Kind::waiting_dryer, 1, c.other_since, c.other_until},
                         {Kind::drying, 1, c.other_until, c.other_until + 2}}),
                8);
    EXPECT_EQ(f.grants, 2);
    EXPECT_EQ(f.out_of_order, c.out_of_order);
}

INSTANTIATE_TEST_SUITE_P(Cases, FiguresOrder, testing::ValuesIn(order_cases),
                         [](const auto &info) { return info.param.name; });

// A station is its own: parts waiting for the other worker do not count.
TEST(Figures, OrderIsKeptPerStation) {
    RunFigures f = measure(shop("parity"),
                           reading({{Kind::waiting_worker, 0, 2, 3, 1, 1},
                                    {Kind::painting, 0, 3, 4, 1, 1},
                                    {Kind::waiting_worker, 1, 1, 5, 1, 2},
                                    {Kind::painting, 1, 5, 6, 1, 2}}),
                           6);
    EXPECT_EQ(f.out_of_order, 0);
    f = measure(shop("parity"),
                reading({{Kind::waiting_worker, 0, 2, 3, 1, 1},
                         {Kind::painting, 0, 3, 4, 1, 1},
                         {Kind::waiting_worker, 2, 1, 5, 1, 1},
                         {Kind::painting, 2, 5, 6, 1, 1}}),
                6);
    EXPECT_EQ(f.out_of_order, 1);
}

struct SpreadCase {
    const char *name;
    std::vector<double> values;
    Spread expected;
};

void PrintTo(const SpreadCase &c, std::ostream *os) {
    *os << c.name;
}

const SpreadCase spread_cases[] = {
    {"None", {}, {0, 0, 0, 0, 0, 0, 0, 0}},
    {"One", {5}, {5, 5, 5, 5, 5, 5, 5, 1}},
    {"EvenCount", {4, 1, 3, 2}, {2.5, 2.5, 4, 4, 1, 1, 3, 4}},
    // The 95th percentile of twenty values is the nineteenth, the first
    // quartile the fifth and the third the fifteenth.
    {"Twenty",
     {20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1},
     {10.5, 10.5, 19, 20, 1, 5, 15, 20}},
    {"OddCount", {0, 0, 9}, {3, 0, 9, 9, 0, 0, 9, 3}},
};

class FiguresSpread : public testing::TestWithParam<SpreadCase> {};

TEST_P(FiguresSpread, IsMeanMedianP95AndMaximum) {
    Spread s = spread(GetParam().values), e = GetParam().expected;
    EXPECT_DOUBLE_EQ(s.mean, e.mean);
    EXPECT_DOUBLE_EQ(s.median, e.median);
    EXPECT_DOUBLE_EQ(s.p95, e.p95);
    EXPECT_DOUBLE_EQ(s.max, e.max);
}

// The chart's box: the least value and the quartiles at their nearest
// ranks, of as many values as there are.
TEST_P(FiguresSpread, IsTheLeastValueAndTheQuartiles) {
    Spread got = spread(GetParam().values), want = GetParam().expected;
    // Values that are there, so equal to the bit.
    EXPECT_EQ(std::make_tuple(got.min, got.q1, got.q3, got.count),
              std::make_tuple(want.min, want.q1, want.q3, want.count));
}

INSTANTIATE_TEST_SUITE_P(Cases, FiguresSpread, testing::ValuesIn(spread_cases),
                         [](const auto &info) { return info.param.name; });

TEST(Figures, OfManyRunsTogether) {
    RunFigures a = measure(shop("parity"), reading(parity_run), 6);
    RunFigures b = a;
    b.length = 30;
    b.broken = true;
    b.worker_busy = 0.25;
    b.least_finished = 0;
    b.most_finished = 4;
    b.longest_wait = 7;
    ShopFigures s = summarise({a, b});
    EXPECT_EQ(s.runs, 2);
    EXPECT_EQ(s.broken, 1);
    EXPECT_DOUBLE_EQ(s.length.mean, 18);
    EXPECT_DOUBLE_EQ(s.worker_busy, (7.0 / 12 + 0.25) / 2);
    // Six layers in 36 seconds.
    EXPECT_DOUBLE_EQ(s.layers_per_hour, 6 / (36.0 / 3600));
    EXPECT_EQ(s.worker_waits.size(), 6u);
    EXPECT_DOUBLE_EQ(s.worker_wait.mean, 1.0 / 3);
    EXPECT_EQ(s.grants, 12);
    EXPECT_EQ(s.least_finished, 0);
    EXPECT_EQ(s.most_finished, 4);
    EXPECT_EQ(s.longest_wait, 7);
}

} // namespace
} // namespace paintshop::lab
