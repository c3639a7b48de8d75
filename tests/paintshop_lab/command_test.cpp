// paintshop_lab run, as a user meets it: the narrative it prints for each
// shop, the files it writes, its verdict on a faulty shop, and its errors.

#include "driver.hpp"
#include "lab.hpp"
#include "narrative/narrative.hpp"
#include "narrative/record.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace paintshop::lab {
namespace {

using sim::execute;
using sim::Outcome;

// paintshop_lab's default start, 2026-01-01 00:00:00 UTC.
const std::string START = "@1767225600";

// One shop for every LabRun test. The name is the SHOP word given to paintshop_lab and the program
// is what paintshop_sim runs for comparison, so both must stand for the same shop or the expected
// narrative is another shop's.
struct ShopCase {
    // Serves three ends: the shop's name on the command line, the key for find_shop, and the
    // suffix of the test's name. GoogleTest accepts only letters, digits and underscores there,
    // and each name only once.
    const char *name;
    const char *program;
    // paintshop_sim's options for the run that paintshop_lab makes by
    // default: the endless shop is stopped after 300 shop seconds.
    std::vector<std::string> stop;
    // The option that must give another run: the seeded shops draw anew
    // for another start, the unseeded ones only get another schedule.
    std::string other;
};

// GoogleTest finds this overload by the type's namespace, so it has to stay beside ShopCase.
// Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const ShopCase &c, std::ostream *os) {
    *os << c.name;
}

// The 300 in the endless row is tied to the 300 that the event count below puts into stopped_at.
// Change one and the other must follow, or the reading is told of another end than the record has.
const ShopCase shops_[] = {
    {"parity", PARITY, {}, "--start=@1767225601"},
    {"random", RANDOM, {}, "--seed=1"},
    {"fair", FAIR, {}, "--start=@1767225601"},
    {"endless", ENDLESS, {"--stop=300:INT"}, "--seed=1"},
};

class LabRun : public testing::TestWithParam<ShopCase> {};

// The narrative is the shop's own output, line for line, each line with the
// exact time at which the shop printed it; and it keeps every rule.
TEST_P(LabRun, PrintsTheShopsLinesWithTheirTimes) {
    const ShopCase &c = GetParam();
    // Seed 0 and START are spelled out here because the run of paintshop_lab below is given
    // neither. The test so holds its defaults to these values as well as its output.
    std::vector<std::string> options = {"--seed=0", "--start=" + START};
    options.insert(options.end(), c.stop.begin(), c.stop.end());
    Outcome shop = sim::simulate(options, c.program);
    std::string expected = narrative_of(shop);
    // Guards against an empty comparison: a shop that printed next to nothing would give a short
    // narrative that could match without showing much.
    ASSERT_GT(shop.entries("out").size(), 10u) << sim::describe(shop);

    Outcome run = lab({"run", c.name});
    EXPECT_TRUE(sim::exited_with(run, 0));
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(run.err, "paintshop_lab: paintshop_" + std::string(c.name) +
                           ": every rule holds\n");
}

