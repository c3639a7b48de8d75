// How conclude() reads the end of a run in simulation that the runtime
// could not take over: by paintshop_sim's status of its own, refused with
// its report as the verdict; and a record that names no build-id, which
// the runtime writes first as it starts, as the record of a program that
// the runtime was never loaded into, refused as well rather than judged as
// if it had been checked. A data race is the program's failure, told by
// its report's first line, with its two accesses and the moment that the
// record gives it.
#include "run.hpp"
#include "svg.hpp"

#include "schedule.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace paintshop::lab {
namespace {

const std::string PROGRAM = "/shops/paintshop_parity";

// The record of a parity shop that printed its banner and ended at once:
// no part came, a rule broken.
const std::string BODY = "0.000000000 main out SVAKI DEO STIZE U T "
                         "VREMENSKOM TRENUTKU\n"
                         "0.000000000 - schedule \n";
const std::string HEADER = "0.000000000 - build-id 0123abcd\n";

Run concluded(int status, const std::string &record,
              const std::string &report) {
    Run run;
    run.shop = find_shop("parity");
    run.program = PROGRAM;
    run.report = report;
    std::istringstream in(record);
    conclude(run, status, in, "");
    return run;
}

struct Ending {
    const char *name;
    int code;           // paintshop_sim's exit status
    bool header;        // the record names the build-id
    std::string report; // paintshop_sim's standard error
    Outcome outcome;
    std::string verdict; // the whole of it
};

void PrintTo(const Ending &e, std::ostream *os) {
    *os << e.name;
}

const std::string STATIC_REPORT =
    "paintshop_sim: cannot take over /shops/paintshop_parity: statically "
    "linked (no program interpreter), the runtime cannot be loaded into it\n";
const std::string UNSEEN_REPORT =
    "paintshop_sim: unseen thread at 0 s: the program runs a thread that "
    "the runtime never saw start (made by clone(2), not by pthread_create), "
    "whose steps it cannot check\n";

// A race's report after a line of the program's own standard error.
const std::string RACE_LINE =
    "data race at 3 s on susara: a write by thread 1 and a read by thread 2, "
    "neither before the other";
const std::string RACE_REPORT =
    "a line of the program's own\n"
    "paintshop_sim: " +
    RACE_LINE +
    "\n"
    "paintshop_sim:   write by thread 1 at 2.500000000 s, in farbaj "
    "(shop.c:61)\n"
    "paintshop_sim:   read by thread 2 at 3 s, in farbaj (shop.c:57)\n"
    "paintshop_sim: replay: paintshop_sim --start=@1767225600 --replay=ab "
    "-- ./paintshop_parity\n";

const Ending endings[] = {
    {"Static", SIM_EXIT_STATIC, false, STATIC_REPORT, Outcome::refused,
     STATIC_REPORT.substr(0, STATIC_REPORT.size() - 1)},
    {"UnseenThread", SIM_EXIT_UNSEEN, true, UNSEEN_REPORT, Outcome::refused,
     UNSEEN_REPORT.substr(0, UNSEEN_REPORT.size() - 1)},
    {"NeverLoaded", 0, false, "", Outcome::refused,
     "paintshop_sim: the runtime was never loaded into "
     "/shops/paintshop_parity, which ran unchecked on the real clock (its "
     "record names no build-id)"},
    {"NeverLoadedAndKilled", -SIGSEGV, false, "", Outcome::refused,
     "paintshop_sim: the runtime was never loaded into "
     "/shops/paintshop_parity, which ran unchecked on the real clock (its "
     "record names no build-id)"},
    {"TakenOver", 0, true, "", Outcome::rule, ""},
    {"DataRace", SIM_EXIT_RACE, true, RACE_REPORT, Outcome::race, RACE_LINE},
};

class RunEnding : public testing::TestWithParam<Ending> {};

TEST_P(RunEnding, IsReadByItsStatusAndItsRecord) {
    const Ending &e = GetParam();
    int status = e.code < 0 ? -e.code : e.code << 8;
    lab::Run run = concluded(status, (e.header ? HEADER : "") + BODY, e.report);
    EXPECT_EQ(run.outcome, e.outcome);
    EXPECT_TRUE(run.failed);
    if (!e.verdict.empty()) {
        EXPECT_EQ(run.verdict, e.verdict);
        EXPECT_TRUE(run.cut_off);
    }
    EXPECT_EQ(run.build_id, e.header ? "0123abcd" : "");
}

INSTANTIATE_TEST_SUITE_P(Endings, RunEnding, testing::ValuesIn(endings),
                         [](const auto &info) { return info.param.name; });

// The race's accesses are its evidence, each with its time, and the
// record's line of the race is its moment, whatever the run's end.
TEST(RaceEnding, GivesItsAccessesAndItsMoment) {
    lab::Run run =
        concluded(SIM_EXIT_RACE << 8,
                  HEADER + "0.000000000 main out SVAKI DEO STIZE U T "
                           "VREMENSKOM TRENUTKU\n"
                           "3.000000000 2 race on susara\n"
                           "4.000000000 - schedule ab\n",
                  RACE_REPORT);
    ASSERT_EQ(run.outcome, Outcome::race);
    ASSERT_EQ(run.accesses.size(), 2u);
    EXPECT_EQ(run.accesses[0].text,
              "write by thread 1 at 2.500000000 s, in farbaj (shop.c:61)");
    EXPECT_EQ(run.accesses[0].at, 2.5);
    EXPECT_EQ(run.accesses[1].text,
              "read by thread 2 at 3 s, in farbaj (shop.c:57)");
    EXPECT_EQ(run.accesses[1].at, 3);
    ASSERT_EQ(run.races.size(), 1u);
    EXPECT_EQ(run.races[0].thread, "2");
    EXPECT_EQ(run.races[0].what, "on susara");
    // The narrative, cut at the race, lacks the rest of its lines: that is
    // no rule broken, and the race is the failure.
    EXPECT_EQ(run.reading.fault, "");
    bool found = false;
    EXPECT_EQ(failure_moment(run, found), 3);
    EXPECT_TRUE(found);
}

// A rule that the narrative broke at a second before the race's was broken
// before the race, and stays the failure that the timeline marks.
TEST(RaceEnding, LeavesARuleBrokenBeforeIt) {
    lab::Run run =
        concluded(SIM_EXIT_RACE << 8,
                  HEADER + "0.000000000 main out SVAKI DEO STIZE U T "
                           "VREMENSKOM TRENUTKU\n"
                           "0.000000000 main out \n"
                           "1.000000000 1 out DEO 0 SLOJEVA 2 STIGAO ZA "
                           "2 sekundi\n"
                           "3.000000000 2 race on susara\n"
                           "3.000000000 - schedule ab\n",
                  RACE_REPORT);
    ASSERT_EQ(run.outcome, Outcome::race);
    EXPECT_EQ(run.verdict, RACE_LINE);
    EXPECT_EQ(run.reading.fault_line, 2u) << run.reading.fault;
    bool found = false;
    EXPECT_EQ(failure_moment(run, found), 1);
    EXPECT_TRUE(found);
}

} // namespace
} // namespace paintshop::lab
