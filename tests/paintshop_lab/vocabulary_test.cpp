// The vocabulary of a run that narrative/ gives every tool: which events
// are instants, which station an event holds or uses, by the index of its
// lane, and how many parts a run has.
#include "narrative/narrative.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace paintshop {
namespace {

struct Use {
    const char *name;
    const char *shop;
    Kind kind;
    int worker;
    std::optional<std::size_t> held;
    std::optional<std::size_t> used;
};

void PrintTo(const Use &u, std::ostream *os) {
    *os << u.name;
}

constexpr std::nullopt_t NONE = std::nullopt;

// The parity and random shops number their workers, from 1 and from 0, and
// have a lane for each, the dryer's after them; the fair and endless shops
// have one lane for both workers and the dryer's second.
const Use uses[] = {
    {"ParityPaintingHoldsItsWorker", "parity", Kind::painting, 1, 0, 0},
    {"ParitySecondWorker", "parity", Kind::painting, 2, 1, 1},
    {"ParityWaitForTheDryerKeepsTheWorker", "parity", Kind::waiting_dryer, 2, 1,
     2},
    {"ParityDryingHoldsTheDryer", "parity", Kind::drying, -1, 2, 2},
    {"ParityWaitForAWorkerHoldsNothing", "parity", Kind::waiting_worker, 1,
     NONE, 0},
    {"ParityNoSuchWorker", "parity", Kind::painting, 3, NONE, NONE},
    {"ParityNoWorkerZero", "parity", Kind::waiting_worker, 0, NONE, NONE},
    {"RandomWorkerZero", "random", Kind::painting, 0, 0, 0},
    {"RandomWaitForTheDryerLetsTheWorkerGo", "random", Kind::waiting_dryer, 1,
     NONE, 2},
    {"FairPaintingHoldsTheWorkers", "fair", Kind::painting, -1, 0, 0},
    {"FairDryingHoldsTheDryer", "fair", Kind::drying, -1, 1, 1},
    {"FairWaitForTheDryer", "fair", Kind::waiting_dryer, -1, NONE, 1},
    {"EndlessWaitForAWorker", "endless", Kind::waiting_worker, -1, NONE, 0},
    {"ArrivalUsesNoStation", "endless", Kind::arrival, -1, NONE, NONE},
    {"DoneUsesNoStation", "parity", Kind::done, 1, NONE, NONE},
};

class NarrativeStation : public testing::TestWithParam<Use> {};

TEST_P(NarrativeStation, IsTheLaneThatTheEventHoldsAndUses) {
    const Use &u = GetParam();
    const Shop &shop = *find_shop(u.shop);
    Event e{u.kind, 0};
    e.worker = u.worker;
    EXPECT_EQ(held_station(shop, e), u.held);
    EXPECT_EQ(used_station(shop, e), u.used);
    // Each is a lane that lanes() draws.
    std::size_t count = lanes(shop, {}).size();
    for (std::optional<std::size_t> lane : {u.held, u.used}) {
        if (lane) {
            EXPECT_LT(*lane, count);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Uses, NarrativeStation, testing::ValuesIn(uses),
                         [](const auto &info) { return info.param.name; });

TEST(NarrativeKind, AnArrivalAndADoneAreInstants) {
    for (Kind k : {Kind::arrival, Kind::done})
        EXPECT_TRUE(is_instant(k)) << name(k);
    for (Kind k : {Kind::waiting_worker, Kind::painting, Kind::waiting_dryer,
                   Kind::drying})
        EXPECT_FALSE(is_instant(k)) << name(k);
}

TEST(NarrativeParts, AreTheShopsOrAsManyAsTheEventsName) {
    const Shop *fair = find_shop("fair");
    EXPECT_EQ(parts_of(fair, {}), fair->parts);
    EXPECT_EQ(parts_of(fair, {Event{Kind::arrival, 2}}), fair->parts);
    EXPECT_EQ(parts_of(fair, {Event{Kind::arrival, 9}}), 10);
    EXPECT_EQ(parts_of(nullptr, {Event{Kind::done, 2}}), 3);
    EXPECT_EQ(parts_of(nullptr, {}), 0);
}

} // namespace
} // namespace paintshop
