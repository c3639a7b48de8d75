// What the program prints and draws: the record's stamps on a pipe and on a
// terminal, scripted rand values, recorded srand calls, failed thread
// starts, and the program's own identity and status.
#include "driver.hpp"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <tuple>
#include <vector>

namespace paintshop::sim {
namespace {

struct Stamps {
    const char *name;
    Output output;
    const char *pending; // bytes of the first line that stdio still holds
};

const Stamps outputs[] = {
    {"Pipe", Output::pipe, "11"},
    {"Terminal", Output::terminal, "0"},
};

void PrintTo(const Stamps &s, std::ostream *os) {
    *os << s.name;
}

class Record : public testing::TestWithParam<Stamps> {};

// On a pipe everything stays in stdio's buffer until the main thread
// exits, so the stamps must come from the output calls and not from the
// writes that finally carry the bytes. A line ends in the call that writes
// its end, and text left without an end is a part.
TEST_P(Record, PairsEachLineWithItsTimeAndThread) {
    const Stamps &s = GetParam();
    const std::string pending = std::string("pending ") + s.pending;
    for (const char *seed : {"0", "1", "2"}) {
        SCOPED_TRACE(std::string("seed ") + seed);
        Outcome run = simulate({std::string("--seed=") + seed}, FIXTURE_STAMPS,
                               {}, s.output);
        ASSERT_TRUE(exited_with(run, 0));
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, "first line\n" + pending +
                               "\n"
                               "\tthread 0 at one  second \t\n"
                               "x\n"
                               "thread 0 started at three, ended at four\n"
                               "five\n"
                               "and five\n"
                               "main after join\n"
                               "tail without end");
        std::vector<Entry> expected = {
            {"0.000000000", "main", "out", "first line"},
            {"0.000000000", "main", "out", pending},
            {"1.000000000", "0", "out", "\tthread 0 at one  second \t"},
            {"2.000000000", "1", "out", "x"},
            {"4.000000000", "0", "out",
             "thread 0 started at three, ended at four"},
            {"5.000000000", "1", "out", "five"},
            {"5.000000000", "1", "out", "and five"},
            {"5.000000000", "main", "out", "main after join"},
            {"5.000000000", "main", "part", "tail without end"},
        };
        ASSERT_EQ(run.book.size(), expected.size() + 1) << describe(run);
        for (size_t i = 0; i < expected.size(); i++)
            EXPECT_EQ(run.book[i], expected[i]) << "record line " << i + 1;
        EXPECT_EQ(run.book.back().at, "5.000000000");
        EXPECT_EQ(run.book.back().kind, "schedule");
    }
}

INSTANTIATE_TEST_SUITE_P(Outputs, Record, testing::ValuesIn(outputs),
                         [](const auto &info) { return info.param.name; });

// Every call that can print a line on standard output, each one alone,
// on a pipe and on a terminal: the line is recorded at the time and with
// the thread of the call. (putc_unlocked and its kin are left out: an
// optimised build writes them into the buffer in line, past any call.)
const std::vector<std::string> output_calls = {
    "printf",         "fprintf",         "vprintf", "vfprintf", "puts",
    "fputs",          "putchar",         "putc",    "fputc",    "fwrite",
    "fputs_unlocked", "fwrite_unlocked", "write",   "dprintf",  "vdprintf",
};

class OutputCall
    : public testing::TestWithParam<std::tuple<std::string, Stamps>> {};

TEST_P(OutputCall, IsRecordedWithItsTimeAndThread) {
    auto [call, output] = GetParam();
    Outcome run = simulate({}, FIXTURE_OUTPUT_CALLS, {call}, output.output);
    ASSERT_TRUE(exited_with(run, 0));
    EXPECT_EQ(run.err, "standard error, not output\n");
    std::string line = "via " + call;
    EXPECT_EQ(run.out, line + "\nmain done\n");
    EXPECT_EQ(
        run.entries("out"),
        (std::vector<Entry>{{"1.000000000", "0", "out", line},
                            {"1.000000000", "main", "out", "main done"}}));
    EXPECT_EQ(run.entries("part"), std::vector<Entry>{});
}

INSTANTIATE_TEST_SUITE_P(Calls, OutputCall,
                         testing::Combine(testing::ValuesIn(output_calls),
                                          testing::ValuesIn(outputs)),
                         [](const auto &info) {
                             std::string name;
                             for (char c : std::get<0>(info.param))
                                 if (c != '_')
                                     name += c;
                             return name + "On" + std::get<1>(info.param).name;
                         });

// The C library's own draws after srand(seed), taken in this process,
// which has no runtime loaded.
std::vector<int> library_draws(unsigned seed, size_t count) {
    std::srand(seed);
    std::vector<int> draws;
    for (size_t i = 0; i < count; i++)
        draws.push_back(std::rand());
    return draws;
}

std::string main_line() {
    auto d = library_draws(1, 2);
    return "main draws " + std::to_string(d[0]) + " " + std::to_string(d[1]);
}

// --rand scripts: created thread k draws from group k modulo the number of
// groups, cycling; the main thread, not created by the program, draws as
// usual.
struct Script {
    const char *name;
    const char *script;
    std::vector<std::vector<int>> draws; // of threads 0, 1 and 2
};

const Script scripts[] = {
    {"TwoGroups", "5,6;7", {{5, 6, 5}, {7, 7, 7}, {5, 6, 5}}},
    {"OneGroupForAll", "9", {{9, 9, 9}, {9, 9, 9}, {9, 9, 9}}},
    {"ThreeGroups", "1,2,3;4;5,6", {{1, 2, 3}, {4, 4, 4}, {5, 6, 5}}},
    {"MoreGroupsThanThreads", "1;2;3;4", {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}}},
    {"LongerThanTheDraws",
     "10,20,30,40",
     {{10, 20, 30}, {10, 20, 30}, {10, 20, 30}}},
};

