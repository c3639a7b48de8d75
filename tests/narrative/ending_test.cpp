// How a reading ends a narrative that stops too soon: the first part that
// never reached its last phase, or a last line cut off, is the fault, told
// at the line where the rule breaks. The readings share this ending, so each
// shop's words and line are held here, to the letter.

#include "narrative/narrative.hpp"

#include <gtest/gtest.h>

namespace paintshop {
namespace {

struct Ending {
    const char *name; // the case, as the test's name
    const char *shop; // by its name in shops()
    std::vector<std::string> lines;
    bool last_line_whole;
    const char *fault; // the whole fault, as the reading words it
};

std::ostream &operator<<(std::ostream &out, const Ending &e) {
    return out << e.name;
}

class ReadingEnd : public testing::TestWithParam<Ending> {};

TEST_P(ReadingEnd, NamesTheRuleAtItsLine) {
    const Ending &e = GetParam();
    const Shop *shop = find_shop(e.shop);
    ASSERT_NE(shop, nullptr) << e.shop;
    Narrative run;
    for (const std::string &text : e.lines)
        run.lines.push_back({text, 0});
    run.last_line_whole = e.last_line_whole;
    EXPECT_EQ(shop->read(run).fault, e.fault);
}

INSTANTIATE_TEST_SUITE_P(
    Shops, ReadingEnd,
    testing::Values(
        Ending{"ParityPartNeverFinished",
               "parity",
               {"SVAKI DEO STIZE U T VREMENSKOM TRENUTKU", "",
                "DEO 0 SLOJEVA 1 STIGAO ZA 1 sekundi"},
               true,
               "line 4: part 0 never finished: its last line is line 3: "
               "\"(end of output)\""},
        Ending{"RandomPartNeverDried",
               "random",
               {},
               true,
               "line 1: part 0 never dried: it printed nothing: \"(end of "
               "output)\""},
        Ending{"FairPartNeverLeft",
               "fair",
               {},
               true,
               "line 1: part 0 never left: it printed nothing: \"(end of "
               "output)\""},
        Ending{"EndlessLastLineCut",
               "endless",
               {"Deo 0 pristigao u farbaru. Treba da se predje 2 slojeva."},
               false,
               "line 1: the last line is cut off: the output ends without a "
               "line end: \"Deo 0 pristigao u "
               "farbaru. Treba da se predje 2 slojeva.\""}),
    [](const testing::TestParamInfo<Ending> &info) {
        return std::string(info.param.name);
    });

} // namespace
} // namespace paintshop