// The same shop, seed and start give the same bytes in every output; the
// outputs are whole, the CSV has a row per event, and another seed or start
// gives another run.
TEST_P(LabRun, GivesTheSameBytesForTheSameRun) {
    const ShopCase &c = GetParam();
    Folder dir;
    // Each run's files are kept in the order of the loop over extensions below: .svg, .json, .csv.
    // Index 2 is therefore the CSV, which the count of rows relies on.
    std::vector<std::string> files[2];
    std::string outs[2];
    for (int k = 0; k < 2; k++) {
        std::string n = std::to_string(k);
        // The slash binds tighter than the plus, so the path in the folder is made first and the
        // option's name is put in front of it. The two runs differ in nothing but these file
        // names, 0.svg against 1.svg and so on.
        Outcome run = lab({"run", c.name, "--svg=" + dir / (n + ".svg"),
                           "--trace=" + dir / (n + ".json"),
                           "--csv=" + dir / (n + ".csv")});
        ASSERT_TRUE(sim::exited_with(run, 0));
        outs[k] = run.out;
        for (const char *ext : {".svg", ".json", ".csv"})
            files[k].push_back(read_file(dir / (n + ext)));
    }
    EXPECT_EQ(outs[0], outs[1]);
    EXPECT_EQ(files[0], files[1]);
    // The whole listing is compared, not just the presence of the six files, so one extra name in
    // the folder fails the test.
    EXPECT_EQ(dir.listing(), "0.csv\n0.json\n0.svg\n1.csv\n1.json\n1.svg\n")
        << "a temporary file was left behind";

    // A row per event of the reading of the same run's record.
    std::vector<std::string> options = {"--seed=0", "--start=" + START};
    options.insert(options.end(), c.stop.begin(), c.stop.end());
    Outcome shop = sim::simulate(options, c.program);
    std::istringstream record_text(shop.record);
    Record record;
    ASSERT_TRUE(read_record(record_text, record));
    const Shop *s = find_shop(c.name);
    // Tells the reading when the shop was stopped, since paintshop_sim cut the endless shop short
    // at 300 shop seconds. The other shops end by themselves and get 0.
    record.narrative.stopped_at = s->endless ? 300 : 0;
    Reading reading = s->read(record.narrative);
    size_t rows = 0;
    // Counts line ends in place of parsing the CSV. With a heading line and a line end after each
    // row, 25 events make 26 line ends. A line break inside a field, or a last row without its
    // line end, would upset the count.
    for (char ch : files[0][2])
        rows += ch == '\n';
    EXPECT_EQ(rows, reading.events.size() + 1);
    EXPECT_GT(reading.events.size(), 0u);

    // Only standard output is compared, so this run writes no files. The option in other has to
    // change the narrative itself: a changed schedule that leaves the printed lines and times
    // alike would fail here.
    Outcome other = lab({"run", c.name, c.other});
    ASSERT_TRUE(sim::exited_with(other, 0));
    EXPECT_NE(other.out, outs[0]) << c.other << " gave the same run";
}

// In English every line has its meaning, at its time.
TEST_P(LabRun, TellsEveryLineInEnglish) {
    const ShopCase &c = GetParam();
    Outcome plain = lab({"run", c.name});
    Outcome english = lab({"run", c.name, "--english"});
    ASSERT_TRUE(sim::exited_with(english, 0));
    std::vector<std::string> p = plain.out_lines(), e = english.out_lines();
    // The loop below uses one index for both lists, so the sizes must agree before it starts.
    ASSERT_EQ(e.size(), p.size());
    for (size_t i = 0; i < e.size(); i++) {
        // The time in front, up to and with its two blanks, stays.
        size_t text = p[i].find(" s  ") + 4;
        // In a line such as \"12.50 s  text\" the mark \" s  \" is found at 5, and adding its four
        // characters gives 9, where the text begins. The first nine characters must be equal in
        // both languages.
        EXPECT_EQ(e[i].substr(0, text), p[i].substr(0, text));
        // A line with nothing after its time has nothing to translate, and its two empty texts
        // would be equal, so it is left out of the comparison.
        if (p[i].size() > text) {
            EXPECT_NE(e[i].substr(text), p[i].substr(text)) << "not told";
        }
        // A line that was answered with these words would differ from the shop's text too, and so
        // pass the comparison above. It has to be ruled out separately.
        EXPECT_EQ(e[i].find("not a line"), std::string::npos) << e[i];
    }
}

INSTANTIATE_TEST_SUITE_P(Shops, LabRun, testing::ValuesIn(shops_),
                         [](const auto &info) { return info.param.name; });

