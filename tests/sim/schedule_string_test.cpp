// The schedule string on its own (sim/schedule.h), as the runtime writes it
// and as paintshop_sim, the lab, the record's reader and these tests read
// it: choices written and read back, the counts of runs of equal choices,
// the options beyond the letters in brackets, the limits of the letters,
// the numbers and the counts, the strings that are not schedule strings and
// what is said of them, and the runtime's statuses.
#include "schedule.h"

#include <climits>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace paintshop::sim {
namespace {

std::string written(const std::vector<int> &choices) {
    schedule_writer writer{};
    for (int option : choices)
        EXPECT_TRUE(schedule_add(&writer, option));
    char *text = schedule_write(&writer);
    schedule_writer_free(&writer);
    std::string s = text != nullptr ? text : "(no memory)";
    std::free(text);
    return s;
}

// The choices that the reader gives, and how it stops.
struct Reading {
    std::vector<int> choices;
    schedule_status end;
};

Reading read(const std::string &text) {
    Reading r;
    schedule_reader reader;
    schedule_read_from(&reader, text.c_str());
    int option = -1;
    while ((r.end = schedule_read(&reader, &option)) == SCHEDULE_CHOICE)
        r.choices.push_back(option);
    // Once stopped, it stays stopped, and says the same again.
    EXPECT_EQ(schedule_read(&reader, &option), r.end) << text;
    return r;
}

std::vector<int> repeat(int option, size_t n) {
    return std::vector<int>(n, option);
}

// Choices and the one string that the writer makes of them.
struct RoundTrip {
    const char *name;
    std::vector<int> choices;
    std::string text;
};

void PrintTo(const RoundTrip &c, std::ostream *os) {
    *os << c.name;
}

const RoundTrip round_trips[] = {
    {"NoChoices", {}, ""},
    {"OneChoice", {0}, "a"},
    {"TwoEqualChoicesAreARun", {1, 1}, "b2"},
    {"RunsOfManyDigits", repeat(3, 1000), "d1000"},
    {"AlternatingChoicesHaveNoCounts", {0, 1, 0, 1}, "abab"},
    {"RunsBetweenSingleChoices", {2, 0, 0, 0, 2, 5, 5}, "ca3cf2"},
    {"LastSmallLetter", {25}, "z"},
    {"FirstCapital", {26}, "A"},
    {"LastCapital", {51, 51}, "Z2"},
    {"CapitalsAndSmallLettersApart", {25, 26, 26, 25}, "zA2z"},
    {"RunEndsWhereAnotherBegins", {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 5}, "e11f"},
    {"FirstOptionWithoutALetter", {52}, "[52]"},
    {"RunOfAnOptionWithoutALetter", {1000, 1000, 1000}, "[1000]3"},
    {"LettersAndBracketsApart", {51, 52, 0, 52, 53}, "Z[52]a[52][53]"},
    {"CountAfterBracketsThenALetter", {60, 60, 2, 2, 2}, "[60]2c3"},
    {"LargestOption", {INT_MAX, INT_MAX}, "[2147483647]2"},
};

class Schedule : public testing::TestWithParam<RoundTrip> {};

TEST_P(Schedule, IsWrittenInItsShortestFormAndReadBack) {
    const RoundTrip &c = GetParam();
    EXPECT_EQ(written(c.choices), c.text);
    Reading r = read(c.text);
    EXPECT_EQ(r.choices, c.choices);
    EXPECT_EQ(r.end, SCHEDULE_END);
    long long n = -2;
    EXPECT_EQ(schedule_check(c.text.c_str(), &n), nullptr);
    EXPECT_EQ(n, static_cast<long long>(c.choices.size()));
}

INSTANTIATE_TEST_SUITE_P(RoundTrips, Schedule, testing::ValuesIn(round_trips),
                         [](const auto &info) { return info.param.name; });

// Strings that the writer never makes but that are schedule strings all
// the same: what they count, and the writer's form of them.
struct Readable {
    const char *name;
    std::string text;
    long long choices;
    std::string shortest; // empty: too long to write back here
};

void PrintTo(const Readable &c, std::ostream *os) {
    *os << c.name;
}

const Readable readables[] = {
    {"CountOfOne", "a1", 1, "a"},
    {"RunsOfOneLetterApart", "b2b3", 5, "b5"},
    {"LargestCount", "a" + std::to_string(LONG_MAX), LONG_MAX, ""},
    {"CountsThatAddUpToTheMost", "a" + std::to_string(LLONG_MAX - 1) + "b",
     LLONG_MAX, ""},
    // The options that have a letter may be written in brackets too.
    {"FirstLetterInBrackets", "[0]", 1, "a"},
    {"LastLetterInBrackets", "[51]2", 2, "Z2"},
    {"BracketsAndLetterOfOneOption", "[25]z2", 3, "z3"},
    {"CountOfOneAfterBrackets", "[52]1", 1, "[52]"},
};

class ReadableSchedule : public testing::TestWithParam<Readable> {};

TEST_P(ReadableSchedule, CountsItsChoices) {
    const Readable &c = GetParam();
    long long n = -2;
    EXPECT_EQ(schedule_check(c.text.c_str(), &n), nullptr);
    EXPECT_EQ(n, c.choices);
    if (!c.shortest.empty()) {
        EXPECT_EQ(written(read(c.text).choices), c.shortest);
    }
}

INSTANTIATE_TEST_SUITE_P(Strings, ReadableSchedule,
                         testing::ValuesIn(readables),
                         [](const auto &info) { return info.param.name; });

// Strings that are not schedule strings: how far the reader gets, how it
// stops, what a check says of them, and where the fault is, counting the
// string's characters from 1.
struct Malformed {
    const char *name;
    std::string text;
    std::vector<int> before; // the choices read before the fault
    schedule_status end;
    std::string problem;
    size_t at; // the fault's character
};

void PrintTo(const Malformed &c, std::ostream *os) {
    *os << c.name;
}

const std::string not_a_choice = "has a character that is not a choice";
const std::string zero_count = "has a count of 0";
const std::string leading_zero = "has a count that begins with 0";
const std::string huge_count = "has a count that is too large";
const std::string unclosed = "has a bracket that is not closed";
const std::string not_a_digit =
    "has a character in brackets that is not a digit";
const std::string huge_option = "has an option that is too large";
const std::string option_zero = "has an option that begins with 0";

const Malformed malformed[] = {
    {"CountFirst", "3a", {}, SCHEDULE_NOT_A_CHOICE, not_a_choice, 1},
    {"Blank", "ab c", {0, 1}, SCHEDULE_NOT_A_CHOICE, not_a_choice, 3},
    {"Sign", "a-2", {0}, SCHEDULE_NOT_A_CHOICE, not_a_choice, 2},
    {"BeforeSmallLetters", "a`", {0}, SCHEDULE_NOT_A_CHOICE, not_a_choice, 2},
    {"AfterSmallLetters", "{", {}, SCHEDULE_NOT_A_CHOICE, not_a_choice, 1},
    {"BeforeCapitals", "@", {}, SCHEDULE_NOT_A_CHOICE, not_a_choice, 1},
    {"AfterCapitalsAndBracket",
     "Z\\",
     {51},
     SCHEDULE_NOT_A_CHOICE,
     not_a_choice,
     2},
    {"ClosingBracketAlone", "a]", {0}, SCHEDULE_NOT_A_CHOICE, not_a_choice, 2},
    {"NotAscii", "a\xc3\xa9", {0}, SCHEDULE_NOT_A_CHOICE, not_a_choice, 2},
    // Read as a run without end, a count of 0 would replay for ever.
    {"CountOfZero", "b2a0", {1, 1}, SCHEDULE_ZERO_COUNT, zero_count, 4},
    {"CountOfZeroFirst", "a0b", {}, SCHEDULE_ZERO_COUNT, zero_count, 2},
    {"CountOfZeros", "ca000", {2}, SCHEDULE_ZERO_COUNT, zero_count, 3},
    {"LeadingZero", "a05", {}, SCHEDULE_LEADING_ZERO, leading_zero, 2},
    {"CountTooLarge",
     "c2a" + std::to_string(LONG_MAX) + "0",
     {2, 2},
     SCHEDULE_HUGE_COUNT,
     huge_count,
     4},
    // An unclosed bracket is placed at the bracket, a character that does
    // not belong inside brackets at itself, and what is wrong with the
    // number at its first digit.
    {"BracketAtTheEnd", "Z[", {51}, SCHEDULE_UNCLOSED, unclosed, 2},
    {"BracketUnclosed", "ab[52", {0, 1}, SCHEDULE_UNCLOSED, unclosed, 3},
    {"LetterInBrackets", "[5a]", {}, SCHEDULE_NOT_A_DIGIT, not_a_digit, 3},
    {"LetterInUnclosedBracket",
     "[5a",
     {},
     SCHEDULE_NOT_A_DIGIT,
     not_a_digit,
     3},
    {"SignInBrackets", "[-52]", {}, SCHEDULE_NOT_A_DIGIT, not_a_digit, 2},
    {"BlankInBrackets", "a[5 2]", {0}, SCHEDULE_NOT_A_DIGIT, not_a_digit, 4},
    {"BracketsInBrackets", "[[52]]", {}, SCHEDULE_NOT_A_DIGIT, not_a_digit, 2},
    {"EmptyBrackets",
     "b[]",
     {1},
     SCHEDULE_NO_OPTION,
     "has brackets with no option in them",
     2},
    {"OptionWithLeadingZero",
     "[052]",
     {},
     SCHEDULE_OPTION_ZERO,
     option_zero,
     2},
    {"ZeroWithLeadingZero", "a[00]", {0}, SCHEDULE_OPTION_ZERO, option_zero, 3},
    {"OptionTooLarge",
     "[52][2147483648]",
     {52},
     SCHEDULE_HUGE_OPTION,
     huge_option,
     6},
    {"OptionFarTooLarge",
     "[" + std::string(40, '9') + "]",
     {},
     SCHEDULE_HUGE_OPTION,
     huge_option,
     2},
    // A count after brackets is read, and refused, as after a letter.
    {"CountOfZeroAfterBrackets",
     "[52]0",
     {},
     SCHEDULE_ZERO_COUNT,
     zero_count,
     5},
    {"LeadingZeroAfterBrackets",
     "[52]2[60]07",
     {52, 52},
     SCHEDULE_LEADING_ZERO,
     leading_zero,
     10},
    {"CountTooLargeAfterBrackets",
     "[99]" + std::to_string(LONG_MAX) + "0",
     {},
     SCHEDULE_HUGE_COUNT,
     huge_count,
     5},
};

class MalformedSchedule : public testing::TestWithParam<Malformed> {};

TEST_P(MalformedSchedule, IsRefusedAtItsFault) {
    const Malformed &c = GetParam();
    Reading r = read(c.text);
    EXPECT_EQ(r.choices, c.before);
    EXPECT_EQ(r.end, c.end);
    EXPECT_EQ(schedule_problem(c.end), c.problem);
    long long n = -2;
    const char *problem = schedule_check(c.text.c_str(), &n);
    ASSERT_NE(problem, nullptr);
    EXPECT_EQ(problem, c.problem);
    EXPECT_EQ(n, -1);
    char explained[128];
    schedule_explain(c.text.c_str(), explained, sizeof explained);
    EXPECT_EQ(explained, c.problem + " at character " + std::to_string(c.at));
}

// The reader of a run places the fault where the check does.
TEST_P(MalformedSchedule, IsPlacedByTheReaderAsByTheCheck) {
    const Malformed &c = GetParam();
    schedule_reader reader;
    schedule_read_from(&reader, c.text.c_str());
    int option;
    schedule_status status;
    while ((status = schedule_read(&reader, &option)) == SCHEDULE_CHOICE)
        ;
    char fault[128], explained[128];
    schedule_fault(&reader, status, fault, sizeof fault);
    schedule_explain(c.text.c_str(), explained, sizeof explained);
    EXPECT_STREQ(fault, explained);
}

INSTANTIATE_TEST_SUITE_P(Strings, MalformedSchedule,
                         testing::ValuesIn(malformed),
                         [](const auto &info) { return info.param.name; });

// Counts that each fit but together are more choices than can be counted,
// placed at the option of the run that is too many: its letter, or its
// opening bracket.
TEST(MalformedSchedule, WithMoreChoicesThanCanBeCountedIsRefused) {
    for (std::string last : {"b", "[52]", "[52]2"}) {
        std::string first = "a" + std::to_string(LLONG_MAX);
        std::string text = first + last;
        SCOPED_TRACE(text);
        long long n = -2;
        const char *problem = schedule_check(text.c_str(), &n);
        ASSERT_NE(problem, nullptr);
        EXPECT_STREQ(problem, "has more choices than can be counted");
        EXPECT_EQ(n, -1);
        char explained[128];
        schedule_explain(text.c_str(), explained, sizeof explained);
        EXPECT_EQ(explained,
                  "has more choices than can be counted at character " +
                      std::to_string(first.size() + 1));
    }
}

// A schedule string has nothing to explain.
TEST(MalformedSchedule, ExplainsNothingInAScheduleString) {
    char explained[128] = "untouched";
    schedule_explain("a3ba", explained, sizeof explained);
    EXPECT_STREQ(explained, "");
}

// A string that ends is a problem only to a run that wants more choices.
TEST(MalformedSchedule, EndingIsAProblemOnlyToTheRun) {
    EXPECT_STREQ(schedule_problem(SCHEDULE_END), "ends before the run");
    EXPECT_EQ(read("").end, SCHEDULE_END);
}

// Every option below 52 has its letter, and every letter its option;
// nothing else is a letter.
TEST(ScheduleLetters, AreTheOptionsOneToOne) {
    ASSERT_EQ(SCHEDULE_LETTERS, 52);
    std::string letters;
    for (int option = 0; option < SCHEDULE_LETTERS; option++) {
        letters += schedule_letter(option);
        EXPECT_EQ(schedule_option(schedule_letter(option)), option);
    }
    EXPECT_EQ(letters, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    for (int c = 0; c < 256; c++)
        if (letters.find(static_cast<char>(c)) == std::string::npos) {
            EXPECT_EQ(schedule_option(static_cast<char>(c)), -1) << c;
        }
}

// The stop's signals by the names that its report gives them.
TEST(SignalName, IsTheSignalsOwnOrItsNumber) {
    char name[32];
    EXPECT_STREQ(sim_signal_name(SIGWINCH, name, sizeof name), "SIGWINCH");
    EXPECT_STREQ(sim_signal_name(SIGINT, name, sizeof name), "SIGINT");
    EXPECT_STREQ(sim_signal_name(SIGRTMIN + 2, name, sizeof name),
                 ("signal " + std::to_string(SIGRTMIN + 2)).c_str());
    char small[5];
    EXPECT_STREQ(sim_signal_name(SIGWINCH, small, sizeof small), "SIGW");
}

// The runtime's own statuses are 80 to 90, and no others.
TEST(RuntimeStatus, IsEightyToNinety) {
    const int statuses[] = {SIM_EXIT_DEADLOCK,    SIM_EXIT_MISUSE,
                            SIM_EXIT_UNMODELLED,  SIM_EXIT_DIVERGED,
                            SIM_EXIT_BAD_SETTING, SIM_EXIT_HUNG};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(statuses[i], 80 + i);
    EXPECT_EQ(SIM_EXIT_RAN_ON, 86);
    EXPECT_EQ(SIM_EXIT_RECORD, 87);
    EXPECT_EQ(SIM_EXIT_STATIC, 88);
    EXPECT_EQ(SIM_EXIT_UNSEEN, 89);
    EXPECT_EQ(SIM_EXIT_RACE, 90);
    for (int status = 0; status < 256; status++)
        EXPECT_EQ(sim_exit_is_runtime(status) != 0,
                  status >= 80 && status <= 90)
            << status;
}

} // namespace
} // namespace paintshop::sim
