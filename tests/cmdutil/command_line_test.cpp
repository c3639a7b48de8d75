// paintshop_sim's command line as the lab and the tests' runner build it,
// from the settings of a run to its words, and joined into a line that a
// shell can run again.
#include "cmdutil/command_line.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace paintshop::cmdutil {
namespace {

// One run's settings with both forms expected of them: words as separate arguments, unquoted, and
// line as the same words joined for a shell.
struct LineCase {
    const char *name;
    SimCommand command;
    std::vector<std::string> words;
    std::string line;
};

// GoogleTest finds this by argument-dependent lookup, so a failing case is shown by its name and
// not as a dump of its bytes.
void PrintTo(const LineCase &c, std::ostream *os) {
    *os << c.name;
}

SimCommand base() {
    SimCommand c;
    c.sim = "paintshop_sim";
    c.start = 1767225600;
    c.program = "/bin/shop";
    return c;
}

// Each call changes a fresh base(), so no row of the table sees what another row set.
template <typename Change>
SimCommand with(Change change) {
    SimCommand c = base();
    change(c);
    return c;
}

const LineCase lines[] = {
    {"StartAndProgramAlone",
     base(),
     {"paintshop_sim", "--start=@1767225600", "--", "/bin/shop"},
     "paintshop_sim --start=@1767225600 -- /bin/shop"},
    {"StartBeforeTheEpoch",
     with([](SimCommand &c) { c.start = -5; }),
     {"paintshop_sim", "--start=@-5", "--", "/bin/shop"},
     "paintshop_sim --start=@-5 -- /bin/shop"},
    {"SeedAndStrategy",
     with([](SimCommand &c) {
         c.seed = 7;
         c.strategy = "pct:3";
     }),
     {"paintshop_sim", "--start=@1767225600", "--seed=7", "--strategy=pct:3",
      "--", "/bin/shop"},
     "paintshop_sim --start=@1767225600 --seed=7 --strategy=pct:3 -- "
     "/bin/shop"},
    {"ReplayInsteadOfSeedAndStrategy",
     with([](SimCommand &c) {
         // Seed and strategy are set here only to show that a replay displaces them: neither is
         // among the expected words.
         c.seed = 7;
         c.strategy = "random";
         c.replay = "ab3c";
     }),
     {"paintshop_sim", "--start=@1767225600", "--replay=ab3c", "--",
      "/bin/shop"},
     "paintshop_sim --start=@1767225600 --replay=ab3c -- /bin/shop"},
    {"EmptyReplay",
     with([](SimCommand &c) {
         c.seed = 7;
         // Setting replay is enough to displace the seed: the words expected hold --replay= with
         // nothing after it, and no --seed=7.
         c.replay = "";
     }),
     {"paintshop_sim", "--start=@1767225600", "--replay=", "--", "/bin/shop"},
     "paintshop_sim --start=@1767225600 --replay= -- /bin/shop"},
    {"EveryOption",
     with([](SimCommand &c) {
         // A seed of 0 is still a seed that was given, so --seed=0 must appear.
         c.seed = 0;
         c.record = "/tmp/r";
         c.spurious = true;
         c.stop = "300:INT";
         // The semicolon would end the command in a shell, so the line quotes the whole word,
         // option name included, while words holds it bare.
         c.rand_script = "1,2;3";
         c.fail_start = 2;
     }),
     {"paintshop_sim", "--start=@1767225600", "--seed=0", "--record=/tmp/r",
      "--spurious", "--stop=300:INT", "--rand=1,2;3", "--fail-start=2", "--",
      "/bin/shop"},
     "paintshop_sim --start=@1767225600 --seed=0 --record=/tmp/r --spurious "
     "--stop=300:INT '--rand=1,2;3' --fail-start=2 -- /bin/shop"},
    {"ProgramsArgumentsAfterIt",
     with([](SimCommand &c) {
         c.program = "/bin/my shop";
         // Coming after -- and the program, --seed=1 is the program's own argument.
         c.args = {"--seed=1", "two words", ""};
     }),
     {"paintshop_sim", "--start=@1767225600", "--", "/bin/my shop", "--seed=1",
      "two words", ""},
     "paintshop_sim --start=@1767225600 -- '/bin/my shop' --seed=1 "
     "'two words' ''"},
};

class SimLine : public testing::TestWithParam<LineCase> {};

TEST_P(SimLine, HasTheRunsOptionsThenTheProgram) {
    EXPECT_EQ(words(GetParam().command), GetParam().words);
}

// The line is made from the output of words(), so a wrong word fails this test as well.
TEST_P(SimLine, JoinsTheWordsQuotedForTheShell) {
    EXPECT_EQ(shell_line(words(GetParam().command)), GetParam().line);
}

// The row names become test names, so they must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Runs, SimLine, testing::ValuesIn(lines),
                         [](const auto &info) { return info.param.name; });

} // namespace
} // namespace paintshop::cmdutil