// A shop that breaks a rule: status 1, the rule and its line, a timeline
// that shows where, and the command that runs it again, which does.
TEST(LabVerdict, NamesTheRuleAFaultyShopBreaks) {
    Folder dir;
    // The program is given by its path and without --as, so the rules it is held to come from its
    // file name, as the paintshop_parity in the verdict shows.
    Outcome run = lab({"run", FAULTY_PARITY, "--svg=" + dir / "t.svg"});
    ASSERT_TRUE(sim::exited_with(run, 1));
    std::vector<std::string> err = run.err_lines();
    // Exactly two lines are expected, the verdict and the command that repeats the run. The
    // assertion stops the test before err[0] and err[1] are read from a shorter list.
    ASSERT_EQ(err.size(), 2u) << run.err;
    // Calling rfind with position 0 can match only at the very start, which makes it a test for a
    // prefix. The verdict is checked in two pieces because the line number between them is not
    // fixed by this test, nor is the part's number after them.
    EXPECT_EQ(err[0].rfind("paintshop_lab: paintshop_parity: line ", 0), 0u)
        << err[0];
    EXPECT_NE(err[0].find(": drying must last 2 seconds: part "),
              std::string::npos)
        << err[0];
    // Ends right after --replay= on purpose: cutting this prefix off the second line leaves the
    // schedule string at the front of the rest.
    std::string again =
        "paintshop_lab: the same run again: paintshop_lab run " +
        std::string(FAULTY_PARITY) + " --start=" + START + " --replay=";
    ASSERT_EQ(err[1].rfind(again, 0), 0u) << err[1];
    EXPECT_NE(read_file(dir / "t.svg").find("drying must last 2 seconds"),
              std::string::npos);

    // The schedule, then the build-id of the program that made it.
    std::string rest = err[1].substr(again.size());
    // The rest reads as the schedule, one blank, then --build-id= and its digits. The first blank
    // ends the schedule, so this split holds only while a schedule string contains no blank.
    size_t blank = rest.find(' ');
    ASSERT_NE(blank, std::string::npos) << err[1];
    EXPECT_EQ(rest.substr(blank + 1).rfind("--build-id=", 0), 0u) << err[1];
    // The start is given again as the printed command has it, but no seed, since a replay refuses
    // one. The build-id is left out, so the schedule and the start alone must bring back the same
    // output.
    Outcome replayed = lab({"run", FAULTY_PARITY, "--start=" + START,
                            "--replay=" + rest.substr(0, blank)});
    EXPECT_TRUE(sim::exited_with(replayed, 1));
    EXPECT_EQ(replayed.out, run.out);
    // Only the verdict is compared, not the line with the command. Using at() turns an empty
    // standard error into a failed test by its exception, where plain indexing would read past the
    // end.
    EXPECT_EQ(replayed.err_lines().at(0), err[0]);
}

// On the real clock the lines come as the shop prints them, stamped with
// the real seconds since the start; the endless shop is stopped after
// --for seconds. The shop's first line comes after 0 to 10 s of delay, so
// a run of 12 s has lines. The reading judges their order and safety; the
// stamps come in order and within the real time that the command took,
// however slowly a loaded machine delivered them.
TEST(LabReal, WatchesTheEndlessShopForItsTime) {
    // Taken before the command starts and read again after it has ended, so the difference is an
    // upper bound for every stamp. The steady clock is not moved when the system's time is set.
    const auto started = std::chrono::steady_clock::now();
    Outcome run = lab({"run", "endless", "--real", "--for=12"});
    const std::chrono::duration<double> took =
        std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(sim::exited_with(run, 0)) << run.err;
    EXPECT_EQ(run.err, "paintshop_lab: paintshop_endless: every rule holds\n");
    std::vector<std::string> lines = run.out_lines();
    // Without this, a run that printed nothing would pass, as the loop below would check no line
    // at all.
    ASSERT_FALSE(lines.empty());
    double before = 0;
    for (const std::string &l : lines) {
        double at = -1;
        char s = 0;
        // The blank in the format skips any white space and %c takes the next character. \"3.27 s
        // text\" gives 3.27 and 's', hence a result of 2; a line without a number in front gives
        // less.
        ASSERT_EQ(std::sscanf(l.c_str(), "%lf %c", &at, &s), 2) << l;
        EXPECT_EQ(s, 's') << l;
        // Equal stamps are allowed, since two lines printed within the same hundredth of a second
        // carry the same number.
        EXPECT_GE(at, before) << l;
        // The stamp is printed to the hundredth, rounded.
        EXPECT_LE(at - 0.005, took.count()) << l;
        before = at;
    }
}

// One wrong command line and how it must end. In the table, status 2 stands for arguments that are
// refused, 3 for a program that cannot be run, and 4 for an output that cannot be written.
struct Misuse {
    const char *name;
    std::vector<std::string> args;
    int status;
    std::string message; // the whole of standard error
};

void PrintTo(const Misuse &m, std::ostream *os) {
    *os << m.name;
}

// Ends the messages of status 2 only; those of status 3 and 4 close with a bare line end. It must
// be defined above the table, because objects in one source file are initialised in the order of
// their definitions and the rows copy it.
const std::string see = " (see paintshop_lab --help)\n";

