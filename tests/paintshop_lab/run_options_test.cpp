// The options that run takes as paintshop_sim takes them, --strategy,
// --spurious and --rand, and --as, which judges a program of any name by a
// shop's rules: what each takes and refuses, that a run with them is the
// run that paintshop_sim makes with them, and that the command that makes
// a failed run again gives every one of them back, to the same narrative.

#include "driver.hpp"
#include "lab.hpp"

#include "cmdutil/command_line.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace paintshop::lab {
namespace {

using sim::Outcome;

const std::string START = "--start=@1767225600";
const std::string see = " (see paintshop_lab --help)\n";

// The narrative that run prints of the run that paintshop_sim makes of the
// program with these options: every line of output with its time.
std::string narrative_of(std::vector<std::string> options,
                         const std::string &program) {
    options.push_back(START);
    Outcome shop = sim::simulate(options, program);
    std::string lines;
    for (const sim::Entry &e : shop.entries("out")) {
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%4.9g s  ",
                      std::atof(e.at.c_str()));
        lines += stamp + e.rest + "\n";
    }
    return lines;
}

struct Taken {
    const char *name;
    std::vector<std::string> lab; // run's options
    std::vector<std::string> sim; // paintshop_sim's that make the same run
    bool same_as_default;         // the run is the one without options
};

void PrintTo(const Taken &t, std::ostream *os) {
    *os << t.name;
}

const Taken taken[] = {
    {"RandomStrategy", {"--strategy=random"}, {"--strategy=random"}, true},
    {"PctOfDepthTwo", {"--strategy=pct:2"}, {"--strategy=pct:2"}, false},
    {"PctOverStepsByLetter",
     {"-S", "pct:3:40"},
     {"--strategy=pct:3:40"},
     false},
    {"PctWithSeed",
     {"--strategy=pct:2", "--seed=4"},
     {"--strategy=pct:2", "--seed=4"},
     false},
    {"Spurious", {"--spurious"}, {"--spurious"}, false},
    {"SpuriousByLetter", {"-w", "-s", "2"}, {"--spurious", "--seed=2"}, false},
    {"ScriptedDraws", {"--rand=1,2;3"}, {"--rand=1,2;3"}, false},
    {"ScriptedDrawsAtTheirEnds",
     {"--rand=0;2147483647"},
     {"--rand=0;2147483647"},
     false},
};

class RunOptionTaken : public testing::TestWithParam<Taken> {};

// The random shop draws its parts' times and its workers, so every option
// gives another run, which must be paintshop_sim's with the same options.
TEST_P(RunOptionTaken, MakesTheRunPaintshopSimMakes) {
    const Taken &t = GetParam();
    std::vector<std::string> args = {"run", "random"};
    args.insert(args.end(), t.lab.begin(), t.lab.end());
    Outcome run = lab(args);
    ASSERT_TRUE(sim::exited_with(run, 0)) << run.err;
    EXPECT_EQ(run.err, "paintshop_lab: paintshop_random: every rule holds\n");
    std::string expected = narrative_of(t.sim, RANDOM);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(run.out == narrative_of({}, RANDOM), t.same_as_default);
}

INSTANTIATE_TEST_SUITE_P(Values, RunOptionTaken, testing::ValuesIn(taken),
                         [](const auto &info) { return info.param.name; });

struct Refused {
    const char *name;
    std::vector<std::string> args; // after run
    int status;
    std::string message; // the whole of standard error
};

void PrintTo(const Refused &r, std::ostream *os) {
    *os << r.name;
}

const std::string NOT_A_SCRIPT = "not values separated by , and ;";
const std::string REAL_TAKES_NO =
    "paintshop_lab: --real: the real clock takes no --seed, --start, "
    "--replay, --limit, --strategy, --spurious or --rand" +
    see;

