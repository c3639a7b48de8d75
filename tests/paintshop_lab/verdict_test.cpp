// What run and compare say of a program that goes wrong in one way: the
// runtime's cause where the runtime ended the run, said once, the line of
// the program escaped and cut, the lowest-numbered run that failed, and
// the runs that did not end as a shop's runs end left out of the figures.
// Each case is the whole first line of standard error, with "{shop}" for
// the program's path, and the exit status.

#include "driver.hpp"
#include "lab.hpp"

#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace paintshop::lab {
namespace {

struct Verdict {
    const char *name;
    const char *shop; // a path; empty where the fixture cannot be built
    std::vector<std::string> args; // the command and its options
    int status;
    std::string first; // the first line of standard error
    // What the lines after it begin with, one for each: the runtime's
    // report of the run.
    std::vector<std::string> then;
};

void PrintTo(const Verdict &v, std::ostream *os) {
    *os << v.name;
}

std::string with_shop(std::string text, const std::string &shop) {
    for (size_t at; (at = text.find("{shop}")) != std::string::npos;)
        text.replace(at, 6, shop);
    return text;
}

const std::string LAB_NAME = "paintshop_lab: paintshop_parity: ";
const std::string DEADLOCK =
    "paintshop_sim: deadlock at 0 s: no thread can run";
const std::string UNMODELLED_CALL =
    "paintshop_sim: unmodelled call at 0 s: main calls the futex operation "
    "FUTEX_LOCK_PI, which the runtime does not model";
const std::string STATIC_CAUSE =
    "paintshop_sim: cannot take over {shop}: statically linked (no program "
    "interpreter), the runtime cannot be loaded into it";
const std::string UNSEEN_THREAD =
    "paintshop_sim: unseen thread at 0 s: the program runs a thread that the "
    "runtime never saw start (made by clone(2), not by pthread_create), whose "
    "steps it cannot check";
const std::string LEFT_OUT = "3 of 3 runs did not end as the shop's runs end "
                             "and are left out of the figures; the first: "
                             "paintshop_lab run {shop} --seed=0 "
                             "--start=@1767225600: ";
// The line of a mebibyte, its escape sequence written out and cut.
const std::string LONG_LINE_SHOWN =
    "line 1: the banner must come first: wanted \"SVAKI DEO STIZE U T "
    "VREMENSKOM TRENUTKU\": \"\\x1b[31m" +
    std::string(195, 'A') + "... (1048575 bytes in all)\"";

const std::vector<std::string> REPORT_OF_A_DEADLOCK = {
    DEADLOCK, "paintshop_sim:   main waits to join thread 0",
    "paintshop_sim:   thread 0 waits to lock held, held by main",
    "paintshop_sim: replay: "};

const Verdict verdicts[] = {
    {"RunDeadlocked",
     DEADLOCKED,
     {"run"},
     1,
     LAB_NAME + DEADLOCK,
     [] {
         std::vector<std::string> then = REPORT_OF_A_DEADLOCK;
         then.push_back("paintshop_lab: the same run again: ");
         return then;
     }()},
    {"CompareDeadlocked",
     DEADLOCKED,
     {"compare", "--runs=3"},
     1,
     LAB_NAME + LEFT_OUT + DEADLOCK,
     REPORT_OF_A_DEADLOCK},
    {"RunUnmodelled",
     UNMODELLED,
     {"run"},
     1,
     LAB_NAME + UNMODELLED_CALL,
     {UNMODELLED_CALL, "paintshop_sim: replay: "}},
    {"CompareUnmodelled",
     UNMODELLED,
     {"compare", "--runs=3"},
     1,
     LAB_NAME + LEFT_OUT + UNMODELLED_CALL,
     {UNMODELLED_CALL, "paintshop_sim: replay: "}},
    {"RunStatic",
     STATIC_SHOP,
     {"run"},
     1,
     LAB_NAME + STATIC_CAUSE,
     {"paintshop_sim: cannot take over "}},
    {"CompareStatic",
     STATIC_SHOP,
     {"compare", "--runs=3"},
     1,
     LAB_NAME + LEFT_OUT + STATIC_CAUSE,
     {"paintshop_sim: cannot take over "}},
    {"RunUnseen",
     UNSEEN,
     {"run"},
     1,
     LAB_NAME + UNSEEN_THREAD,
     {UNSEEN_THREAD}},
    {"CompareUnseen",
     UNSEEN,
     {"compare", "--runs=3"},
     1,
     LAB_NAME + LEFT_OUT + UNSEEN_THREAD,
     {UNSEEN_THREAD}},
    {"RunLongLine",
     LONG_LINE,
     {"run"},
     1,
     LAB_NAME + LONG_LINE_SHOWN,
     {"\\x1b[2Jcleared"}},
    {"CompareLongLine",
     LONG_LINE,
     {"compare", "--runs=3"},
     1,
     LAB_NAME +
         "3 of 3 runs broke a rule; the first: paintshop_lab run {shop} "
         "--seed=0 --start=@1767225600: " +
         LONG_LINE_SHOWN,
     {}},
};

class LabVerdicts : public testing::TestWithParam<Verdict> {};

TEST_P(LabVerdicts, SayWhatWentWrong) {
    const Verdict &v = GetParam();
    if (std::string(v.shop).empty())
        GTEST_SKIP() << "no static C library to link a fixture with";
    std::vector<std::string> args = v.args;
    args.insert(args.begin() + 1, v.shop);
    sim::Outcome run = lab(args);
    EXPECT_TRUE(sim::exited_with(run, v.status)) << run.err;
    std::vector<std::string> err = run.err_lines();
    ASSERT_EQ(err.size(), v.then.size() + 1) << run.err;
    EXPECT_EQ(err[0], with_shop(v.first, v.shop));
    for (size_t k = 0; k < v.then.size(); k++)
        EXPECT_EQ(err[k + 1].rfind(v.then[k], 0), 0u) << err[k + 1];
}

INSTANTIATE_TEST_SUITE_P(Programs, LabVerdicts, testing::ValuesIn(verdicts),
                         [](const auto &info) { return info.param.name; });

// The timeline of a run whose line is a mebibyte shows the verdict as the
// verdict line does, escaped and cut, and no escape sequence.
TEST(LabVerdictPicture, ShowsTheLongLineEscaped) {
    Folder dir;
    sim::Outcome run = lab({"run", LONG_LINE, "--svg=" + dir / "t.svg"});
    EXPECT_TRUE(sim::exited_with(run, 1)) << run.err;
    std::string svg = read_file(dir / "t.svg");
    // XML writes the quote as &quot;.
    EXPECT_NE(svg.find("the banner must come first: wanted &quot;SVAKI DEO "
                       "STIZE U T VREMENSKOM TRENUTKU&quot;: "
                       "&quot;\\x1b[31mAAA"),
              std::string::npos);
    EXPECT_NE(svg.find("(1048575 bytes in all)"), std::string::npos);
    EXPECT_EQ(svg.find('\x1b'), std::string::npos);
    EXPECT_LT(svg.size(), 100000u);
}

// The table's row of a figure, by its label.
std::string row(const std::string &table, const std::string &label) {
    std::istringstream in(table);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(label, 0) == 0)
            return line;
    return "";
}

