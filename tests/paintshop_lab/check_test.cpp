// paintshop_lab check, as a user meets it: its misuses, each with its
// status and one line; its report, the same bytes whatever the number of
// programs checked side by side; the shop given by --as; and its page,
// well-formed as XML.

#include "driver.hpp"
#include "lab.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace paintshop::lab {
namespace {

using sim::Outcome;

const std::string see = " (see paintshop_lab --help)\n";

struct CheckMisuse {
    const char *name;
    // The arguments after check; FOLDER in one stands for the test's folder.
    std::vector<std::string> args;
    int status;
    std::string message; // the whole of standard error, FOLDER as above
};

void PrintTo(const CheckMisuse &m, std::ostream *os) {
    *os << m.name;
}

std::string in_folder(std::string text, const Folder &folder) {
    for (size_t at; (at = text.find("FOLDER")) != std::string::npos;)
        text.replace(at, 6, folder.path());
    return text;
}

const std::string parity = PARITY_SEMAPHORE;

const CheckMisuse check_misuses[] = {
    {"NoProgram", {}, 2, "paintshop_lab: check: no program given" + see},
    {"UnknownShop",
     {"--as=tidy", parity},
     2,
     "paintshop_lab: --as tidy: not parity, random, fair or endless" + see},
    {"ProgramNameOfAShop",
     {"--as=paintshop_fair", parity},
     2,
     "paintshop_lab: --as paintshop_fair: not parity, random, fair or "
     "endless" +
         see},
    {"NotExecutable",
     {"FOLDER/paintshop_parity"},
     3,
     "paintshop_lab: cannot run FOLDER/paintshop_parity: Permission denied\n"},
    {"Missing",
     {"--as=fair", "FOLDER/gone"},
     3,
     "paintshop_lab: cannot run FOLDER/gone: No such file or directory\n"},
    {"NameSaysNoShop",
     {"FOLDER/my_shop"},
     2,
     "paintshop_lab: FOLDER/my_shop: not a shop's program (its name must be "
     "paintshop_parity, paintshop_random, paintshop_fair or "
     "paintshop_endless, or --as name its shop)" +
         see},
    {"AnotherShopThanItsName",
     {"--as=fair", "parity"},
     2,
     "paintshop_lab: --as fair: parity is a shop by its name; --as names the "
     "shop of a program given by its path" +
         see},
    {"SvgAndCsvToOneFile",
     {parity, "--svg=FOLDER/out", "--csv=FOLDER/out"},
     2,
     "paintshop_lab: --svg FOLDER/out: the same file as --csv FOLDER/out" +
         see},
    {"NoSchedules",
     {parity, "--schedules=0"},
     2,
     "paintshop_lab: --schedules 0: not a whole number from 1 to 1000000" +
         see},
};

class CheckMisused : public testing::TestWithParam<CheckMisuse> {};

TEST_P(CheckMisused, EndsWithOneLineAndItsStatus) {
    const CheckMisuse &m = GetParam();
    Folder folder;
    // A program that may be read but not run, under a shop's name.
    std::ofstream(folder / "paintshop_parity") << "#!/bin/sh\n";
    ASSERT_EQ(chmod((folder / "paintshop_parity").c_str(), 0644), 0);
    std::vector<std::string> args = {"check"};
    for (const std::string &a : m.args)
        args.push_back(in_folder(a, folder));
    Outcome run = lab(args);
    EXPECT_TRUE(sim::exited_with(run, m.status));
    EXPECT_EQ(run.err, in_folder(m.message, folder));
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(folder.listing(), "paintshop_parity\n") << "an output was left";
}

INSTANTIATE_TEST_SUITE_P(Cases, CheckMisused, testing::ValuesIn(check_misuses),
                         [](const auto &info) { return info.param.name; });

// What check writes for some programs at some number of jobs.
struct Written {
    Outcome run;
    std::string csv, html, svg;
};

Written checked(const std::vector<std::string> &programs,
                const std::string &jobs) {
    Folder out;
    std::vector<std::string> args = {"check"};
    args.insert(args.end(), programs.begin(), programs.end());
    for (const std::string &a : std::vector<std::string>{
             "--schedules=40", "--jobs=" + jobs, "--csv=" + out / "t.csv",
             "--html=" + out / "t.html", "--svg=" + out / "t.svg"})
        args.push_back(a);
    Written w;
    w.run = lab(args);
    w.csv = read_file(out / "t.csv");
    w.html = read_file(out / "t.html");
    w.svg = read_file(out / "t.svg");
    return w;
}

// A correct shop, its faulty twin, a program that the runtime cannot
// take over, and a faulty twin of another shop.
const std::vector<std::string> several = {PARITY_SEMAPHORE,
                                          PARITY_SEMAPHORE_TOO_MANY, UNMODELLED,
                                          FAIR_C11_THREADS_UNSEEN};

// The table's row of a program: its line of the report.
std::string row_of(const Outcome &run, const std::string &program) {
    for (const std::string &line : run.out_lines())
        if (line.rfind(program + " ", 0) == 0)
            return line;
    return "";
}

TEST(Check, WritesTheSameBytesWhateverTheJobs) {
    Written one = checked(several, "1");
    Written three = checked(several, "3");
    EXPECT_TRUE(sim::exited_with(one.run, 1)) << one.run.err;
    EXPECT_TRUE(sim::exited_with(three.run, 1));
    EXPECT_EQ(one.run.out, three.run.out);
    EXPECT_EQ(one.run.err, three.run.err);
    EXPECT_EQ(one.csv, three.csv);
    EXPECT_EQ(one.html, three.html);
    EXPECT_EQ(one.svg, three.svg);
    ASSERT_FALSE(one.csv.empty());
    ASSERT_FALSE(one.svg.empty());

    // A row a program, in the order given, with its verdict.
    std::vector<std::string> lines = one.run.out_lines();
    ASSERT_GT(lines.size(), several.size());
    const char *verdicts[] = {"kept every rule", "FAILED", "not checked",
                              "FAILED"};
    for (size_t k = 0; k < several.size(); k++) {
        EXPECT_EQ(lines[k + 1].rfind(several[k] + " ", 0), 0u) << lines[k + 1];
        EXPECT_NE(lines[k + 1].find(verdicts[k]), std::string::npos)
            << lines[k + 1];
    }
    EXPECT_NE(row_of(one.run, PARITY_SEMAPHORE_TOO_MANY)
                  .find("more than two parts are in the dryer"),
              std::string::npos);
    EXPECT_NE(row_of(one.run, UNMODELLED).find("FUTEX_LOCK_PI"),
              std::string::npos);
    // The timeline is the first failing program's, with its moment marked.
    EXPECT_NE(one.svg.find("more than two parts are in the dryer"),
              std::string::npos);
    EXPECT_NE(one.svg.find("class=\"fault\""), std::string::npos);
}

// The explanation of a failure: the rule, the narrative up to the line
// that broke it, that line marked, and the commands that replay it, which
// do replay it.
TEST(Check, ExplainsAFailureAndReplaysIt) {
    Outcome run = lab({"check", PARITY_SEMAPHORE_TOO_MANY, "--schedules=40"});
    ASSERT_TRUE(sim::exited_with(run, 1)) << run.err;
    std::vector<std::string> lines = run.out_lines();
    std::string fault, lab_replay, sim_replay;
    size_t narrative = 0;
    long shrunk = -1, first = -1;
    for (const std::string &l : lines) {
        if (l.rfind("  > ", 0) == 0)
            fault = l;
        // "Made small: N choices off the default order ..., from M ...".
        if (l.rfind("  Made small: ", 0) == 0)
            std::sscanf(l.c_str(), "  Made small: %ld choices %*[^,], from %ld",
                        &shrunk, &first);
        else if (l.rfind("    ", 0) == 0 && fault.empty())
            narrative++;
        if (l.rfind("  Replay it:  ", 0) == 0)
            lab_replay = l.substr(14);
        if (l.rfind("  or alone:   ", 0) == 0)
            sim_replay = l.substr(14);
    }
    EXPECT_NE(fault.find(" s  \t--- DEO "), std::string::npos) << fault;
    EXPECT_GT(narrative, 2u);
    // The failure was made no larger than it was found.
    EXPECT_GE(shrunk, 0);
    EXPECT_LE(shrunk, first);
    ASSERT_EQ(lab_replay.rfind("paintshop_lab run " +
                                   std::string(PARITY_SEMAPHORE_TOO_MANY) + " ",
                               0),
              0u)
        << lab_replay;
    ASSERT_EQ(sim_replay.rfind("paintshop_sim ", 0), 0u) << sim_replay;
    // paintshop_sim's words replay it to its end, as its schedule says.
    Outcome alone = sim::run_line(sim_replay);
    EXPECT_TRUE(sim::exited_with(alone, 0)) << alone.err;
    EXPECT_FALSE(alone.schedule().empty());
    // The replay of paintshop_lab's words breaks the same rule.
    std::vector<std::string> words = {"run"};
    std::string rest =
        lab_replay.substr(std::string("paintshop_lab run ").size());
    for (size_t at = 0; at < rest.size();) {
        size_t blank = rest.find(' ', at);
        words.push_back(rest.substr(at, blank - at));
        at = blank == std::string::npos ? rest.size() : blank + 1;
    }
    Outcome again = lab(words);
    EXPECT_TRUE(sim::exited_with(again, 1)) << again.err;
    EXPECT_NE(again.err.find("more than two parts are in the dryer"),
              std::string::npos)
        << again.err;
}

// A program under a name of its own is checked by the rules --as gives,
// and its replay gives them too.
TEST(Check, TakesTheShopFromAs) {
    Folder folder;
    std::string mine = folder / "my_shop";
    ASSERT_EQ(symlink(PARITY_SEMAPHORE_TOO_MANY, mine.c_str()), 0);
    Outcome run = lab({"check", mine, "--as=parity", "--schedules=40"});
    ASSERT_TRUE(sim::exited_with(run, 1)) << run.err;
    std::string row = row_of(run, mine);
    EXPECT_NE(row.find(" parity "), std::string::npos) << row;
    EXPECT_NE(run.out.find("paintshop_lab run " + mine + " --as=parity "),
              std::string::npos)
        << run.out;
}

TEST(Check, KeptEveryRuleIsStatusZeroAndNotCheckedFive) {
    Outcome kept = lab({"check", PARITY_SEMAPHORE, "--schedules=20"});
    EXPECT_TRUE(sim::exited_with(kept, 0)) << kept.err;
    EXPECT_EQ(kept.err, "");
    Outcome refused =
        lab({"check", PARITY_SEMAPHORE, UNMODELLED, "--schedules=20"});
    EXPECT_TRUE(sim::exited_with(refused, 5)) << refused.err;
    EXPECT_NE(
        refused.out.find(std::string(UNMODELLED) + " (parity): not checked: "),
        std::string::npos)
        << refused.out;
}

TEST(Check, WritesAWellFormedPage) {
    Written w = checked(several, "2");
    Folder out;
    std::string page = out / "t.html";
    std::ofstream(page) << w.html;
    Outcome lint =
        sim::execute(std::vector<std::string>{XMLLINT, "--noout", page});
    EXPECT_TRUE(sim::exited_with(lint, 0)) << lint.err;
    EXPECT_EQ(lint.err, "");
}

} // namespace
} // namespace paintshop::lab