const Refused refused[] = {
    {"StrategyUnknown",
     {"parity", "--strategy=fifo"},
     2,
     "paintshop_lab: --strategy fifo: not random, pct:D or pct:D:K" + see},
    {"PctOfDepthZero",
     {"parity", "--strategy=pct:0"},
     2,
     "paintshop_lab: --strategy depth 0: not a whole number from 1 to 64" +
         see},
    {"PctTooDeep",
     {"parity", "-S", "pct:65"},
     2,
     "paintshop_lab: --strategy depth 65: not a whole number from 1 to 64" +
         see},
    {"PctOfNoSteps",
     {"parity", "--strategy=pct:2:0"},
     2,
     "paintshop_lab: --strategy steps 0: not a whole number from 1 to "
     "9223372036854775807" +
         see},
    {"PctWithoutDepth",
     {"parity", "--strategy=pct:"},
     2,
     "paintshop_lab: --strategy depth : not a whole number from 1 to 64" + see},
    {"StrategyMissingValue",
     {"parity", "-S"},
     2,
     "paintshop_lab: -S: needs a value" + see},
    {"SpuriousGivenAValue",
     {"parity", "--spurious=yes"},
     2,
     "paintshop_lab: --spurious: takes no value" + see},
    {"RandEmpty",
     {"parity", "--rand="},
     2,
     "paintshop_lab: --rand : " + NOT_A_SCRIPT + see},
    {"RandEmptyValue",
     {"parity", "--rand=1,,2"},
     2,
     "paintshop_lab: --rand 1,,2: " + NOT_A_SCRIPT + see},
    {"RandEndsInAComma",
     {"parity", "--rand=1,2,"},
     2,
     "paintshop_lab: --rand 1,2,: " + NOT_A_SCRIPT + see},
    {"RandEndsInASemicolon",
     {"parity", "--rand=1;"},
     2,
     "paintshop_lab: --rand 1;: " + NOT_A_SCRIPT + see},
    {"RandWithABlank",
     {"parity", "--rand=1, 2"},
     2,
     "paintshop_lab: --rand 1, 2: " + NOT_A_SCRIPT + see},
    {"RandNegative",
     {"parity", "--rand=-1"},
     2,
     "paintshop_lab: --rand -1: " + NOT_A_SCRIPT + see},
    {"RandAboveRandMax",
     {"parity", "--rand=2147483648"},
     2,
     "paintshop_lab: --rand 2147483648: not a value from 0 to 2147483647" +
         see},
    {"AsUnknown",
     {"/bin/true", "--as=kitchen"},
     2,
     "paintshop_lab: --as kitchen: not parity, random, fair or endless" + see},
    {"AsByProgramName",
     {"/bin/true", "--as=paintshop_fair"},
     2,
     "paintshop_lab: --as paintshop_fair: not parity, random, fair or "
     "endless" +
         see},
    {"AsOfAShopByItsName",
     {"parity", "--as=fair"},
     2,
     "paintshop_lab: --as fair: parity is a shop by its name; --as names the "
     "shop of a program given by its path" +
         see},
    {"AsOfAMissingProgram",
     {"/nonexistent/shop", "--as=parity"},
     3,
     "paintshop_lab: cannot run /nonexistent/shop: No such file or "
     "directory\n"},
    {"AsOfAFolder",
     {"/", "--as=parity"},
     3,
     "paintshop_lab: cannot run /: Is a directory\n"},
    {"NameThatSaysNothingWithoutAs",
     {"/bin/true"},
     2,
     "paintshop_lab: /bin/true: not a shop's program (its name must be "
     "paintshop_parity, paintshop_random, paintshop_fair or "
     "paintshop_endless, or --as name its shop)" +
         see},
    {"ForWithAsOfAShopThatEnds",
     {"/bin/true", "--as=fair", "--for=5"},
     2,
     "paintshop_lab: --for: only the endless shop runs for a given time; "
     "paintshop_fair ends by itself" +
         see},
    {"ReplayWithStrategy",
     {"parity", "--replay=ab", "--strategy=pct:2"},
     2,
     "paintshop_lab: --replay: a replay takes no --seed or --strategy" + see},
    {"RealWithStrategy",
     {"parity", "--real", "--strategy=pct:2"},
     2,
     REAL_TAKES_NO},
    {"RealWithSpurious", {"parity", "--real", "-w"}, 2, REAL_TAKES_NO},
    {"RealWithRand", {"parity", "--real", "--rand=3"}, 2, REAL_TAKES_NO},
    {"BuildIdWithoutAReplay",
     {"parity", "--build-id=feed"},
     2,
     "paintshop_lab: --build-id: only a replay is held to a build-id" + see},
    {"BuildIdOfOddDigits",
     {"parity", "--replay=ab", "--build-id=abc"},
     2,
     "paintshop_lab: --build-id abc: not a build-id: 2 to 128 hexadecimal "
     "digits, two a byte" +
         see},
};

class RunOptionRefused : public testing::TestWithParam<Refused> {};

TEST_P(RunOptionRefused, EndsWithOneLineAndItsStatus) {
    const Refused &r = GetParam();
    std::vector<std::string> args = {"run"};
    args.insert(args.end(), r.args.begin(), r.args.end());
    Outcome run = lab(args);
    EXPECT_TRUE(sim::exited_with(run, r.status)) << run.err;
    EXPECT_EQ(run.err, r.message);
    EXPECT_EQ(run.out, "");
}

INSTANTIATE_TEST_SUITE_P(Values, RunOptionRefused, testing::ValuesIn(refused),
                         [](const auto &info) { return info.param.name; });

// More groups or values than the runtime holds.
std::string repeated(const char *separator, int times) {
    std::string s = "1";
    for (int k = 0; k < times; k++)
        s += separator + std::string("1");
    return s;
}

struct Alike {
    const char *name;
    std::string option;
};

