// The command that makes a failed run again, as run and compare print it,
// for a shop whose path the shell would split or change: each word is
// quoted, and the shell runs the line as the same run, to the same verdict.
#include "driver.hpp"
#include "lab.hpp"

#include "cmdutil/command_line.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace paintshop::lab {
namespace {

using sim::Outcome;

struct Path {
    const char *name;
    const char *folder; // of the shop's copy, in a folder of the test's own
};

void PrintTo(const Path &p, std::ostream *os) {
    *os << p.name;
}

const Path paths[] = {
    {"Blanks", "a shop"},
    {"QuoteAndSemicolon", "it's;here"},
    {"DollarBackquoteStar", "$HOME `x` *"},
};

// The faulty parity shop, copied into a folder of that name.
class Copy {
  public:
    explicit Copy(const char *folder) {
        std::filesystem::create_directory(dir_ / folder);
        program_ = dir_ / (std::string(folder) + "/paintshop_parity");
        std::filesystem::copy_file(FAULTY_PARITY, program_);
    }
    const std::string &program() const {
        return program_;
    }

  private:
    Folder dir_;
    std::string program_;
};

class AgainLine : public testing::TestWithParam<Path> {};

TEST_P(AgainLine, OfRunIsQuotedAndRunsTheSameRun) {
    Copy copy(GetParam().folder);
    Outcome run = lab({"run", copy.program()});
    ASSERT_TRUE(sim::exited_with(run, 1));
    const std::string prefix = "paintshop_lab: the same run again: ";
    std::string line = run.err_lines().back();
    ASSERT_EQ(line.rfind(prefix, 0), 0u) << run.err;
    line = line.substr(prefix.size());
    EXPECT_EQ(
        line.rfind("paintshop_lab run " + cmdutil::quoted(copy.program()) + " ",
                   0),
        0u)
        << line;
    Outcome again = run_again(line);
    ASSERT_TRUE(sim::exited_with(again, 1));
    EXPECT_EQ(again.out, run.out);
    EXPECT_EQ(again.err_lines().at(0), run.err_lines().at(0));
}

TEST_P(AgainLine, OfCompareIsQuotedAndRunsTheFirstBrokenRun) {
    Copy copy(GetParam().folder);
    Outcome compared = lab({"compare", copy.program(), "--runs=1"});
    ASSERT_TRUE(sim::exited_with(compared, 1));
    auto err = compared.err_lines();
    ASSERT_EQ(err.size(), 1u) << compared.err;
    const std::string first = "the first: ", until = " --start=@1767225600";
    size_t begin = err[0].find(first), end = err[0].find(until);
    ASSERT_NE(begin, std::string::npos) << err[0];
    ASSERT_NE(end, std::string::npos) << err[0];
    std::string line = err[0].substr(begin + first.size(),
                                     end + until.size() - begin - first.size());
    EXPECT_EQ(line, "paintshop_lab run " + cmdutil::quoted(copy.program()) +
                        " --seed=0" + until);
    Outcome again = run_again(line);
    ASSERT_TRUE(sim::exited_with(again, 1));
    std::string verdict = err[0].substr(end + until.size() + 2);
    EXPECT_EQ(again.err_lines().at(0),
              "paintshop_lab: paintshop_parity: " + verdict);
}

INSTANTIATE_TEST_SUITE_P(Paths, AgainLine, testing::ValuesIn(paths),
                         [](const auto &info) { return info.param.name; });

} // namespace
} // namespace paintshop::lab