const std::string NOT_A_SCRIPT = "not values separated by , and ;";
const std::string REAL_TAKES_NO =
    "paintshop_lab: --real: the real clock takes no --seed, --start, "
    "--replay, --limit, --strategy, --spurious or --rand" +
    see;

// Some rows fix how words are split. In \"-s -e\" the second word is an option of run, so -s lacks
// its value; in \"--seed -x\" it is none, so -x is taken as the value and refused as a number. A
// missing value is reported under the option as typed, -s, but a bad value under the long name:
// \"-s 7x\" is told as --seed 7x.
const Misuse misuses[] = {
    {"NoCommand",
     {},
     2,
     "paintshop_lab: no command: the command is run, compare or check" + see},
    {"UnknownCommand",
     {"paint"},
     2,
     "paintshop_lab: unknown command paint: the command is run, compare or "
     "check" +
         see},
    {"NoShop", {"run"}, 2, "paintshop_lab: run: no shop given" + see},
    {"UnknownShop",
     {"run", "kitchen"},
     2,
     "paintshop_lab: unknown shop kitchen: not parity, random, fair, endless "
     "or a path" +
         see},
    {"TwoShops",
     {"run", "parity", "fair"},
     2,
     "paintshop_lab: fair: one shop at a time" + see},
    {"UnknownOption",
     {"run", "parity", "--colour"},
     2,
     "paintshop_lab: --colour: not an option of run" + see},
    {"UnknownShortOption",
     {"run", "parity", "-q"},
     2,
     "paintshop_lab: -q: not an option of run" + see},
    {"MissingValue",
     {"run", "parity", "--seed"},
     2,
     "paintshop_lab: --seed: needs a value" + see},
    {"MissingValueBeforeAnOption",
     {"run", "parity", "--svg", "--trace"},
     2,
     "paintshop_lab: --svg: needs a value" + see},
    {"MissingValueOfALetterBeforeALetter",
     {"run", "parity", "-s", "-e"},
     2,
     "paintshop_lab: -s: needs a value" + see},
    {"MissingValueAmidLetters",
     {"run", "parity", "-es"},
     2,
     "paintshop_lab: -s: needs a value" + see},
    {"FlagGivenAValue",
     {"run", "parity", "--english=yes"},
     2,
     "paintshop_lab: --english: takes no value" + see},
    {"UnknownOptionWithAValue",
     {"run", "parity", "--colour=red"},
     2,
     "paintshop_lab: --colour: not an option of run" + see},
    {"UnknownLetterAmidLetters",
     {"run", "parity", "-eq"},
     2,
     "paintshop_lab: -q: not an option of run" + see},
    {"SeedNotALetterOfRun",
     {"run", "parity", "--seed", "-x"},
     2,
     "paintshop_lab: --seed -x: not a whole number from 0 to "
     "18446744073709551615" +
         see},
    {"NegativeSeed",
     {"run", "parity", "--seed=-1"},
     2,
     "paintshop_lab: --seed -1: not a whole number from 0 to "
     "18446744073709551615" +
         see},
    {"SeedTooLarge",
     {"run", "parity", "--seed=18446744073709551616"},
     2,
     "paintshop_lab: --seed 18446744073709551616: not a whole number from 0 "
     "to 18446744073709551615" +
         see},
    {"SeedNotANumber",
     {"run", "parity", "-s", "7x"},
     2,
     "paintshop_lab: --seed 7x: not a whole number from 0 to "
     "18446744073709551615" +
         see},
    {"ForZero",
     {"run", "endless", "--for=0"},
     2,
     "paintshop_lab: --for 0: not a number of seconds above 0 and at most "
     "86400" +
         see},
    {"ForNegative",
     {"run", "endless", "--for=-5"},
     2,
     "paintshop_lab: --for -5: not a number of seconds above 0 and at most "
     "86400" +
         see},
    {"ForTooLong",
     {"run", "endless", "--for=86401"},
     2,
     "paintshop_lab: --for 86401: not a number of seconds above 0 and at "
     "most 86400" +
         see},
    {"ForNotANumber",
     {"run", "endless", "--for=nan"},
     2,
     "paintshop_lab: --for nan: not a number of seconds above 0 and at most "
     "86400" +
         see},
    {"ForAShopThatEnds",
     {"run", "fair", "--for=60"},
     2,
     "paintshop_lab: --for: only the endless shop runs for a given time; "
     "paintshop_fair ends by itself" +
         see},
    {"StartNoSuchDay",
     {"run", "parity", "--start=2026-02-29 08:00:00"},
     2,
     "paintshop_lab: --start 2026-02-29 08:00:00: no such moment" + see},
    {"StartNotADate",
     {"run", "parity", "--start=yesterday"},
     2,
     "paintshop_lab: --start yesterday: not a date 'YYYY-MM-DD HH:MM:SS' or "
     "@SECONDS" +
         see},
    {"StartNotSeconds",
     {"run", "parity", "--start=@1e9"},
     2,
     "paintshop_lab: --start @1e9: not a number of seconds since the epoch" +
         see},
    {"ReplayNotASchedule",
     {"run", "parity", "--replay=3ab"},
     2,
     "paintshop_lab: --replay 3ab: the schedule string has a character that "
     "is not a choice at character 1" +
         see},
    {"ReplayCountOfZero",
     {"run", "parity", "--replay=ab0"},
     2,
     "paintshop_lab: --replay ab0: the schedule string has a count of 0 at "
     "character 3" +
         see},
    {"ReplayEmpty",
     {"run", "parity", "--replay="},
     2,
     "paintshop_lab: --replay: the schedule string is empty" + see},
    {"ReplayWithSeed",
     {"run", "parity", "--replay=ab", "--seed=1"},
     2,
     "paintshop_lab: --replay: a replay takes no --seed or --strategy" + see},
    {"RealWithSeed", {"run", "parity", "--real", "--seed=1"}, 2, REAL_TAKES_NO},
    {"RealWithLimit",
     {"run", "parity", "--real", "--limit=5"},
     2,
     REAL_TAKES_NO},
    {"NoLimit",
     {"run", "parity", "--limit=0"},
     2,
     "paintshop_lab: --limit 0: not a number of seconds above 0 and at most "
     "86400" +
         see},
    {"LimitNotANumber",
     {"run", "parity", "-l", "soon"},
     2,
     "paintshop_lab: --limit soon: not a number of seconds above 0 and at "
     "most 86400" +
         see},
    {"EmptyFileName",
     {"run", "parity", "--csv="},
     2,
     "paintshop_lab: --csv: an empty file name" + see},
    {"NotAShopsProgram",
     {"run", "/bin/true"},
     2,
     "paintshop_lab: /bin/true: not a shop's program (its name must be "
     "paintshop_parity, paintshop_random, paintshop_fair or "
     "paintshop_endless, or --as name its shop)" +
         see},
    {"MissingProgram",
     {"run", "/nonexistent/paintshop_parity"},
     3,
     "paintshop_lab: cannot run /nonexistent/paintshop_parity: No such file "
     "or directory\n"},
    {"UnwritableFile",
     {"run", "parity", "--svg=/nonexistent/t.svg"},
     4,
     "paintshop_lab: cannot write /nonexistent/t.svg: No such file or "
     "directory\n"},
    {"StrategyUnknown",
     {"run", "parity", "--strategy=fifo"},
     2,
     "paintshop_lab: --strategy fifo: not random, pct:D or pct:D:K" + see},
    {"PctOfDepthZero",
     {"run", "parity", "--strategy=pct:0"},
     2,
     "paintshop_lab: --strategy depth 0: not a whole number from 1 to 64" +
         see},
    {"PctTooDeep",
     {"run", "parity", "-S", "pct:65"},
     2,
     "paintshop_lab: --strategy depth 65: not a whole number from 1 to 64" +
         see},
    {"PctOfNoSteps",
     {"run", "parity", "--strategy=pct:2:0"},
     2,
     "paintshop_lab: --strategy steps 0: not a whole number from 1 to "
     "9223372036854775807" +
         see},
    {"PctWithoutDepth",
     {"run", "parity", "--strategy=pct:"},
     2,
     "paintshop_lab: --strategy depth : not a whole number from 1 to 64" + see},
    {"StrategyMissingValue",
     {"run", "parity", "-S"},
     2,
     "paintshop_lab: -S: needs a value" + see},
    {"SpuriousGivenAValue",
     {"run", "parity", "--spurious=yes"},
     2,
     "paintshop_lab: --spurious: takes no value" + see},
    {"RandEmpty",
     {"run", "parity", "--rand="},
     2,
     "paintshop_lab: --rand : " + NOT_A_SCRIPT + see},
    {"RandEmptyValue",
     {"run", "parity", "--rand=1,,2"},
     2,
     "paintshop_lab: --rand 1,,2: " + NOT_A_SCRIPT + see},
    {"RandEndsInAComma",
     {"run", "parity", "--rand=1,2,"},
     2,
     "paintshop_lab: --rand 1,2,: " + NOT_A_SCRIPT + see},
    {"RandEndsInASemicolon",
     {"run", "parity", "--rand=1;"},
     2,
     "paintshop_lab: --rand 1;: " + NOT_A_SCRIPT + see},
    {"RandWithABlank",
     {"run", "parity", "--rand=1, 2"},
     2,
     "paintshop_lab: --rand 1, 2: " + NOT_A_SCRIPT + see},
    {"RandNegative",
     {"run", "parity", "--rand=-1"},
     2,
     "paintshop_lab: --rand -1: " + NOT_A_SCRIPT + see},
    {"RandAboveRandMax",
     {"run", "parity", "--rand=2147483648"},
     2,
     "paintshop_lab: --rand 2147483648: not a value from 0 to 2147483647" +
         see},
    {"AsUnknown",
     {"run", "/bin/true", "--as=kitchen"},
     2,
     "paintshop_lab: --as kitchen: not parity, random, fair or endless" + see},
    {"AsByProgramName",
     {"run", "/bin/true", "--as=paintshop_fair"},
     2,
     "paintshop_lab: --as paintshop_fair: not parity, random, fair or "
     "endless" +
         see},
    {"AsOfAShopByItsName",
     {"run", "parity", "--as=fair"},
     2,
     "paintshop_lab: --as fair: parity is a shop by its name; --as names the "
     "shop of a program given by its path" +
         see},
    {"AsOfAMissingProgram",
     {"run", "/nonexistent/shop", "--as=parity"},
     3,
     "paintshop_lab: cannot run /nonexistent/shop: No such file or "
     "directory\n"},
    {"AsOfAFolder",
     {"run", "/", "--as=parity"},
     3,
     "paintshop_lab: cannot run /: Is a directory\n"},
    {"ForWithAsOfAShopThatEnds",
     {"run", "/bin/true", "--as=fair", "--for=5"},
     2,
     "paintshop_lab: --for: only the endless shop runs for a given "
     "time; "
     "paintshop_fair ends by itself" +
         see},
    {"ReplayWithStrategy",
     {"run", "parity", "--replay=ab", "--strategy=pct:2"},
     2,
     "paintshop_lab: --replay: a replay takes no --seed or "
     "--strategy" +
         see},
    {"RealWithStrategy",
     {"run", "parity", "--real", "--strategy=pct:2"},
     2,
     REAL_TAKES_NO},
    {"RealWithSpurious", {"run", "parity", "--real", "-w"}, 2, REAL_TAKES_NO},
    {"RealWithRand", {"run", "parity", "--real", "--rand=3"}, 2, REAL_TAKES_NO},
    {"BuildIdWithoutAReplay",
     {"run", "parity", "--build-id=feed"},
     2,
     "paintshop_lab: --build-id: only a replay is held to a build-id" + see},
    {"BuildIdOfOddDigits",
     {"run", "parity", "--replay=ab", "--build-id=abc"},
     2,
     "paintshop_lab: --build-id abc: not a build-id: 2 to 128 "
     "hexadecimal "
     "digits, two a byte" +
         see},
};