void PrintTo(const Alike &a, std::ostream *os) {
    *os << a.name;
}

const Alike alike[] = {
    {"StrategyUnknown", "--strategy=fifo"},
    {"StrategyInCapitals", "--strategy=PCT:2"},
    {"PctOfDepthZero", "--strategy=pct:0"},
    {"PctOfNoSteps", "--strategy=pct:2:0"},
    {"PctOfStepsNotANumber", "--strategy=pct:2:x"},
    {"PctWithTwoColonsMore", "--strategy=pct:2:3:4"},
    {"RandEmpty", "--rand="},
    {"RandEmptyValue", "--rand=1,,2"},
    {"RandBeginsWithASemicolon", "--rand=;1"},
    {"RandWithAPlusSign", "--rand=+1"},
    {"RandAboveRandMax", "--rand=2147483648"},
    {"RandOfSixtyFiveGroups", "--rand=" + repeated(";", 64)},
    {"RandOfAGroupOf257Values", "--rand=" + repeated(",", 256)},
    {"BuildIdNotHexadecimal", "--build-id=xy"},
    {"BuildIdEmpty", "--build-id="},
};

// A strategy or a script that neither command takes is refused by both in
// the same words, each after its own name: one check serves both, and the
// runtime's own reader checks the script, before the program runs.
class RunOptionRefusedAlike : public testing::TestWithParam<Alike> {};

TEST_P(RunOptionRefusedAlike, ByPaintshopSimToo) {
    const std::string &option = GetParam().option;
    Outcome by_lab = lab({"run", "parity", option});
    Outcome by_sim = sim::execute({SIM_COMMAND, option, "--", PARITY});
    ASSERT_TRUE(sim::exited_with(by_lab, 2));
    ASSERT_TRUE(sim::exited_with(by_sim, 2));
    const std::string sim_name = "paintshop_sim: ";
    ASSERT_EQ(by_sim.err.rfind(sim_name, 0), 0u) << by_sim.err;
    std::string said = by_sim.err.substr(sim_name.size());
    said.pop_back();
    EXPECT_EQ(by_lab.err, "paintshop_lab: " + said + see);
    EXPECT_EQ(by_sim.out, "");
}

INSTANTIATE_TEST_SUITE_P(Values, RunOptionRefusedAlike,
                         testing::ValuesIn(alike),
                         [](const auto &info) { return info.param.name; });

// Runs a line that begins with paintshop_lab as a shell reads it, with the
// lab's own path in its place.
Outcome run_again(const std::string &line) {
    const std::string name = "paintshop_lab ";
    EXPECT_EQ(line.rfind(name, 0), 0u) << line;
    return sim::execute(
        {"/bin/sh", "-c",
         "exec " + cmdutil::quoted(LAB) + " " + line.substr(name.size())});
}

// The command that the last line of a failed run's standard error gives.
std::string again_line(const Outcome &run) {
    const std::string prefix = "paintshop_lab: the same run again: ";
    std::string line = run.err_lines().empty() ? "" : run.err_lines().back();
    EXPECT_EQ(line.rfind(prefix, 0), 0u) << run.err;
    return line.substr(std::min(prefix.size(), line.size()));
}

// Whether the words are in the line, each as a word of its own.
bool has_word(const std::string &line, const std::string &word) {
    return (" " + line + " ").find(" " + word + " ") != std::string::npos;
}

// A failed run with spurious wake-ups is made again with them: its
// schedule has the choices of the wake-ups, which a replay without them
// could not make.
TEST(RunAgain, ReplaysASpuriousScheduleToTheSameNarrative) {
    Outcome run = lab({"run", FAULTY_PARITY, "--spurious", "--seed=3"});
    ASSERT_TRUE(sim::exited_with(run, 1));
    std::string line = again_line(run);
    EXPECT_TRUE(has_word(line, "--spurious")) << line;
    EXPECT_NE(line.find(" --replay="), std::string::npos) << line;
    Outcome again = run_again(line);
    ASSERT_TRUE(sim::exited_with(again, 1)) << again.err;
    EXPECT_EQ(again.out, run.out);
    EXPECT_EQ(again.err, run.err);

    // Without them, the schedule does not fit the run.
    std::string bare = line;
    bare.erase(bare.find(" --spurious"), 11);
    Outcome unfit = run_again(bare);
    ASSERT_TRUE(sim::exited_with(unfit, 1));
    EXPECT_NE(unfit.err_lines().at(0).find("paintshop_sim: replay: "),
              std::string::npos)
        << unfit.err;
}