// Runs 1 and 5 of eight deadlock and the others break a rule, and the
// runs end in the reverse of their order: the verdict names runs 0 and 1,
// whatever the number of jobs, and the deadlocked runs are not measured.
TEST(LabCompareFailures, NameTheLowestNumberedRunWhateverTheJobs) {
    const std::string shop = SOMETIMES;
    std::vector<std::string> errs;
    for (const char *jobs : {"--jobs=8", "--jobs=1", "--jobs=3"}) {
        sim::Outcome run = lab({"compare", shop, "--runs=8", jobs});
        EXPECT_TRUE(sim::exited_with(run, 1)) << run.err;
        std::vector<std::string> err = run.err_lines();
        ASSERT_GE(err.size(), 2u) << run.err;
        EXPECT_EQ(err[0],
                  LAB_NAME +
                      "6 of 8 runs broke a rule; the first: "
                      "paintshop_lab run " +
                      shop +
                      " --seed=0 --start=@1767225600: line 3: part 0 never "
                      "finished: it printed nothing: \"(end of output)\"")
            << jobs;
        EXPECT_EQ(err[1], LAB_NAME +
                              "2 of 8 runs did not end as the shop's runs end "
                              "and are left out of the figures; the first: "
                              "paintshop_lab run " +
                              shop +
                              " --seed=1 --start=@1767225601: " + DEADLOCK)
            << jobs;
        EXPECT_EQ(row(run.out, "runs "),
                  "runs" + std::string(28, ' ') + std::string(16, ' ') + "6");
        errs.push_back(run.err);
    }
    EXPECT_EQ(errs[1], errs[0]);
    EXPECT_EQ(errs[2], errs[0]);
}

// A shop none of whose runs ended as they should has no figures, in the
// table and in the CSV: only how many of its runs were measured.
TEST(LabCompareFailures, GiveNoFiguresOfRunsLeftOut) {
    Folder dir;
    sim::Outcome run = lab(
        {"compare", DEADLOCKED, "fair", "--runs=2", "--csv=" + dir / "f.csv"});
    EXPECT_TRUE(sim::exited_with(run, 1));
    EXPECT_EQ(row(run.out, "runs "), "runs" + std::string(28, ' ') +
                                         std::string(16, ' ') + "0" +
                                         std::string(16, ' ') + "2");
    std::string mean = row(run.out, "wait for a worker, s: mean");
    ASSERT_GT(mean.size(), 49u);
    EXPECT_EQ(mean.substr(32, 17), std::string(16, ' ') + "-") << mean;
    std::string csv = read_file(dir / "f.csv");
    EXPECT_NE(csv.find("parity,runs,0\r\nparity,rules_broken,0\r\nfair,runs,2"),
              std::string::npos)
        << csv;
}

} // namespace
} // namespace paintshop::lab