class LabMisuse : public testing::TestWithParam<Misuse> {};

// Standard error is compared whole, so a second line or a changed word fails. Standard output must
// stay empty: a misuse has to end the command before any of the narrative is printed.
TEST_P(LabMisuse, EndsWithOneLineAndItsStatus) {
    const Misuse &m = GetParam();
    Outcome run = lab(m.args);
    EXPECT_TRUE(sim::exited_with(run, m.status));
    EXPECT_EQ(run.err, m.message);
    EXPECT_EQ(run.out, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, LabMisuse, testing::ValuesIn(misuses),
                         [](const auto &info) { return info.param.name; });

// A file that cannot be written is found before the run, and leaves
// nothing behind; what becomes of a write that fails, the places of
// output_test.cpp show.
TEST(LabOutput, LeavesNoPartialFile) {
    Folder dir;
    // Mode 0500 lets the owner list and enter the folder but not create a file in it, which is
    // what makes the write to t.csv fail.
    ASSERT_EQ(mkdir((dir / "locked").c_str(), 0500), 0);
    Outcome locked = lab({"run", "parity", "--csv=" + dir / "locked/t.csv"});
    // Root is not held back by the permission bits, so under root the file could be made and the
    // error would not appear. The checks are skipped there, though the command has been run.
    if (geteuid() != 0) {
        EXPECT_TRUE(sim::exited_with(locked, 4));
        EXPECT_EQ(locked.err, "paintshop_lab: cannot write " +
                                  dir / "locked/t.csv" +
                                  ": Permission denied\n");
    }
    // Here the output's name is itself a folder. That fails for root as well, so these checks need
    // no condition.
    Outcome folder = lab({"run", "parity", "--trace=" + dir / "locked"});
    EXPECT_TRUE(sim::exited_with(folder, 4));
    EXPECT_EQ(folder.err, "paintshop_lab: cannot write " + dir / "locked" +
                              ": Is a directory\n");
    EXPECT_EQ(folder.out, "");
    EXPECT_EQ(dir.listing(), "locked\n") << "a temporary file was left";
}

// Standard output that cannot be written is an error, not a success.
TEST(LabOutput, ReportsAStandardOutputThatFails) {
    // Three ways of writing to standard output are tried: a narrative, the help, and the version
    // asked for after a command and its shop.
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"run", "parity"},
          std::vector<std::string>{"--help"},
          std::vector<std::string>{"run", "fair", "--version"}}) {
        // The words are joined with blanks and not quoted, and a shell splits them again. An
        // argument added to this list must hold no blank or character that is special to the
        // shell.
        std::string line = std::string(LAB);
        for (const std::string &a : args)
            line += " " + a;
        // Each write to /dev/full fails as if the disk were full. A shell is used for the
        // redirection, and the expected complaint on standard error is thrown away, so only the
        // status is judged.
        int status = std::system((line + " >/dev/full 2>/dev/null").c_str());
        // system() returns a wait status, not the exit status. WEXITSTATUS has a meaning only
        // after a normal exit, so WIFEXITED is asked first and a crash counts as a failure.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 4) << line;
    }
}

