// What a fault says: the rule, and what the lines showed against what it
// wants, with the lines that the message cites as the fault's evidence.
// Each case is a short narrative written by hand for one shop, read as its
// judgement says; no shop is run.

#include "narrative/narrative.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace paintshop {
namespace {

// One hand-written narrative and what its shop's reader must say of it. The test copies lines and
// judgement into a Narrative, reads it once, and compares fault and evidence with the reading.
struct Message {
    const char *name;
    const char *shop; // by its name in shops()
    // Set to exact in the two cases whose fault is one of timing, such as a part that arrives at 3
    // s and reaches its worker at 4 s. The other cases break a rule of order, count or content and
    // use order_and_safety.
    Judgement judgement;
    // Each entry is a line's text and its moment in seconds.
    std::vector<Line> lines;
    // Compared to the letter, from the line number to the quoted line, which appears in its
    // escaped form: a leading tab in the narrative is a backslash and a t here.
    std::string fault; // the whole fault, as the reading words it
    std::vector<std::size_t> evidence;
};

// GoogleTest prints a parameter through this operator, so a failing case shows its name instead of
// the raw bytes of the struct.
std::ostream &operator<<(std::ostream &out, const Message &m) {
    return out << m.name;
}

class FaultMessage : public testing::TestWithParam<Message> {};

// The judgement is set before the read, since the reader takes it from the narrative. Both
// comparisons are EXPECT, so a wrong fault does not hide wrong evidence.
TEST_P(FaultMessage, SaysWhatWasSeenAgainstWhatIsWanted) {
    const Message &m = GetParam();
    const Shop *shop = find_shop(m.shop);
    // ASSERT ends the case here on a misspelt shop name, before the null pointer is used below.
    ASSERT_NE(shop, nullptr) << m.shop;
    Narrative run;
    run.lines = m.lines;
    run.judgement = m.judgement;
    Reading r = shop->read(run);
    EXPECT_EQ(r.fault, m.fault);
    EXPECT_EQ(r.evidence, m.evidence);
}

const char *const BANNER = "SVAKI DEO STIZE U T VREMENSKOM TRENUTKU";
// Starts with a space because fair_painting puts it straight after the part's number and colon.
const char *const FAIR_ARRIVAL = " Stigao u farbaru za 1 farbanja od 3s.";

// Part p of the fair shop arrives, waits for a worker and is painted, at 0 s.
std::vector<Line> fair_painting(std::vector<long> parts) {
    std::vector<Line> lines;
    for (long p : parts) {
        std::string who = std::to_string(p) + ":";
        lines.push_back({who + FAIR_ARRIVAL, 0});
        lines.push_back({who + " Ceka farbanje", 0});
        lines.push_back({who + " Stigao na farbanje...", 0});
    }
    return lines;
}

INSTANTIATE_TEST_SUITE_P(
    Shops, FaultMessage,
    testing::Values(
        Message{
            "EndlessCountFromTheStart",
            "endless",
            Judgement::order_and_safety,
            {{"Deo 0 pristigao u farbaru. Treba da se predje 1 slojeva.", 0},
             {"-> BROJ ZAUZETIH RADNIKA: 2", 0}},
            "line 2: the worker count moves by 1, from 0 to 2: the line "
            "shows 2 after 0 at the start, wanted 1: \"-> BROJ ZAUZETIH "
            "RADNIKA: 2\"",
            {}},
        Message{
            "EndlessCountAfterAShownOne",
            "endless",
            Judgement::order_and_safety,
            {{"Deo 0 pristigao u farbaru. Treba da se predje 1 slojeva.", 0},
             {"-> BROJ ZAUZETIH RADNIKA: 1", 0},
             {"-> BROJ ZAUZETIH RADNIKA: 3", 0}},
            "line 3: the worker count moves by 1, from 0 to 2: the line "
            "shows 3 after 1 at line 2, wanted 0 or 2: \"-> BROJ "
            "ZAUZETIH RADNIKA: 3\"",
            {1}},
        Message{"ParityLateAtItsWorker",
                "parity",
                Judgement::exact,
                {{BANNER, 0},
                 {"", 0},
                 {"DEO 0 SLOJEVA 1 STIGAO ZA 3 sekundi", 3},
                 {"\t--- RADNIK 1, STIZE DEO 0, SLOJ 1", 4}},
                "line 4: a part goes to its worker as soon as it has arrived "
                "or left the dryer: part 0 arrived at 3 s (line 3) and "
                "reached its worker at 4 s: \"\\t--- RADNIK 1, STIZE DEO 0, "
                "SLOJ 1\"",
                {2}},
        Message{"ParityWrongWorker",
                "parity",
                Judgement::order_and_safety,
                {{BANNER, 0},
                 {"", 0},
                 {"DEO 1 SLOJEVA 1 STIGAO ZA 3 sekundi", 3},
                 {"\t--- RADNIK 1, STIZE DEO 1, SLOJ 1", 3}},
                "line 4: even parts go to worker 1, odd ones to 2: part 1 "
                "went to worker 1, wanted 2: \"\\t--- RADNIK 1, STIZE DEO 1, "
                "SLOJ 1\"",
                {}},
        Message{
            "RandomWorkerFreeWhenTheClockMoves",
            "random",
            Judgement::exact,
            {{"Deo 0 je dosao  u farbaru kod 0 radnika u trenutku 2 ima "
              "povrsinu 1 i na njega je potrebno naneti 1 slojeva",
              2},
             {"Radnik 0 pocinje nanosenje slojeva na deo 0 i trajace 1 s", 3}},
            "line 1: part 0 still waits for worker 0, who is free, when "
            "the clock moves on: it arrived at 2 s (line 1), the worker "
            "has been free since the start, and this is the last line of "
            "2 s: \"Deo 0 je dosao  u farbaru kod 0 radnika u trenutku 2 "
            "ima povrsinu 1 i na njega je potrebno naneti 1 slojeva\"",
            {0}},
        Message{
            "RandomPaintingTime",
            "random",
            Judgement::order_and_safety,
            {{"Deo 0 je dosao  u farbaru kod 1 radnika u trenutku 2 ima "
              "povrsinu 2 i na njega je potrebno naneti 3 slojeva",
              2},
             {"Radnik 1 pocinje nanosenje slojeva na deo 0 i trajace 5 s", 2}},
            "line 2: the painting time must be area times layers: the "
            "line gives 5 s, wanted 2 x 3 = 6 s, as line 1 gives: "
            "\"Radnik 1 pocinje nanosenje slojeva na deo 0 i trajace 5 "
            "s\"",
            {0}},
        Message{"FairThreePainted",
                "fair",
                Judgement::order_and_safety,
                fair_painting({0, 1, 2}),
                "line 9: more than two parts are being painted: parts 0 and 1 "
                "(lines 3 and 6) were being painted already: \"2: Stigao na "
                "farbanje...\"",
                {2, 5}},
        Message{"FairWaitBeforeArriving",
                "fair",
                Judgement::order_and_safety,
                {{"0: Ceka farbanje", 0}},
                "line 1: a part waits for a worker when it has a layer to do: "
                "part 0 had not arrived: \"0: Ceka farbanje\"",
                {}},
        Message{"FairPaintedTwice",
                "fair",
                Judgement::order_and_safety,
                {{"0: Stigao u farbaru za 1 farbanja od 3s.", 0},
                 {"0: Ceka farbanje", 0},
                 {"0: Stigao na farbanje...", 0},
                 {"0: Stigao na farbanje...", 0}},
                "line 4: a part is painted after it waited for a worker: part "
                "0 was being painted (since line 3): \"0: Stigao na "
                "farbanje...\"",
                {2}},
        Message{"FairPartOutOfRange",
                "fair",
                Judgement::order_and_safety,
                {{"9: Ceka farbanje", 0}},
                "line 1: not a line of this program: it names a part other "
                "than 0 to 5: \"9: Ceka farbanje\"",
                {}},
        Message{"FairNoText",
                "fair",
                Judgement::order_and_safety,
                {{"0: Ceka", 0}},
                "line 1: not a line of this program: it is none of its 8 "
                "texts: \"0: Ceka\"",
                {}}),
    [](const testing::TestParamInfo<Message> &info) {
        // The name becomes part of the test's own name, so GoogleTest needs it unique in this list
        // and made of letters, digits and underscores.
        return std::string(info.param.name);
    });

} // namespace
} // namespace paintshop