void PrintTo(const Script &s, std::ostream *os) {
    *os << s.name;
}

class Rand : public testing::TestWithParam<Script> {};

TEST_P(Rand, ScriptsEachCreatedThread) {
    const Script &s = GetParam();
    for (const char *seed : {"0", "3", "8"}) {
        SCOPED_TRACE(std::string("seed ") + seed);
        Outcome run = simulate(
            {std::string("--seed=") + seed, std::string("--rand=") + s.script},
            FIXTURE_DRAWS);
        ASSERT_TRUE(exited_with(run, 0));
        auto out = run.entries("out");
        ASSERT_EQ(out.size(), 4u) << describe(run);
        EXPECT_EQ(out[0], (Entry{"0.000000000", "main", "out", main_line()}));
        std::vector<Entry> expected, seen(out.begin() + 1, out.end());
        for (size_t k = 0; k < 3; k++) {
            std::string line = "thread " + std::to_string(k) + " draws";
            for (int d : s.draws[k])
                line += " " + std::to_string(d);
            expected.push_back({"0.000000000", std::to_string(k), "out", line});
        }
        auto by_thread = [](const Entry &a, const Entry &b) {
            return a.thread < b.thread;
        };
        std::sort(seen.begin(), seen.end(), by_thread);
        EXPECT_EQ(seen, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Scripts, Rand, testing::ValuesIn(scripts),
                         [](const auto &info) { return info.param.name; });

// Without --rand every thread draws from the C library's generator, as
// seeded: together the threads draw the next nine values after main's.
TEST(Rand, UnscriptedThreadsDrawAsUsual) {
    Outcome run = simulate({"--seed=4"}, FIXTURE_DRAWS);
    ASSERT_TRUE(exited_with(run, 0));
    auto lines = run.out_lines();
    ASSERT_EQ(lines.size(), 4u) << run.out;
    EXPECT_EQ(lines[0], main_line());
    std::vector<int> drawn;
    for (size_t i = 1; i < lines.size(); i++) {
        int id, a, b, c;
        ASSERT_EQ(std::sscanf(lines[i].c_str(), "thread %d draws %d %d %d", &id,
                              &a, &b, &c),
                  4)
            << lines[i];
        drawn.insert(drawn.end(), {a, b, c});
    }
    auto all = library_draws(1, 11);
    std::vector<int> expected(all.begin() + 2, all.end());
    std::sort(drawn.begin(), drawn.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(drawn, expected);
}

// Every srand call is in the record, with its time, thread and seed.
TEST(Srand, CallsAreRecorded) {
    for (const char *options : {"--seed=0", "--rand=1;2"}) {
        SCOPED_TRACE(options);
        Outcome run = simulate({options}, FIXTURE_DRAWS);
        ASSERT_TRUE(exited_with(run, 0));
        EXPECT_EQ(run.entries("srand"),
                  (std::vector<Entry>{{"0.000000000", "main", "srand", "1"},
                                      {"2.000000000", "1", "srand", "77"}}));
    }
}

// --fail-start=K: the K-th pthread_create fails with EAGAIN and starts
// nothing; the others start as usual. 4 is beyond the fixture's starts.
class FailStart : public testing::TestWithParam<int> {};

TEST_P(FailStart, MakesThatStartFailWithEagain) {
    const int k = GetParam();
    for (const char *seed : {"0", "6"}) {
        SCOPED_TRACE(std::string("seed ") + seed);
        Outcome run = simulate({std::string("--seed=") + seed,
                                "--fail-start=" + std::to_string(k)},
                               FIXTURE_STARTS);
        ASSERT_TRUE(exited_with(run, 0));
        EXPECT_EQ(run.err, "");
        std::vector<std::string> expected, creates;
        for (int i = 0; i < 3; i++) {
            std::string n = std::to_string(i);
            bool fails = i + 1 == k;
            creates.push_back("create " + n + (fails ? ": EAGAIN" : ": ok"));
            if (!fails)
                expected.push_back("part " + n + " started");
        }
        expected.insert(expected.end(), creates.begin(), creates.end());
        auto lines = run.out_lines();
        // The main thread's lines keep their order among themselves.
        std::vector<std::string> mains;
        for (const std::string &line : lines)
            if (line.rfind("create ", 0) == 0)
                mains.push_back(line);
        EXPECT_EQ(mains, creates);
        std::sort(lines.begin(), lines.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(lines, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Starts, FailStart, testing::Values(1, 2, 3, 4),
                         [](const auto &info) {
                             return "Start" + std::to_string(info.param);
                         });

// paintshop_sim runs the program in its own place: the same process, its
// arguments untouched, and its own way of ending.
struct Identity {
    const char *name;
    std::vector<std::string> args;
    int status;
    int signal;
};

const Identity identities[] = {
    {"ZeroStatus", {"0"}, 0, 0},
    {"OwnStatus", {"42"}, 42, 0},
    {"StatusOfTheRuntimesRange", {"80"}, 80, 0},
    {"OwnSignal", {"signal"}, 0, SIGUSR1},
    {"ArgumentsVerbatim",
     {"7", "two words", "", "--seed=5", "-h", "--", "--version"},
     7,
     0},
};

void PrintTo(const Identity &s, std::ostream *os) {
    *os << s.name;
}

class Program : public testing::TestWithParam<Identity> {};

TEST_P(Program, RunsInPlaceOfTheCommand) {
    const Identity &p = GetParam();
    Outcome run = simulate({}, FIXTURE_IDENTITY, p.args);
    if (p.signal != 0) {
        ASSERT_TRUE(killed_by(run, p.signal));
    } else {
        ASSERT_TRUE(exited_with(run, p.status));
    }
    std::string expected = "pid " + std::to_string(run.pid) + "\n";
    for (const std::string &arg : p.args)
        expected += "[" + arg + "]\n";
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(run.err, "");
}

INSTANTIATE_TEST_SUITE_P(Ends, Program, testing::ValuesIn(identities),
                         [](const auto &info) { return info.param.name; });

} // namespace
} // namespace paintshop::sim