TEST(LabHelp, GivesUsageAndVersion) {
    Outcome help = lab({"--help"});
    EXPECT_TRUE(sim::exited_with(help, 0));
    // Only the opening of the help is fixed, so options may be added or reworded further down
    // without touching this test.
    EXPECT_EQ(help.out.rfind("Usage: paintshop_lab run SHOP [OPTION...]\n"
                             "       paintshop_lab compare [SHOP...] "
                             "[OPTION...]\n",
                             0),
              0u)
        << help.out;
    for (const char *command : {"run", "compare"}) {
        Outcome usage = lab({command, "--help"});
        EXPECT_TRUE(sim::exited_with(usage, 0));
        EXPECT_EQ(usage.out.rfind(
                      "Usage: paintshop_lab " + std::string(command) + " ", 0),
                  0u)
            << usage.out;
        EXPECT_NE(usage.out.find("Exit status: 0 "), std::string::npos);
    }
    Outcome version = lab({"--version"});
    EXPECT_TRUE(sim::exited_with(version, 0));
    // PAINTSHOP_VERSION is joined to its neighbours by the compiler, which works only while the
    // macro is a string literal.
    EXPECT_EQ(version.out, "paintshop_lab (paintshop) " PAINTSHOP_VERSION "\n");
    EXPECT_EQ(lab({"compare", "--version"}).out, version.out);
}

