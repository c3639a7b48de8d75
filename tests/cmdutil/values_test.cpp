// The values that options take in both commands: whole numbers, seeds and
// the clock's start. Each case is a text as a command line gives it and
// either the value it means or the words that reject it, which both
// commands print after their own name.
#include "reject.hpp"

#include "cmdutil/dates.hpp"
#include "cmdutil/numbers.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>

namespace paintshop::cmdutil {
namespace {

// Whether parse rejects its text with these words, rather than taking it
// or rejecting it with others.
template <typename Parse>
testing::AssertionResult rejects(Parse parse, const std::string &what,
                                 const std::string &reason) {
    // The parsers refuse a text only through the reject handed to them, and that one throws, so a
    // normal return from parse means that the text was taken. The value is then streamed into the
    // failure, which asks that parse return something printable.
    try {
        auto v = parse();
        return testing::AssertionFailure() << "took it as " << v;
    } catch (const Rejected &r) {
        // Both parts have to match to the letter, as the words themselves are under test. An
        // exception of another type is not caught here and goes on to the test framework, which
        // fails the test.
        if (r.what == what && r.reason == reason)
            return testing::AssertionSuccess();
        return testing::AssertionFailure()
               << "rejected it as \"" << r.what << ": " << r.reason << "\"";
    }
}

// The value of a case, or the reason that rejects it when reason is set.
struct WholeCase {
    const char *name;
    const char *text;
    // Both ends belong to the range: from 1 to 64, the rows take 1 and 64 and refuse 0 and 65.
    long long low, high;
    // Compared only when reason is null; rejected rows put 0 here as a filler.
    long long value;
    const char *reason = nullptr;
};

void PrintTo(const WholeCase &c, std::ostream *os) {
    *os << c.name;
}

// The bounds are part of the words, so only rows that run from 1 to 64 can share this text.
// TooLargeForAnyRange has other bounds and spells out its own.
const char *const one_to_64 = "not a whole number from 1 to 64";

// LargestThatFits is the highest long long, and the row one above it must be refused rather than
// wrapped or clamped. The rows with blanks, a plus sign or trailing text show that the whole text
// has to be the number: "3x" is not taken as 3.
const WholeCase wholes[] = {
    {"Inside", "4", 1, 64, 4},
    {"Lowest", "1", 1, 64, 1},
    {"Highest", "64", 1, 64, 64},
    {"LeadingZeros", "007", 1, 64, 7},
    {"Negative", "-3", -5, 5, -3},
    {"LargestThatFits", "9223372036854775807", 0, INT64_MAX, INT64_MAX},
    {"BelowTheRange", "0", 1, 64, 0, one_to_64},
    {"AboveTheRange", "65", 1, 64, 0, one_to_64},
    {"NegativeWhereNoneIs", "-1", 1, 64, 0, one_to_64},
    {"TooLargeForAnyRange", "9223372036854775808", 0, INT64_MAX, 0,
     "not a whole number from 0 to 9223372036854775807"},
    {"Empty", "", 1, 64, 0, one_to_64},
    {"PlusSign", "+3", 1, 64, 0, one_to_64},
    {"LeadingBlank", " 3", 1, 64, 0, one_to_64},
    {"TrailingBlank", "3 ", 1, 64, 0, one_to_64},
    {"TrailingText", "3x", 1, 64, 0, one_to_64},
    {"Fraction", "1.5", 1, 64, 0, one_to_64},
    {"Hexadecimal", "0x10", 1, 64, 0, one_to_64},
    {"Words", "four", 1, 64, 0, one_to_64},
};

class Whole : public testing::TestWithParam<WholeCase> {};

TEST_P(Whole, TakesDigitsInRangeAlone) {
    const WholeCase &c = GetParam();
    if (c.reason == nullptr) {
        // The option's name does not affect the value; it matters in a rejection, where 65 must be
        // reported as "--jobs 65".
        EXPECT_EQ(whole("--jobs", c.text, c.low, c.high, reject), c.value);
        return;
    }
    // The call is wrapped in a lambda so that it runs inside the try of rejects. Called directly
    // as an argument, it would throw before rejects was entered.
    EXPECT_TRUE(
        rejects([&] { return whole("--jobs", c.text, c.low, c.high, reject); },
                std::string("--jobs ") + c.text, c.reason));
}

INSTANTIATE_TEST_SUITE_P(Numbers, Whole, testing::ValuesIn(wholes),
                         [](const auto &info) { return info.param.name; });

struct SeedCase {
    const char *name;
    const char *text;
    std::uint64_t value;
    // A flag is enough here, where other tables hold a reason, because a seed has one fixed range
    // and so one wording for every refusal.
    bool taken = true;
};

void PrintTo(const SeedCase &c, std::ostream *os) {
    *os << c.name;
}

// Standard conversions such as strtoull skip leading white space, accept a sign and turn "-1" into
// 18446744073709551615. The rows with a sign, a blank or a tab fail if seed relies on such a
// conversion alone.
const SeedCase seeds[] = {
    {"Zero", "0", 0},
    {"Small", "42", 42},
    {"Largest", "18446744073709551615", UINT64_MAX},
    {"BeyondSixtyFourBits", "18446744073709551616", 0, false},
    {"Negative", "-1", 0, false},
    {"PlusSign", "+1", 0, false},
    {"LeadingBlank", " 1", 0, false},
    {"LeadingTab", "\t1", 0, false},
    {"TrailingText", "7x", 0, false},
    {"Empty", "", 0, false},
};

class Seed : public testing::TestWithParam<SeedCase> {};

TEST_P(Seed, TakesSixtyFourBitsOfDigits) {
    const SeedCase &c = GetParam();
    if (c.taken) {
        EXPECT_EQ(seed(c.text, reject), c.value);
        return;
    }
    // seed is given no option name, yet it must put "--seed " before the text in what it hands to
    // reject.
    EXPECT_TRUE(rejects([&] { return seed(c.text, reject); },
                        std::string("--seed ") + c.text,
                        "not a whole number from 0 to 18446744073709551615"));
}

INSTANTIATE_TEST_SUITE_P(Seeds, Seed, testing::ValuesIn(seeds),
                         [](const auto &info) { return info.param.name; });

// Which reason applies depends on how far a text gets. "2026-1-01 00:00:00" fails by its form,
// "2026-13-01 00:00:00" has the form but names no real month, and a text that begins with @ is
// judged as seconds alone.
const char *const not_a_date = "not a date 'YYYY-MM-DD HH:MM:SS' or @SECONDS";
const char *const no_such_moment = "no such moment";
const char *const not_seconds = "not a number of seconds since the epoch";

struct DateCase {
    const char *name;
    const char *text;
    // Counted from 1970-01-01 00:00:00 without any zone offset, and negative before it. The start
    // of 2026 is 20454 days later, and 20454 * 86400 = 1767225600.
    long long seconds;
    const char *reason = nullptr;
};

void PrintTo(const DateCase &c, std::ostream *os) {
    *os << c.name;
}

// Seconds are taken up to 1099511627776 either way, and one more is refused. The leap day rows
// cover the rule of centuries: 2000 divides by 400 and has a February 29, 1900 does not.
const DateCase dates[] = {
    {"Epoch", "1970-01-01 00:00:00", 0},
    {"NewYear2026", "2026-01-01 00:00:00", 1767225600},
    {"EndOfAYear", "2026-12-31 23:59:59", 1798761599},
    {"LeapDay", "2024-02-29 12:00:00", 1709208000},
    {"LeapDayOfA400thYear", "2000-02-29 00:00:00", 951782400},
    {"BeforeTheEpoch", "1969-12-31 23:59:59", -1},
    {"Seconds", "@1767225600", 1767225600},
    {"SecondsBeforeTheEpoch", "@-1", -1},
    {"FarthestSeconds", "@1099511627776", 1099511627776},
    {"FarthestSecondsBack", "@-1099511627776", -1099511627776},
    {"FebruaryThirtieth", "2026-02-30 12:00:00", 0, no_such_moment},
    {"LeapDayOfAnOrdinaryYear", "2026-02-29 08:00:00", 0, no_such_moment},
    {"LeapDayOfACentury", "1900-02-29 00:00:00", 0, no_such_moment},
    {"AprilThirtyFirst", "2026-04-31 00:00:00", 0, no_such_moment},
    {"MonthThirteen", "2026-13-01 00:00:00", 0, no_such_moment},
    {"MonthZero", "2026-00-01 00:00:00", 0, no_such_moment},
    {"DayZero", "2026-01-00 00:00:00", 0, no_such_moment},
    {"HourTwentyFour", "2026-01-01 24:00:00", 0, no_such_moment},
    {"MinuteSixty", "2026-01-01 00:60:00", 0, no_such_moment},
    {"LeapSecond", "2026-06-30 23:59:60", 0, no_such_moment},
    {"DayWithoutTime", "2026-01-01", 0, not_a_date},
    {"Words", "yesterday", 0, not_a_date},
    {"Empty", "", 0, not_a_date},
    {"BlankForAZero", "2026-01- 1 00:00:00", 0, not_a_date},
    {"SignInTheMonth", "2026-+1-01 00:00:00", 0, not_a_date},
    {"TBetweenDayAndTime", "2026-01-01T00:00:00", 0, not_a_date},
    {"ZoneAfterTheTime", "2026-01-01 00:00:00Z", 0, not_a_date},
    {"ShortYear", "226-01-01 00:00:00", 0, not_a_date},
    {"OneDigitMonth", "2026-1-01 00:00:00", 0, not_a_date},
    {"SlashesForDashes", "2026/01/01 00:00:00", 0, not_a_date},
    {"SecondsEmpty", "@", 0, not_seconds},
    {"SecondsInWords", "@noon", 0, not_seconds},
    {"SecondsWithExponent", "@1e9", 0, not_seconds},
    {"SecondsWithPlusSign", "@+5", 0, not_seconds},
    {"SecondsWithFraction", "@1.5", 0, not_seconds},
    {"SecondsBeyondTheFarthest", "@1099511627777", 0, not_seconds},
    {"SecondsBeyondTheFarthestBack", "@-1099511627777", 0, not_seconds},
};

class StartDate : public testing::TestWithParam<DateCase> {};

TEST_P(StartDate, TakesRealMomentsInOneForm) {
    const DateCase &c = GetParam();
    if (c.reason != nullptr) {
        EXPECT_TRUE(rejects([&] { return start_date(c.text, reject); },
                            std::string("--start ") + c.text, c.reason));
        return;
    }
    EXPECT_EQ(start_date(c.text, reject), c.seconds);
    // A date is written back as it was read.
    if (c.text[0] != '@') {
        // Texts with @ are left out because the number does not keep the form it came from: "@-1"
        // and "1969-12-31 23:59:59" both give -1, and date_text can write only one text for it.
        EXPECT_EQ(date_text(c.seconds), c.text);
    }
}

INSTANTIATE_TEST_SUITE_P(Dates, StartDate, testing::ValuesIn(dates),
                         [](const auto &info) { return info.param.name; });

} // namespace
} // namespace paintshop::cmdutil
