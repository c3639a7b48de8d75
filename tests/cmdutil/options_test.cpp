// Reading options from one list of them: each case is a command line and
// what reading it did, option by option in the order of the line, with
// the refusals in it and the operands that are left. The list is the same
// in every case: a flag with a letter, a value with a letter, a flag and
// a value that have only their long names, and a flag whose name begins
// as the value's with a letter does.
#include "cmdutil/options.hpp"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace paintshop::cmdutil {
namespace {

struct OptionsCase {
    const char *name;
    std::vector<std::string> words; // after the command's own name
    bool operands_end;
    std::string read;     // each option read: "name" or "name=value", by blanks
    std::string operands; // what is left, by blanks
};

void PrintTo(const OptionsCase &c, std::ostream *os) {
    *os << c.name;
}

class OptionsTest : public testing::TestWithParam<OptionsCase> {};

TEST_P(OptionsTest, ReadsInOrder) {
    const OptionsCase &c = GetParam();
    std::vector<std::string> words = {"command"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(words.size());

    std::string read;
    auto note = [&](const std::string &what) {
        read += (read.empty() ? "" : " ") + what;
    };
    int first = read_options(
        argc, argv.data(),
        {
            {"all", 'a', [&] { note("all"); }},
            {"name", 'n',
             [&](const char *v) { note(std::string("name=") + v); }},
            {"quiet", 0, [&] { note("quiet"); }},
            {"limit", 0,
             [&](const char *v) { note(std::string("limit=") + v); }},
            {"nothing", 0, [&] { note("nothing"); }},
        },
        [&](const Refused &r) {
            const char *why[] = {
                "unknown:", "ambiguous:", "missing:", "no-value:"};
            note(why[r.why] + r.option);
        },
        c.operands_end);
    std::string operands;
    for (int k = first; k < argc; k++)
        operands += (operands.empty() ? "" : " ") + std::string(argv[k]);
    EXPECT_EQ(read, c.read);
    EXPECT_EQ(operands, c.operands);
}

INSTANTIATE_TEST_SUITE_P(
    Options, OptionsTest,
    testing::Values(
        OptionsCase{"None", {}, false, "", ""},
        OptionsCase{"ByLetter", {"-a", "-nx"}, false, "all name=x", ""},
        OptionsCase{"ByName",
                    {"--all", "--name=x", "--name", "y"},
                    false,
                    "all name=x name=y",
                    ""},
        OptionsCase{"LettersTogether", {"-an", "x"}, false, "all name=x", ""},
        OptionsCase{
            "LongOnly", {"--quiet", "--limit=3"}, false, "quiet limit=3", ""},
        OptionsCase{"EmptyValue", {"--name="}, false, "name=", ""},
        OptionsCase{"InTheOrderGiven",
                    {"--limit=1", "-a", "--limit=2"},
                    false,
                    "limit=1 all limit=2",
                    ""},
        OptionsCase{
            "OperandsAmongThem", {"one", "-a", "two"}, false, "all", "one two"},
        OptionsCase{"OperandsEndThem",
                    {"-a", "prog", "-n", "x"},
                    true,
                    "all",
                    "prog -n x"},
        OptionsCase{"AfterTwoDashes", {"-a", "--", "-n"}, false, "all", "-n"},
        OptionsCase{"MissingValueOfALetter", {"-n"}, false, "missing:-n", ""},
        OptionsCase{"MissingValueOfALetterAmidOthers",
                    {"-an"},
                    false,
                    "all missing:-n",
                    ""},
        OptionsCase{
            "MissingValueOfAName", {"--name"}, false, "missing:--name", ""},
        OptionsCase{"MissingValueOfALongOnly",
                    {"--limit"},
                    false,
                    "missing:--limit",
                    ""},
        OptionsCase{"UnknownLetter", {"-z", "-a"}, false, "unknown:-z all", ""},
        OptionsCase{"UnknownLetterAmidOthers",
                    {"--all", "-za"},
                    false,
                    "all unknown:-z all",
                    ""},
        OptionsCase{"UnknownName", {"--zero"}, false, "unknown:--zero", ""},
        // "name" and "nothing" both begin with "n", and "no" only one.
        OptionsCase{"AbbreviationOfTwo", {"--n"}, false, "ambiguous:--n", ""},
        OptionsCase{"AbbreviationOfTwoWithAValue",
                    {"--n=x"},
                    false,
                    "ambiguous:--n",
                    ""},
        OptionsCase{"AbbreviationOfOne", {"--no"}, false, "nothing", ""},
        OptionsCase{
            "UnknownNameWithAValue", {"--zero=1"}, false, "unknown:--zero", ""},
        // A flag given a value is named as written, not by its letter.
        OptionsCase{
            "ValueOfAFlag", {"--quiet=1"}, false, "no-value:--quiet", ""},
        OptionsCase{"ValueOfAFlagWithALetter",
                    {"--all=1"},
                    false,
                    "no-value:--all",
                    ""},
        OptionsCase{
            "ValueOfAnAbbreviatedFlag", {"--qu=1"}, false, "no-value:--qu", ""},
        OptionsCase{
            "Abbreviated", {"--qu", "--na=x"}, false, "quiet name=x", ""},
        // The next word is not a value when it is an option: it is read as
        // the option it is.
        OptionsCase{"NextWordALongOption",
                    {"--name", "--all"},
                    false,
                    "missing:--name all",
                    ""},
        OptionsCase{"NextWordAnUnknownLongOption",
                    {"--limit", "--zero"},
                    false,
                    "missing:--limit unknown:--zero",
                    ""},
        OptionsCase{
            "NextWordALetter", {"-n", "-a"}, false, "missing:-n all", ""},
        OptionsCase{"NextWordTwoDashes",
                    {"--name", "--", "x"},
                    false,
                    "missing:--name",
                    "x"},
        OptionsCase{"NextWordAnOptionBeforeOperands",
                    {"-n", "-a", "prog", "x"},
                    true,
                    "missing:-n all",
                    "prog x"},
        OptionsCase{"NextWordAnOptionAmidOperands",
                    {"one", "--name", "--all", "two"},
                    false,
                    "missing:--name all",
                    "one two"},
        // What is no option of the list stays a value: a dash alone, a
        // negative number, a dash and a letter that no option has.
        OptionsCase{"NextWordADash", {"--name", "-"}, false, "name=-", ""},
        OptionsCase{
            "NextWordANegativeNumber", {"-n", "-5"}, false, "name=-5", ""},
        OptionsCase{
            "NextWordAnotherLetter", {"--limit", "-z"}, false, "limit=-z", ""},
        // A value in the option's own word is taken as written.
        OptionsCase{"ValueInTheSameWord",
                    {"--name=--all", "-n-a"},
                    false,
                    "name=--all name=-a",
                    ""}),
    [](const testing::TestParamInfo<OptionsCase> &i) {
        return std::string(i.param.name);
    });

} // namespace
} // namespace paintshop::cmdutil