// More groups or values than the runtime holds.
std::string repeated(const char *separator, int times) {
    // Starts with one value and adds a separator and a value each time, so the result holds one
    // value more than times says. With \";\" and 2 it is \"1;1;1\", with 64 it has 65 groups.
    std::string s = "1";
    for (int k = 0; k < times; k++)
        s += separator + std::string("1");
    return s;
}

// A seed, a start, a strategy, a script of rand values or a build-id that
// neither command can take: paintshop_lab and paintshop_sim check them in
// one place and say the same of them, each after its own name; a script,
// the runtime's own reader checks before the program runs.
struct SharedValue {
    const char *name;
    // The option and its value in one word, since the same string is handed unchanged to both
    // commands as a single argument.
    std::string option;
};

void PrintTo(const SharedValue &v, std::ostream *os) {
    *os << v.name;
}

// The rows hold no message, as the test compares the two commands with each other; the wording
// itself is fixed by the misuses table. Several values lie just past a limit: 18446744073709551616
// is one more than 64 bits can hold, and 2147483648 is one above the greatest rand value.
const SharedValue shared_values[] = {
    {"SeedNegative", "--seed=-1"},
    {"SeedWithPlusSign", "--seed=+1"},
    {"SeedBeyondSixtyFourBits", "--seed=18446744073709551616"},
    {"StartNoSuchDay", "--start=2026-02-29 08:00:00"},
    {"StartLeapSecond", "--start=2026-06-30 23:59:60"},
    {"StartWithABlank", "--start=2026-03- 1 08:00:00"},
    {"StartNotADate", "--start=yesterday"},
    {"StartNotSeconds", "--start=@1e9"},
    {"StartTooFar", "--start=@1099511627777"},
    {"StrategyUnknown", "--strategy=fifo"},
    {"StrategyInCapitals", "--strategy=PCT:2"},
    {"PctOfDepthZero", "--strategy=pct:0"},
    {"PctOfNoSteps", "--strategy=pct:2:0"},
    {"PctOfStepsNotANumber", "--strategy=pct:2:x"},
    {"PctWithTwoColonsMore", "--strategy=pct:2:3:4"},
    {"RandEmpty", "--rand="},
    {"RandEmptyValue", "--rand=1,,2"},
    {"RandBeginsWithASemicolon", "--rand=;1"},
    {"RandWithAPlusSign", "--rand=+1"},
    {"RandAboveRandMax", "--rand=2147483648"},
    {"RandOfSixtyFiveGroups", "--rand=" + repeated(";", 64)},
    {"RandOfAGroupOf257Values", "--rand=" + repeated(",", 256)},
    {"BuildIdNotHexadecimal", "--build-id=xy"},
    {"BuildIdEmpty", "--build-id="},
};

