// Shell quoting, as both the runtime (in C) and the commands (through
// quoted) use it: each word as it is quoted, and read back by /bin/sh as
// that same word; and the C function's answer when its buffer is short.
#include "cmdutil/child.hpp"
#include "cmdutil/command_line.hpp"
#include "cmdutil/quote.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

namespace paintshop::cmdutil {
namespace {

struct QuoteCase {
    const char *name;
    std::string word;
    std::string quoted;
};

void PrintTo(const QuoteCase &c, std::ostream *os) {
    *os << c.name;
}

const QuoteCase quotes[] = {
    {"Plain", "paintshop_parity", "paintshop_parity"},
    {"OptionWithValue", "--start=@1767225600", "--start=@1767225600"},
    {"Path", "/usr/bin/paintshop_fair", "/usr/bin/paintshop_fair"},
    {"EveryLiteralSign", "a-b_c.d/e=f:g@h,i+j%k", "a-b_c.d/e=f:g@h,i+j%k"},
    {"Empty", "", "''"},
    {"Blank", "a b", "'a b'"},
    {"Semicolon", "--rand=1,2;3", "'--rand=1,2;3'"},
    {"SingleQuote", "it's", "'it'\\''s'"},
    {"OnlyAQuote", "'", "''\\'''"},
    {"Dollar", "$HOME", "'$HOME'"},
    {"Glob", "*", "'*'"},
    {"Tilde", "~", "'~'"},
    {"Backslash", "a\\b", "'a\\b'"},
    {"DoubleQuote", "say \"hi\"", "'say \"hi\"'"},
    {"LineEnd", "a\nb", "'a\nb'"},
    {"CommandSubstitution", "$(true)`true`", "'$(true)`true`'"},
};

class Quote : public testing::TestWithParam<QuoteCase> {};

TEST_P(Quote, QuotesOnlyWhereTheShellWouldChangeTheWord) {
    EXPECT_EQ(quoted(GetParam().word), GetParam().quoted);
}

TEST_P(Quote, TheShellReadsTheWordBack) {
    Spawn spawn;
    spawn.argv = {"/bin/sh", "-c",
                  "printf '%s|' " + quoted(GetParam().word) + " end"};
    spawn.out = Sink::pipe;
    spawn.err = Sink::pipe;
    Finished sh = run(spawn);
    ASSERT_TRUE(sh.exited && sh.status == 0) << sh.err;
    EXPECT_EQ(sh.out, GetParam().word + "|end|");
}

INSTANTIATE_TEST_SUITE_P(Words, Quote, testing::ValuesIn(quotes),
                         [](const auto &info) { return info.param.name; });

// A buffer too short for the quoted word keeps what fits, terminated, and
// the length says how much more was needed.
struct ShortCase {
    const char *name;
    size_t size;
    std::string kept;
};

void PrintTo(const ShortCase &c, std::ostream *os) {
    *os << c.name;
}

const ShortCase shorts[] = {
    {"NoRoomAtAll", 0, ""},           {"RoomForTheEndAlone", 1, ""},
    {"HalfWay", 5, "'it'"},           {"OneShort", 9, "'it'\\''s"},
    {"JustEnough", 10, "'it'\\''s'"}, {"MoreThanEnough", 32, "'it'\\''s'"},
};

class ShortBuffer : public testing::TestWithParam<ShortCase> {};

TEST_P(ShortBuffer, KeepsWhatFitsAndSaysTheWholeLength) {
    char out[33];
    std::fill(std::begin(out), std::end(out), '#');
    const ShortCase &c = GetParam();
    EXPECT_EQ(paintshop_quote(c.size == 0 ? nullptr : out, c.size, "it's"), 9u);
    if (c.size > 0) {
        EXPECT_EQ(std::string(out), c.kept);
    }
    // Nothing is written past the buffer.
    for (size_t i = c.size; i < sizeof out; i++)
        ASSERT_EQ(out[i], '#') << "written at " << i;
}

INSTANTIATE_TEST_SUITE_P(Sizes, ShortBuffer, testing::ValuesIn(shorts),
                         [](const auto &info) { return info.param.name; });

} // namespace
} // namespace paintshop::cmdutil