// A run that is cut at its real-time limit has no schedule: its seed, its
// strategy and the rest make it again.
TEST(RunAgain, GivesBackTheStrategyOfARunByItsSeed) {
    Outcome run = lab({"run", BLOCKS, "--strategy=pct:2:9", "-w", "--rand=4;5",
                       "--seed=7", "--limit=0.5"});
    ASSERT_TRUE(sim::exited_with(run, 1));
    EXPECT_EQ(again_line(run),
              "paintshop_lab run " + std::string(BLOCKS) + " " + START +
                  " --seed=7 --strategy=pct:2:9 --spurious " +
                  cmdutil::quoted("--rand=4;5") + " --limit=0.5");
}

// The command that makes a failed run again holds its schedule to the
// build of the program that made it: on another build in its place it is
// refused by name, not run to another story.
TEST(RunAgain, IsRefusedOnAnotherBuildOfTheProgram) {
    Folder dir;
    const std::string program = dir / "paintshop_parity";
    std::filesystem::copy_file(FAULTY_PARITY, program);
    Outcome run = lab({"run", program});
    ASSERT_TRUE(sim::exited_with(run, 1));
    std::string line = again_line(run);
    const std::string option = " --build-id=";
    size_t at = line.find(option);
    ASSERT_NE(at, std::string::npos) << line;
    std::string id = line.substr(at + option.size());
    id = id.substr(0, id.find(' '));
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos)
        << id;

    // The same build replays.
    Outcome same = run_again(line);
    ASSERT_TRUE(sim::exited_with(same, 1));
    EXPECT_EQ(same.out, run.out);

    // The shop without its fault, built from a source one line apart.
    std::filesystem::remove(program);
    std::filesystem::copy_file(PARITY, program);
    Outcome other = run_again(line);
    ASSERT_TRUE(sim::exited_with(other, 1));
    EXPECT_EQ(other.out, "");
    // The verdict, and paintshop_sim's line whole.
    std::vector<std::string> err = other.err_lines();
    ASSERT_EQ(err.size(), 2u) << other.err;
    const std::string refused =
        "paintshop_sim: replay refused: " + program + " has build-id ";
    EXPECT_EQ(err[0].rfind("paintshop_lab: paintshop_parity: " + refused, 0),
              0u)
        << err[0];
    EXPECT_EQ(err[1].rfind(refused, 0), 0u) << err[1];
    EXPECT_NE(err[1].find(", not " + id + " as --build-id asks"),
              std::string::npos)
        << err[1];
}

// A learner's shop in a file whose name says nothing of it is judged by
// the shop that --as names, as it is under its shop's name, and the
// command that makes its failed run again names the shop the same way.
TEST(RunAs, JudgesAProgramOfAnyNameByTheShopItNames) {
    Folder dir;
    const std::string program = dir / "my shop";
    std::filesystem::copy_file(PARITY_SEMAPHORE_TOO_MANY, program);
    Outcome named = lab({"run", PARITY_SEMAPHORE_TOO_MANY, "--rand=1;2;3"});
    Outcome as = lab({"run", program, "--as=parity", "--rand=1;2;3"});
    ASSERT_TRUE(sim::exited_with(named, 1));
    ASSERT_TRUE(sim::exited_with(as, 1)) << as.err;
    EXPECT_EQ(as.out, named.out);
    EXPECT_EQ(as.err_lines().at(0), named.err_lines().at(0));
    EXPECT_NE(as.err_lines().at(0).find("more than two parts are in the dryer"),
              std::string::npos)
        << as.err;

    std::string line = again_line(as);
    EXPECT_EQ(line.rfind("paintshop_lab run " + cmdutil::quoted(program) +
                             " --as=parity " + START + " --replay=",
                         0),
              0u)
        << line;
    EXPECT_TRUE(has_word(line, cmdutil::quoted("--rand=1;2;3"))) << line;
    Outcome again = run_again(line);
    ASSERT_TRUE(sim::exited_with(again, 1)) << again.err;
    EXPECT_EQ(again.out, as.out);
    EXPECT_EQ(again.err, as.err);

    // By the rules of another shop, the same narrative is no fair shop's.
    Outcome other = lab({"run", program, "--as=fair"});
    ASSERT_TRUE(sim::exited_with(other, 1));
    EXPECT_NE(other.err_lines().at(0), named.err_lines().at(0));
}

// A shop's own program under its own name, named by --as all the same:
// the command that makes it again keeps --as, as the user gave it.
TEST(RunAs, IsGivenBackWhenTheUserGaveIt) {
    Outcome run = lab({"run", FAULTY_PARITY, "--as=parity"});
    ASSERT_TRUE(sim::exited_with(run, 1));
    std::string line = again_line(run);
    EXPECT_EQ(line.rfind("paintshop_lab run " + std::string(FAULTY_PARITY) +
                             " --as=parity ",
                         0),
              0u)
        << line;
    Outcome plain = lab({"run", FAULTY_PARITY});
    EXPECT_FALSE(has_word(again_line(plain), "--as=parity"));
}

} // namespace
} // namespace paintshop::lab
