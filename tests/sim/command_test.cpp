// paintshop_sim's own errors, its help and its version.
#include "driver.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace paintshop::sim {
namespace {

// "{not-executable}" stands for a file that the test makes without the
// permission to execute it.
struct Error {
    const char *name;
    std::vector<std::string> args; // after paintshop_sim
    int status;
    // What the message must contain: the option that failed, or the
    // program that could not be run.
    std::string mention;
};

const Error errors[] = {
    {"UnknownLongOption", {"--bogus", "--", FIXTURE_IDENTITY}, 2, "--bogus"},
    {"UnknownShortOption", {"-q", "--", FIXTURE_IDENTITY}, 2, "q"},
    {"SeedNotANumber", {"--seed=abc", "--", FIXTURE_IDENTITY}, 2, "--seed"},
    {"SeedNegative", {"--seed=-1", "--", FIXTURE_IDENTITY}, 2, "--seed"},
    {"SeedBeyondSixtyFourBits",
     {"--seed=18446744073709551616", "--", FIXTURE_IDENTITY},
     2,
     "--seed"},
    {"SeedWithTrailingText",
     {"-s", "12x", "--", FIXTURE_IDENTITY},
     2,
     "--seed"},
    {"FailStartNotANumber",
     {"--fail-start=two", "--", FIXTURE_IDENTITY},
     2,
     "--fail-start"},
    {"StopNotANumber", {"--stop=soon", "--", FIXTURE_IDENTITY}, 2, "--stop"},
    {"WatchdogNotANumber",
     {"--watchdog=long", "--", FIXTURE_IDENTITY},
     2,
     "--watchdog"},
    {"WatchdogNegative",
     {"--watchdog=-1", "--", FIXTURE_IDENTITY},
     2,
     "--watchdog"},
    {"WatchdogWithTenDecimals",
     {"--watchdog=0.0000000001", "--", FIXTURE_IDENTITY},
     2,
     "--watchdog"},
    {"StopWithAnUnknownSignal",
     {"--stop=5:NOSUCHSIG", "--", FIXTURE_IDENTITY},
     2,
     "--stop"},
    {"ReplayCountOfZero",
     {"--replay=b2a0", "--", FIXTURE_IDENTITY},
     2,
     "--replay b2a0: the schedule string has a count of 0 at character 4"},
    {"ReplayNotAChoice",
     {"--replay=ab!", "--", FIXTURE_IDENTITY},
     2,
     "--replay ab!: the schedule string has a character that is not a "
     "choice at character 3"},
    {"ReplayEmptyBrackets",
     {"--replay=a[]", "--", FIXTURE_IDENTITY},
     2,
     "--replay a[]: the schedule string has brackets with no option in them "
     "at character 2"},
    {"UnknownStrategy",
     {"--strategy=fifo", "--", FIXTURE_IDENTITY},
     2,
     "--strategy"},
    {"PctOfDepthZero",
     {"--strategy=pct:0", "--", FIXTURE_IDENTITY},
     2,
     "--strategy"},
    // No steps at all is no estimate; to leave it out is to leave out K.
    {"PctOfNoSteps",
     {"--strategy=pct:2:0", "--", FIXTURE_IDENTITY},
     2,
     "--strategy"},
    {"PctTooDeep",
     {"--strategy=pct:65", "--", FIXTURE_IDENTITY},
     2,
     "--strategy"},
    {"DateInMonthThirteen",
     {"--start=2026-13-01 00:00:00", "--", FIXTURE_IDENTITY},
     2,
     "--start"},
    {"DateOfFebruaryThirtieth",
     {"--start=2026-02-30 12:00:00", "--", FIXTURE_IDENTITY},
     2,
     "--start"},
    {"DateWithoutTime",
     {"--start=2026-01-01", "--", FIXTURE_IDENTITY},
     2,
     "--start"},
    {"DateInWords",
     {"--start=yesterday", "--", FIXTURE_IDENTITY},
     2,
     "--start"},
    {"EpochNotANumber",
     {"--start=@noon", "--", FIXTURE_IDENTITY},
     2,
     "--start"},
    {"NoProgram", {"--seed=1", "--"}, 2, ""},
    {"NoArgumentsAtAll", {}, 2, ""},
    {"ProgramNotFound",
     {"--", "/nonexistent/paintshop-fixture"},
     127,
     "/nonexistent/paintshop-fixture"},
    {"ProgramNotOnThePath",
     {"--", "paintshop-no-such-fixture"},
     127,
     "paintshop-no-such-fixture"},
    {"ProgramNotExecutable",
     {"--", "{not-executable}"},
     126,
     "{not-executable}"},
    {"ProgramIsADirectory", {"--", "/"}, 126, ""},
    // The flags are all that --link-flags prints, for $(...).
    {"LinkFlagsWithAProgram",
     {"--link-flags", "--", FIXTURE_IDENTITY},
     2,
     "--link-flags: takes no program and no other option"},
    {"LinkFlagsAfterAnOption",
     {"--seed=1", "--link-flags"},
     2,
     "--link-flags: takes no program and no other option"},
    {"LinkFlagsWithAValue", {"--link-flags=dir"}, 2, "--link-flags"},
};

void PrintTo(const Error &e, std::ostream *os) {
    *os << e.name;
}

// Whether standard error is one line, "paintshop_sim: what failed: reason",
// that mentions this text, and standard output is empty.
testing::AssertionResult one_error_line(const Outcome &run,
                                        const std::string &mention) {
    const std::string prefix = "paintshop_sim: ";
    auto err = run.err_lines();
    if (err.size() != 1 || run.err.back() != '\n')
        return testing::AssertionFailure()
               << "not one line on standard error:\n"
               << run.err;
    if (err[0].rfind(prefix, 0) != 0 ||
        err[0].find(": ", prefix.size()) == std::string::npos)
        return testing::AssertionFailure()
               << "not \"paintshop_sim: what failed: reason\": " << err[0];
    if (err[0].find(mention) == std::string::npos)
        return testing::AssertionFailure()
               << "does not mention \"" << mention << "\": " << err[0];
    if (!run.out.empty())
        return testing::AssertionFailure() << "standard output is not empty:\n"
                                           << run.out;
    return testing::AssertionSuccess();
}

class CommandError : public testing::TestWithParam<Error> {};

// One line, and nothing run.
TEST_P(CommandError, IsOneLineAndItsStatus) {
    const Error &e = GetParam();
    TempFile plain; // made without the permission to execute it
    Command c;
    c.argv.push_back(SIM_COMMAND);
    std::string mention = e.mention;
    for (std::string arg : e.args) {
        if (arg == "{not-executable}")
            arg = plain.path();
        c.argv.push_back(arg);
    }
    if (mention == "{not-executable}")
        mention = plain.path();
    Outcome run = execute(c);
    ASSERT_TRUE(exited_with(run, e.status));
    EXPECT_TRUE(one_error_line(run, mention));
}

INSTANTIATE_TEST_SUITE_P(Errors, CommandError, testing::ValuesIn(errors),
                         [](const auto &info) { return info.param.name; });

// A statically linked program cannot take the runtime, so paintshop_sim
// refuses it rather than let it run unseen on the real clock: a status of
// its own, one line that says why, and nothing run.
TEST(StaticProgram, IsRefused) {
    if (std::string(FIXTURE_IDENTITY_STATIC).empty())
        GTEST_SKIP() << "no static C library to link a fixture with";
    Outcome run = execute({SIM_COMMAND, "--", FIXTURE_IDENTITY_STATIC, "0"});
    ASSERT_TRUE(exited_with(run, SIM_EXIT_STATIC));
    EXPECT_EQ(run.err, "paintshop_sim: cannot take over " +
                           std::string(FIXTURE_IDENTITY_STATIC) +
                           ": statically linked (no program interpreter), the "
                           "runtime cannot be loaded into it\n");
    EXPECT_EQ(run.out, "");
}

// An option's name in a refusal is the one the command line wrote, and the
// word after an option that needs a value is not that value when it is an
// option itself: the whole of standard error, and its status.
struct Refusal {
    const char *name;
    std::vector<std::string> args; // after paintshop_sim
    std::string message;
};

void PrintTo(const Refusal &r, std::ostream *os) {
    *os << r.name;
}

const Refusal refusals[] = {
    {"RecordBeforeTheTwoDashes",
     {"--record", "--", FIXTURE_IDENTITY},
     "paintshop_sim: --record: needs a value\n"},
    {"RecordByLetterBeforeAnOption",
     {"-o", "-w", "--", FIXTURE_IDENTITY},
     "paintshop_sim: -o: needs a value\n"},
    {"SeedBeforeALongOption",
     {"--seed", "--spurious", "--", FIXTURE_IDENTITY},
     "paintshop_sim: --seed: needs a value\n"},
    {"SeedAtTheEnd", {"--seed"}, "paintshop_sim: --seed: needs a value\n"},
    {"StopAmidLetters", {"-wx"}, "paintshop_sim: -x: needs a value\n"},
    {"FlagGivenAValue",
     {"--spurious=1", "--", FIXTURE_IDENTITY},
     "paintshop_sim: --spurious: takes no value\n"},
    {"AbbreviatedFlagGivenAValue",
     {"--spur=1", "--", FIXTURE_IDENTITY},
     "paintshop_sim: --spur: takes no value\n"},
    {"AbbreviationOfMany",
     {"--s=1", "--", FIXTURE_IDENTITY},
     "paintshop_sim: --s: short for more than one option\n"},
    {"UnknownLongOptionWithAValue",
     {"--bogus=1", "--", FIXTURE_IDENTITY},
     "paintshop_sim: --bogus: unknown option\n"},
    {"UnknownLetterAmidLetters",
     {"-wq", "--", FIXTURE_IDENTITY},
     "paintshop_sim: -q: unknown option\n"},
};

class CommandRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(CommandRefusal, NamesTheOptionAsWritten) {
    const Refusal &r = GetParam();
    std::vector<std::string> argv = {SIM_COMMAND};
    argv.insert(argv.end(), r.args.begin(), r.args.end());
    Outcome run = execute(argv);
    EXPECT_TRUE(exited_with(run, 2));
    EXPECT_EQ(run.err, r.message);
    EXPECT_EQ(run.out, "");
}

INSTANTIATE_TEST_SUITE_P(Options, CommandRefusal, testing::ValuesIn(refusals),
                         [](const auto &info) { return info.param.name; });

// Every form of an option's value that the command line may use still
// gives it: in the option's word, after "=" or the letter, or in the next.
TEST(CommandValue, TakesEveryFormOfAValue) {
    std::vector<Outcome> runs;
    for (const std::vector<std::string> &seed :
         {std::vector<std::string>{"--seed=5"},
          std::vector<std::string>{"--seed", "5"},
          std::vector<std::string>{"-s5"},
          std::vector<std::string>{"-s", "5"}}) {
        std::vector<std::string> argv = {SIM_COMMAND};
        argv.insert(argv.end(), seed.begin(), seed.end());
        argv.insert(argv.end(), {"--", FIXTURE_INTERLEAVE});
        runs.push_back(execute(argv));
        EXPECT_TRUE(exited_with(runs.back(), 0)) << seed[0] << runs.back().err;
    }
    for (const Outcome &run : runs)
        EXPECT_EQ(run.out, runs[0].out);
    Outcome other =
        execute({SIM_COMMAND, "--seed=6", "--", FIXTURE_INTERLEAVE});
    EXPECT_NE(other.out, runs[0].out) << "the seed was not taken";
}

const std::vector<std::string> long_options = {
    "--seed",     "--strategy", "--replay",  "--start",      "--stop",
    "--spurious", "--record",   "--rand",    "--fail-start", "--watchdog",
    "--build-id", "--help",     "--version", "--link-flags",
};

class Help : public testing::TestWithParam<const char *> {};

// The usage goes to standard output with status 0, names the command and
// every option, and runs nothing, even with a program after it.
TEST_P(Help, PrintsTheUsage) {
    Outcome run = execute({SIM_COMMAND, GetParam()});
    ASSERT_TRUE(exited_with(run, 0));
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("paintshop_sim"), std::string::npos) << run.out;
    for (const std::string &option : long_options)
        EXPECT_NE(run.out.find(option), std::string::npos)
            << option << " missing from:\n"
            << run.out;
    Outcome with_program =
        execute({SIM_COMMAND, GetParam(), "--", FIXTURE_IDENTITY, "5"});
    EXPECT_TRUE(exited_with(with_program, 0));
    EXPECT_EQ(with_program.out, run.out);
}

INSTANTIATE_TEST_SUITE_P(Forms, Help, testing::Values("-h", "--help"),
                         [](const auto &info) {
                             return info.param[1] == 'h' ? "Short" : "Long";
                         });

class Version : public testing::TestWithParam<const char *> {};

TEST_P(Version, PrintsTheVersion) {
    Outcome run = execute({SIM_COMMAND, GetParam()});
    ASSERT_TRUE(exited_with(run, 0));
    EXPECT_EQ(run.out, "paintshop_sim (paintshop) " PAINTSHOP_VERSION "\n");
    EXPECT_EQ(run.err, "");
}

INSTANTIATE_TEST_SUITE_P(Forms, Version, testing::Values("-V", "--version"),
                         [](const auto &info) {
                             return info.param[1] == 'V' ? "Short" : "Long";
                         });

} // namespace
} // namespace paintshop::sim
