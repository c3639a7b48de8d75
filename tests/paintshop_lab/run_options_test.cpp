// The options that run takes as paintshop_sim takes them, --strategy,
// --spurious and --rand, and --as, which judges a program of any name by a
// shop's rules: that a run with them is the run that paintshop_sim makes
// with them, and that the command that makes a failed run again gives
// every one of them back, with the program's build-id, to the same
// narrative. What they refuse, command_test.cpp's tables hold.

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

// The narrative that run prints of the run that paintshop_sim makes of the
// program with these options: every line of output with its time.
std::string simulated(std::vector<std::string> options,
                      const std::string &program) {
    options.push_back(START);
    return lab::narrative_of(sim::simulate(options, program));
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
    std::string expected = simulated(t.sim, RANDOM);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(run.out == simulated({}, RANDOM), t.same_as_default);
}

INSTANTIATE_TEST_SUITE_P(Values, RunOptionTaken, testing::ValuesIn(taken),
                         [](const auto &info) { return info.param.name; });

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
