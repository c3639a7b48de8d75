// The report of a data race: its lines, byte for byte, with the variable,
// the two accesses, their threads, times, functions and source lines; the
// forms it takes without debug information, without symbols and without
// the module that reads the lines; the record's line; the status; every
// race with --all-races; and the replay that its command makes.
#include "driver.hpp"

#include "cmdutil/temporary.hpp"
#include "narrative/record.hpp"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace paintshop::sim {
namespace {

const std::string start_epoch = "1936776600";
const std::string start = "--start=@" + start_epoch;

// "in paint (race_report.c:39)", for the access marked what. Beside the
// sanitizers there is no fixture, and no line to find: its cases skip.
std::string source_place(const std::string &function, const std::string &what,
                         const std::string &source = RACE_REPORT_SOURCE) {
    if (source.empty())
        return "";
    return "in " + function + " (" +
           std::filesystem::path(source).filename().string() + ":" +
           std::to_string(line_of(source, what)) + ")";
}

std::string base_name(const std::string &path) {
    return std::filesystem::path(path).filename().string();
}

#define SKIP_WITHOUT_FIXTURE()                                                 \
    do {                                                                       \
        if (std::string(FIXTURE_RACE_REPORT).empty())                          \
            GTEST_SKIP() << "not built beside the sanitizers";                 \
    } while (0)

// The replay command that a report must print.
std::string expected_replay(const Outcome &run, const std::string &options,
                            const std::string &program,
                            const std::string &args) {
    return "paintshop_sim " + start + options + " --replay=" + run.schedule() +
           " --build-id=" + run.build_id + " -- " + program + " " + args;
}

// Where the int lives (the fixture's arguments, between blanks), and so
// what the report calls it; which accesses race on it.
struct Shape {
    const char *name;
    std::string args;
    std::string location;
    std::string first;   // line 1's words for the earlier access
    std::string earlier; // its own line, after the prefix
    std::string later;
};

std::vector<Shape> shapes() {
    const std::string write =
        "write by thread 0 at 0 s, " + source_place("paint", "paint writes");
    const std::string read =
        "read by thread 1 at 1 s, " + source_place("dry", "dry reads");
    return {
        {"Global", "global", "dryer_count", "a write", write, read},
        {"Heap", "heap", "4 bytes of the heap", "a write", write, read},
        {"MainsStack", "stack", "4 bytes of main's stack", "a write", write,
         read},
        {"ThreadsStack", "thread-stack", "4 bytes of thread 0's stack",
         "a write", write, read},
        {"Atomic", "atomic", "dryer_count", "an atomic write",
         "atomic write by thread 0 at 0 s, " +
             source_place("paint_atomically", "paint stores"),
         read},
        // The innermost function, where one is put into another.
        {"Inlined", "inlined", "dryer_count", "a write",
         "write by thread 0 at 0 s, " +
             source_place("paint_inline", "paint_inline writes"),
         read},
        // The lines are read from the modules as the running thread sees
        // them: the process's own list is gone with its main thread.
        {"AfterMainHasEnded", "global leave", "dryer_count", "a write", write,
         read},
    };
}

void PrintTo(const Shape &s, std::ostream *os) {
    *os << s.name;
}

std::vector<std::string> words(const std::string &text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

class Report : public testing::TestWithParam<Shape> {};

TEST_P(Report, NamesTheLocationTheAccessesAndTheirLines) {
    SKIP_WITHOUT_FIXTURE();
    const Shape &s = GetParam();
    Outcome run =
        simulate({start, "--seed=4"}, FIXTURE_RACE_REPORT, words(s.args));
    ASSERT_TRUE(exited_with(run, SIM_EXIT_RACE));
    // The run ends at the race, before the program prints anything.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err_lines(),
              (std::vector<std::string>{
                  "paintshop_sim: data race at 1 s on " + s.location + ": " +
                      s.first +
                      " by thread 0 and a read by thread 1, "
                      "neither before the other",
                  "paintshop_sim:   " + s.earlier,
                  "paintshop_sim:   " + s.later,
                  "paintshop_sim: replay: " +
                      expected_replay(run, "", FIXTURE_RACE_REPORT, s.args),
              }));
    // The record marks the race for the timeline, and its reader takes it.
    EXPECT_EQ(
        run.entries("race"),
        (std::vector<Entry>{{"1.000000000", "1", "race", "on " + s.location}}));
    Record record;
    std::istringstream in(run.record);
    ASSERT_TRUE(read_record(in, record)) << run.record;
    ASSERT_EQ(record.races.size(), 1u);
    EXPECT_EQ(record.races[0].at, 1.0);
    EXPECT_EQ(record.races[0].thread, "1");
    EXPECT_EQ(record.races[0].what, "on " + s.location);
    EXPECT_TRUE(record.ended);
}

// Addresses differ from run to run; a report has none, so that its replay
// says the same bytes.
TEST_P(Report, ReplayGivesTheSameBytes) {
    SKIP_WITHOUT_FIXTURE();
    const Shape &s = GetParam();
    Outcome run =
        simulate({start, "--seed=9"}, FIXTURE_RACE_REPORT, words(s.args));
    ASSERT_TRUE(exited_with(run, SIM_EXIT_RACE));
    Outcome again = run_line(replay_line(run));
    ASSERT_TRUE(exited_with(again, SIM_EXIT_RACE));
    EXPECT_EQ(again.err, run.err);
    EXPECT_EQ(again.out, run.out);
    EXPECT_EQ(again.record, run.record);
}

INSTANTIATE_TEST_SUITE_P(Locations, Report, testing::ValuesIn(shapes()),
                         [](const auto &info) { return info.param.name; });

// A C++ program's functions by their classes and namespaces, a const
// member function's too.
TEST(ReportInCxx, NamesMemberFunctionsByTheirClasses) {
    SKIP_WITHOUT_FIXTURE();
    Outcome run = simulate({start}, FIXTURE_RACE_REPORT_CXX);
    ASSERT_TRUE(exited_with(run, SIM_EXIT_RACE));
    auto err = run.err_lines();
    ASSERT_EQ(err.size(), 4u) << describe(run);
    EXPECT_EQ(err[0], "paintshop_sim: data race at 1 s on dryer: a write by "
                      "thread 0 and a read by thread 1, neither before the "
                      "other");
    EXPECT_EQ(err[1], "paintshop_sim:   write by thread 0 at 0 s, " +
                          source_place("shop::Dryer::paint", "paint writes",
                                       RACE_REPORT_CXX_SOURCE));
    EXPECT_EQ(err[2], "paintshop_sim:   read by thread 1 at 1 s, " +
                          source_place("shop::Dryer::dry", "dry reads",
                                       RACE_REPORT_CXX_SOURCE));
}

// The report without the lines that the debug information gives: a build
// without it (-g0) gives the function from the symbol table and the place
// as the instruction's offset in its file; a stripped one the offsets
// alone, a variable's too; and without the module that reads the lines,
// which the runtime looks for beside itself, the report goes on in the
// symbol table's words and says nothing else of it.
struct Form {
    const char *name;
    std::string program;
    bool without_lines_module;
    bool symbols;
};

void PrintTo(const Form &f, std::ostream *os) {
    *os << f.name;
}

const Form forms[] = {
    {"WithoutDebugInfo", FIXTURE_RACE_REPORT_BARE, false, true},
    {"WithoutSymbols", FIXTURE_RACE_REPORT_STRIPPED, false, false},
    {"WithoutTheLinesModule", FIXTURE_RACE_REPORT, true, true},
};

// Runs the fixture as paintshop_sim would from a directory of its own that
// holds its runtime and nothing else.
Outcome without_lines_module(const std::vector<std::string> &args) {
    namespace fs = std::filesystem;
    std::optional<std::string> made =
        cmdutil::temporary_directory("paintshop-lines");
    if (!made)
        throw std::runtime_error("cannot make a directory");
    const fs::path dir = *made;
    const fs::path sim = dir / "paintshop_sim";
    fs::copy_file(SIM_COMMAND, sim);
    fs::copy_file(SIM_RUNTIME, dir / base_name(SIM_RUNTIME));
    std::vector<std::string> argv = {sim.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    Outcome run = execute(argv);
    fs::remove_all(dir);
    return run;
}

// A line with each offset into a loaded file ("race_report+0x12ac") made
// "+0x?": the offsets are the build's, the words around them the report's.
std::string without_offsets(std::string line) {
    const std::string mark = "+0x";
    for (size_t at = line.find(mark); at != std::string::npos;
         at = line.find(mark, at + mark.size())) {
        size_t digits = at + mark.size(), end = digits;
        while (end < line.size() &&
               std::isxdigit(static_cast<unsigned char>(line[end])))
            end++;
        line.replace(digits, end - digits, "?");
    }
    return line;
}

class ReportForm : public testing::TestWithParam<Form> {};

TEST_P(ReportForm, GivesTheSymbolTablesWords) {
    SKIP_WITHOUT_FIXTURE();
    const Form &f = GetParam();
    Outcome run = f.without_lines_module
                      ? without_lines_module({start, "--", f.program, "global"})
                      : simulate({start}, f.program, {"global"});
    ASSERT_TRUE(exited_with(run, SIM_EXIT_RACE));
    auto err = run.err_lines();
    ASSERT_EQ(err.size(), 4u) << describe(run);
    const std::string offset = base_name(f.program) + "+0x?";
    const std::string location =
        f.symbols ? "dryer_count" : "4 bytes at " + offset;
    const std::vector<std::string> expected = {
        "paintshop_sim: data race at 1 s on " + location +
            ": a write by thread 0 and a read by thread 1, neither before "
            "the other",
        "paintshop_sim:   write by thread 0 at 0 s" +
            std::string(f.symbols ? ", in paint" : "") + " (" + offset + ")",
        "paintshop_sim:   read by thread 1 at 1 s" +
            std::string(f.symbols ? ", in dry" : "") + " (" + offset + ")",
    };
    for (size_t i = 0; i < expected.size(); i++)
        EXPECT_EQ(without_offsets(err[i]), expected[i]);
    // The offsets are the same in every run of the build.
    if (!f.without_lines_module) {
        EXPECT_EQ(run_line(replay_line(run)).err, run.err);
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, ReportForm, testing::ValuesIn(forms),
                         [](const auto &info) { return info.param.name; });

// Two races at two places, each made three times by the same two
// instructions: the first ends the run; with --all-races each is reported
// once, the program runs to its end, and the run ends with the race's
// status, however the program ends, and the command that replays it all.
std::vector<std::string> race_lines(const std::string &variable) {
    return {"paintshop_sim: data race at 1 s on " + variable +
                ": a write by thread 0 and a read by thread 1, neither "
                "before the other",
            "paintshop_sim:   write by thread 0 at 0 s, " +
                source_place("painter", "painter writes " + variable),
            "paintshop_sim:   read by thread 1 at 1 s, " +
                source_place("dryer", "dryer reads " + variable)};
}

TEST(FirstRace, EndsTheRun) {
    SKIP_WITHOUT_FIXTURE();
    Outcome run = simulate({start}, FIXTURE_RACE_REPORT, {"twice"});
    ASSERT_TRUE(exited_with(run, SIM_EXIT_RACE));
    auto lines = race_lines("dryer_count");
    lines.push_back("paintshop_sim: replay: " +
                    expected_replay(run, "", FIXTURE_RACE_REPORT, "twice"));
    EXPECT_EQ(run.err_lines(), lines);
    EXPECT_EQ(run.entries("race").size(), 1u);
}

class AllRaces : public testing::TestWithParam<const char *> {};

TEST_P(AllRaces, ReportsEachOnceAndEndsWithTheRacesStatus) {
    SKIP_WITHOUT_FIXTURE();
    Outcome run = simulate({start, "--all-races"}, FIXTURE_RACE_REPORT,
                           {"twice", GetParam()});
    ASSERT_TRUE(exited_with(run, SIM_EXIT_RACE));
    // The program ran to its end, its output flushed.
    EXPECT_EQ(run.out, "the dryer read 4\n");
    auto lines = race_lines("dryer_count");
    for (const std::string &line : race_lines("paint_count"))
        lines.push_back(line);
    lines.push_back("paintshop_sim: replay: " +
                    expected_replay(run, " --all-races", FIXTURE_RACE_REPORT,
                                    std::string("twice ") + GetParam()));
    EXPECT_EQ(run.err_lines(), lines);
    EXPECT_EQ(
        run.entries("race"),
        (std::vector<Entry>{{"1.000000000", "1", "race", "on dryer_count"},
                            {"1.000000000", "1", "race", "on paint_count"}}));
    ASSERT_FALSE(run.book.empty());
    EXPECT_EQ(run.book.back().kind, "schedule");
    Outcome again = run_line(replay_line(run));
    ASSERT_TRUE(exited_with(again, SIM_EXIT_RACE));
    EXPECT_EQ(again.err, run.err);
    EXPECT_EQ(again.out, run.out);
    EXPECT_EQ(again.record, run.record);
}

INSTANTIATE_TEST_SUITE_P(Ends, AllRaces,
                         testing::Values("return", "exit", "_exit",
                                         "pthread_exit"),
                         [](const auto &info) {
                             std::string name = info.param;
                             return name == "_exit" ? std::string("QuickExit")
                                    : name == "pthread_exit"
                                        ? std::string("MainThreadExits")
                                    : name == "exit" ? std::string("Exit")
                                                     : std::string("Return");
                         });

// The lines module, and libdw with it, is loaded for a race's report and
// never before: a run without a race has only the C library's calls.
TEST(LinesModule, IsLoadedOnlyForARacesReport) {
    SKIP_WITHOUT_FIXTURE();
    Outcome none =
        simulate({start}, FIXTURE_RACE_REPORT, {"locked", "modules"});
    EXPECT_TRUE(exited_with(none, 3));
    EXPECT_EQ(none.out, "the dryer read 1\nlibdw not loaded\n");
    Outcome two = simulate({start, "--all-races"}, FIXTURE_RACE_REPORT,
                           {"twice", "modules"});
    EXPECT_TRUE(exited_with(two, SIM_EXIT_RACE));
    EXPECT_EQ(two.out, "the dryer read 4\nlibdw loaded\n");
}

// A program without a race keeps its own status and says nothing more.
TEST(AllRacesWithoutARace, KeepsTheProgramsStatus) {
    SKIP_WITHOUT_FIXTURE();
    Outcome run = simulate({start, "--all-races"}, FIXTURE_RACE_REPORT_BARE,
                           {"locked", "exit"});
    EXPECT_TRUE(exited_with(run, 3));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.entries("race").size(), 0u);
}

} // namespace
} // namespace paintshop::sim
