// The program's GNU build-id: the record names it in its first line, the
// replay line of a report gives it, and paintshop_sim, given it, replays a
// schedule only on the build that has it; on another build, even one that
// differs in a single line, the same choices would tell another story.
#include "driver.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace paintshop::sim {
namespace {

bool is_hex(const std::string &s) {
    return !s.empty() && s.find_first_not_of("0123456789abcdef") == s.npos;
}

// The first line of the record names the build-id, before anything else
// the run records: the linker's, the one it was told, or none.
TEST(BuildId, IsNamedFirstInTheRecord) {
    Outcome named = simulate({"--seed=1"}, FIXTURE_BUILDS_NAMED);
    ASSERT_TRUE(exited_with(named, 0)) << describe(named);
    EXPECT_EQ(named.record.rfind("0.000000000 - build-id feedc0de0123\n", 0),
              0u)
        << named.record;
    EXPECT_EQ(named.build_id, "feedc0de0123");

    Outcome unnamed = simulate({"--seed=1"}, FIXTURE_BUILDS_UNNAMED);
    ASSERT_TRUE(exited_with(unnamed, 0));
    EXPECT_EQ(unnamed.build_id, "none");

    Outcome plain = simulate({"--seed=1"}, FIXTURE_BUILDS);
    Outcome changed = simulate({"--seed=1"}, FIXTURE_BUILDS_CHANGED);
    EXPECT_TRUE(is_hex(plain.build_id)) << plain.record;
    EXPECT_TRUE(is_hex(changed.build_id)) << changed.record;
    EXPECT_NE(plain.build_id, changed.build_id);
    EXPECT_EQ(simulate({"--seed=2"}, FIXTURE_BUILDS).build_id, plain.build_id);
}

// A schedule replays on the build that made it, the build-id given in
// lower or upper case: the same bytes.
TEST(BuildId, LetsTheSameBuildReplay) {
    Outcome run = simulate({"--seed=3"}, FIXTURE_BUILDS);
    ASSERT_TRUE(exited_with(run, 0));
    std::string upper = run.build_id;
    for (char &c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const std::string &id : {run.build_id, upper}) {
        Outcome again = simulate(
            {"--replay=" + run.schedule(), "--build-id=" + id}, FIXTURE_BUILDS);
        ASSERT_TRUE(exited_with(again, 0)) << describe(again);
        EXPECT_EQ(again.out, run.out);
        EXPECT_EQ(again.record, run.record);
    }
}

// On another build the replay is refused before the program runs: one
// line that names the program and both ids, and the status of a replay
// that does not fit.
TEST(BuildId, RefusesAReplayOnAnotherBuild) {
    Outcome run = simulate({"--seed=3"}, FIXTURE_BUILDS);
    ASSERT_TRUE(exited_with(run, 0));
    const std::vector<std::string> replay = {"--replay=" + run.schedule(),
                                             "--build-id=" + run.build_id};
    const std::string theirs = simulate({}, FIXTURE_BUILDS_CHANGED).build_id;
    struct Other {
        const char *program;
        std::string has;
    };
    for (const Other &other :
         {Other{FIXTURE_BUILDS_CHANGED, "has build-id " + theirs},
          Other{FIXTURE_BUILDS_NAMED, "has build-id feedc0de0123"},
          Other{FIXTURE_BUILDS_UNNAMED, "has no build-id"}}) {
        Outcome refused = simulate(replay, other.program);
        ASSERT_TRUE(exited_with(refused, SIM_EXIT_DIVERGED))
            << describe(refused);
        EXPECT_EQ(refused.err, "paintshop_sim: replay refused: " +
                                   std::string(other.program) + " " +
                                   other.has + ", not " + run.build_id +
                                   " as --build-id asks\n");
        EXPECT_EQ(refused.out, "");
        EXPECT_EQ(refused.record, "") << "the program ran";
    }
}

// A failed run's replay line gives its build-id: run as it stands, it
// makes the run again; with the program's other build in its place, it is
// refused rather than run.
TEST(BuildId, IsInTheReplayLineOfAFailedRun) {
    Outcome run = simulate({"--seed=3"}, FIXTURE_BUILDS, {"stuck"});
    ASSERT_TRUE(exited_with(run, SIM_EXIT_DEADLOCK)) << describe(run);
    std::string line = replay_line(run);
    const std::string id = " --build-id=" + run.build_id + " ";
    ASSERT_NE(line.find(id), std::string::npos) << line;
    Outcome again = run_line(line);
    ASSERT_TRUE(exited_with(again, SIM_EXIT_DEADLOCK));
    EXPECT_EQ(again.err, run.err);

    std::string other = line;
    other.replace(other.find(FIXTURE_BUILDS),
                  std::string(FIXTURE_BUILDS).size(), FIXTURE_BUILDS_CHANGED);
    Outcome refused = run_line(other);
    ASSERT_TRUE(exited_with(refused, SIM_EXIT_DIVERGED)) << describe(refused);
    EXPECT_EQ(refused.err.rfind("paintshop_sim: replay refused: " +
                                    std::string(FIXTURE_BUILDS_CHANGED) +
                                    " has build-id ",
                                0),
              0u)
        << refused.err;
}

// A program without a build-id gives none in its replay line: there is
// nothing to hold the replay to.
TEST(BuildId, IsLeftOutOfTheReplayLineOfAProgramWithout) {
    Outcome run = simulate({"--seed=3"}, FIXTURE_BUILDS_UNNAMED, {"stuck"});
    ASSERT_TRUE(exited_with(run, SIM_EXIT_DEADLOCK)) << describe(run);
    EXPECT_EQ(replay_line(run).find("--build-id"), std::string::npos)
        << replay_line(run);
    EXPECT_TRUE(exited_with(run_line(replay_line(run)), SIM_EXIT_DEADLOCK));
}

struct BadId {
    const char *name;
    std::string value;
};

void PrintTo(const BadId &b, std::ostream *os) {
    *os << b.name;
}

const BadId bad_ids[] = {
    {"Empty", ""},
    {"OddDigits", "abc"},
    {"NotHexadecimal", "feedc0dz"},
    {"WithABlank", "fe ed"},
    {"LongerThanSixtyFourBytes", std::string(130, 'a')},
};

class BuildIdValue : public testing::TestWithParam<BadId> {};

TEST_P(BuildIdValue, IsAUsageError) {
    const std::string &value = GetParam().value;
    Outcome run = execute(
        {SIM_COMMAND, "--build-id=" + value, "--", FIXTURE_BUILDS_NAMED});
    ASSERT_TRUE(exited_with(run, 2));
    EXPECT_EQ(run.err, "paintshop_sim: --build-id " + value +
                           ": not a build-id: 2 to 128 hexadecimal digits, "
                           "two a byte\n");
    EXPECT_EQ(run.out, "");
}

INSTANTIATE_TEST_SUITE_P(Values, BuildIdValue, testing::ValuesIn(bad_ids),
                         [](const auto &info) { return info.param.name; });

} // namespace
} // namespace paintshop::sim