class SharedValues : public testing::TestWithParam<SharedValue> {};

TEST_P(SharedValues, AreRejectedInTheSameWordsByBothCommands) {
    const std::string &option = GetParam().option;
    Outcome by_lab = lab({"run", "parity", option});
    // The two dashes end paintshop_sim's own options, and what follows is the program to run.
    Outcome by_sim = sim::execute({SIM_COMMAND, option, "--", PARITY});
    ASSERT_TRUE(sim::exited_with(by_lab, 2));
    ASSERT_TRUE(sim::exited_with(by_sim, 2));
    const std::string lab_name = "paintshop_lab: ",
                      sim_name = "paintshop_sim: ";
    ASSERT_EQ(by_lab.err.rfind(lab_name, 0), 0u) << by_lab.err;
    ASSERT_EQ(by_sim.err.rfind(sim_name, 0), 0u) << by_sim.err;
    // Sizes are unsigned, so on a shorter message the subtractions below would wrap round to huge
    // numbers. Asking for more than both ends together also makes sure that some words remain to
    // compare.
    ASSERT_GT(by_lab.err.size(), lab_name.size() + see.size());
    ASSERT_EQ(by_lab.err.substr(by_lab.err.size() - see.size()), see);
    // Cuts the name from the front of both messages and the hint about --help from the end of
    // paintshop_lab's. The hint holds the line end, so one is put back: \"paintshop_lab: X (see
    // paintshop_lab --help)\" becomes X and a line end, which is what \"paintshop_sim: X\" leaves.
    // A hint in paintshop_sim's message would fail the test.
    EXPECT_EQ(
        by_lab.err.substr(lab_name.size(),
                          by_lab.err.size() - lab_name.size() - see.size()) +
            "\n",
        by_sim.err.substr(sim_name.size()));
}

INSTANTIATE_TEST_SUITE_P(Values, SharedValues, testing::ValuesIn(shared_values),
                         [](const auto &info) { return info.param.name; });

} // namespace
} // namespace paintshop::lab
