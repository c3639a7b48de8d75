// A line of a program as a message shows it: each case is the line's bytes
// and the whole of what is shown of them. What a terminal would act on is
// written out, what is not UTF-8 is shown byte by byte, and a long line is
// cut with its length said.

#include "narrative/narrative.hpp"

#include <gtest/gtest.h>
#include <string>

namespace paintshop {
namespace {

struct Shown {
    const char *name;
    std::string line;
    std::string shown;
};

std::ostream &operator<<(std::ostream &out, const Shown &s) {
    return out << s.name;
}

class Escaped : public testing::TestWithParam<Shown> {};

TEST_P(Escaped, ShowsTheLine) {
    EXPECT_EQ(escaped(GetParam().line), GetParam().shown);
}

const std::string a200(200, 'a');

INSTANTIATE_TEST_SUITE_P(
    Lines, Escaped,
    testing::Values(
        Shown{"Plain", "DEO 3 SLOJEVA 2", "DEO 3 SLOJEVA 2"},
        Shown{"Empty", "", ""}, Shown{"Quotes", "say \"so\"", "say \"so\""},
        Shown{"Tab", "\t--- RADNIK 1", "\\t--- RADNIK 1"},
        Shown{"CStyleLetters", "\a\b\t\n\v\f\r", "\\a\\b\\t\\n\\v\\f\\r"},
        Shown{"Escape", "\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
        Shown{"NulAndDelete", std::string("a\0b\x7f", 4), "a\\x00b\\x7f"},
        Shown{"Backslash", "a\\x1b", "a\\\\x1b"},
        Shown{"UnicodeKept", "\xc5\xa1ta \xe2\x80\xa6",
              "\xc5\xa1ta \xe2\x80\xa6"},
        Shown{"C1Control",
              "a\xc2\x9b"
              "1m",
              "a\\u009b1m"},
        Shown{"InvalidBytes",
              "a\xff\xfe"
              "b",
              "a\\xff\\xfeb"},
        Shown{"TruncatedSequence", "a\xe2\x80", "a\\xe2\\x80"},
        Shown{"Overlong", "\xc0\xaf", "\\xc0\\xaf"},
        Shown{"Surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        Shown{"AtTheLimit", a200, a200},
        Shown{"PastTheLimit", a200 + "b", a200 + "... (201 bytes in all)"},
        Shown{"CutByCharacters",
              std::string(100, '\x1b') + std::string(150, 'z'),
              [] {
                  std::string s;
                  for (int k = 0; k < 100; k++)
                      s += "\\x1b";
                  return s + std::string(100, 'z') + "... (250 bytes in all)";
              }()},
        Shown{"MegabyteLine", std::string(1048576, 'x'),
              std::string(200, 'x') + "... (1048576 bytes in all)"}),
    [](const testing::TestParamInfo<Shown> &i) {
        return std::string(i.param.name);
    });

// A rule broken by a line shows the line as escaped does.
TEST(Broken, ShowsTheLineEscaped) {
    Narrative run;
    run.lines.push_back({"\x1b]0;title\a" + std::string(300, 'A'), 0});
    EXPECT_EQ(broken(run, 0, "the banner must come first"),
              "line 1: the banner must come first: \"\\x1b]0;title\\a" +
                  std::string(190, 'A') + "... (310 bytes in all)\"");
    EXPECT_EQ(broken(run, 1, "part 0 never left"),
              "line 2: part 0 never left: \"(end of output)\"");
}

} // namespace
} // namespace paintshop
