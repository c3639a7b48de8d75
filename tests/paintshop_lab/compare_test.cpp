// paintshop_lab compare, as a user meets it: its figures over many runs,
// the same bytes for the same options, and its errors (signals_test.cpp
// has its signals).

#include "driver.hpp"
#include "lab.hpp"

#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace paintshop::lab {
namespace {

using sim::execute;
using sim::Outcome;

// A line of a CSV file without the CRLF that ends every record.
bool record(std::istream &in, std::string &line) {
    if (!std::getline(in, line))
        return false;
    EXPECT_TRUE(!line.empty() && line.back() == '\r') << line;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

// The figures of a CSV file: "shop,figure" to the value.
std::map<std::string, double> figures(const std::string &csv) {
    std::map<std::string, double> f;
    std::istringstream in(csv);
    std::string line;
    record(in, line);
    EXPECT_EQ(line, "shop,figure,value");
    while (record(in, line)) {
        size_t last = line.rfind(',');
        f[line.substr(0, last)] = std::atof(line.c_str() + last + 1);
    }
    return f;
}

// The fair shop gives a free place only to a part that no waiting part
// precedes by the second its wait began; with that rule taken out it gives
// places out of order, and so does the parity shop, which never promised.
TEST(LabCompare, CountsPlacesOutOfOrderWhereThePolicyAllowsThem) {
    Folder dir;
    Outcome run = lab(
        {"compare", "fair", "parity", "--runs=200", "--csv=" + dir / "f.csv"});
    ASSERT_TRUE(sim::exited_with(run, 0)) << run.err;
    std::map<std::string, double> f = figures(read_file(dir / "f.csv"));
    EXPECT_EQ(f["fair,runs"], 200);
    EXPECT_EQ(f["fair,rules_broken"], 0);
    EXPECT_EQ(f["fair,out_of_order"], 0);
    // Six parts of one to five layers, each given a worker and a dryer
    // place per layer.
    EXPECT_GE(f["fair,grants"], 200 * 6 * 2);
    EXPECT_EQ(f["parity,rules_broken"], 0);
    EXPECT_GT(f["parity,out_of_order"], 0);

    Outcome unfair =
        lab({"compare", UNFAIR, "--runs=200", "--csv=" + dir / "u.csv"});
    f = figures(read_file(dir / "u.csv"));
    EXPECT_GT(f["fair,out_of_order"], 0);
    // The rules of the fair shop's narrative see it too, in some runs.
    EXPECT_TRUE(sim::exited_with(unfair, 1));
    EXPECT_EQ(unfair.err.rfind("paintshop_lab: paintshop_fair: ", 0), 0u)
        << unfair.err;
}

// Same options, same bytes in every output; another first seed, other runs.
TEST(LabCompare, GivesTheSameBytesForTheSameOptions) {
    Folder dir;
    std::vector<std::string> outs;
    for (const char *n : {"0", "1"}) {
        Outcome run = lab({"compare", "--runs=30", "--jobs=3", "--for=120",
                           "--csv=" + dir / (std::string(n) + ".csv"),
                           "--svg=" + dir / (std::string(n) + ".svg")});
        ASSERT_TRUE(sim::exited_with(run, 0)) << run.err;
        EXPECT_EQ(run.err, "");
        outs.push_back(run.out);
    }
    EXPECT_EQ(outs[0], outs[1]);
    EXPECT_EQ(read_file(dir / "0.csv"), read_file(dir / "1.csv"));
    EXPECT_EQ(read_file(dir / "0.svg"), read_file(dir / "1.svg"));
    std::istringstream table(outs[0]);
    for (std::string line; std::getline(table, line);)
        EXPECT_LE(line.size(), 100u) << line;

    Outcome other = lab({"compare", "--runs=30", "--for=120", "--seed=30"});
    ASSERT_TRUE(sim::exited_with(other, 0));
    EXPECT_NE(other.out, outs[0]);
    // One job or many: the same figures.
    Outcome one = lab({"compare", "--runs=30", "--jobs=1", "--for=120"});
    EXPECT_EQ(one.out, outs[0]);
}

struct Misuse {
    const char *name;
    std::vector<std::string> args;
    int status;
    std::string message;
};

void PrintTo(const Misuse &m, std::ostream *os) {
    *os << m.name;
}

const std::string see = " (see paintshop_lab --help)\n";

const Misuse misuses[] = {
    {"NoRuns",
     {"--runs=0"},
     2,
     "paintshop_lab: --runs 0: not a whole number from 1 to 100000" + see},
    {"NegativeRuns",
     {"-n", "-5"},
     2,
     "paintshop_lab: --runs -5: not a whole number from 1 to 100000" + see},
    {"RunsNotANumber",
     {"--runs=many"},
     2,
     "paintshop_lab: --runs many: not a whole number from 1 to 100000" + see},
    {"NoJobs",
     {"--jobs=0"},
     2,
     "paintshop_lab: --jobs 0: not a whole number from 1 to 1024" + see},
    {"LimitTooLong",
     {"--limit=86401"},
     2,
     "paintshop_lab: --limit 86401: not a number of seconds above 0 and at "
     "most 86400" +
         see},
    {"SeedNotANumber",
     {"--seed=x"},
     2,
     "paintshop_lab: --seed x: not a whole number from 0 to "
     "18446744073709551615" +
         see},
    {"UnknownShop",
     {"kitchen"},
     2,
     "paintshop_lab: unknown shop kitchen: not parity, random, fair, endless "
     "or a path" +
         see},
    {"ShopNamedTwice",
     {"fair", "fair"},
     2,
     "paintshop_lab: fair: a shop named twice" + see},
    {"ForWithoutTheEndlessShop",
     {"parity", "--for=60"},
     2,
     "paintshop_lab: --for: only the endless shop runs for a given time" + see},
    {"UnknownOption",
     {"--real"},
     2,
     "paintshop_lab: --real: not an option of compare" + see},
    {"MissingValueBeforeAnOption",
     {"--svg", "--runs", "3", "parity"},
     2,
     "paintshop_lab: --svg: needs a value" + see},
    {"MissingValueBeforeALetter",
     {"--runs", "-j2"},
     2,
     "paintshop_lab: --runs: needs a value" + see},
    {"FlagGivenAValue",
     {"--help=all"},
     2,
     "paintshop_lab: --help: takes no value" + see},
    {"UnwritableFile",
     {"--runs=1", "--csv=/nonexistent/f.csv"},
     4,
     "paintshop_lab: cannot write /nonexistent/f.csv: No such file or "
     "directory\n"},
};

class LabCompareMisuse : public testing::TestWithParam<Misuse> {};

TEST_P(LabCompareMisuse, EndsWithOneLineAndItsStatus) {
    const Misuse &m = GetParam();
    std::vector<std::string> args = m.args;
    args.insert(args.begin(), "compare");
    Outcome run = lab(args);
    EXPECT_TRUE(sim::exited_with(run, m.status));
    EXPECT_EQ(run.err, m.message);
    EXPECT_EQ(run.out, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, LabCompareMisuse, testing::ValuesIn(misuses),
                         [](const auto &info) { return info.param.name; });

} // namespace
} // namespace paintshop::lab
