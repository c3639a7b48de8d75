// Data races found in simulation: the fixtures of tests/sim/races, built
// with -fsanitize=thread against the access library, under paintshop_sim.
// A race is reported with its variable and its two accesses, by function
// and source line, and the report's replay command makes it again to the
// byte; a correctly synchronised program never reports one; and the points
// of choice at the shared accesses and the atomics find what a race, or a
// test and a set made apart on an atomic, does to a program's result.
#include "driver.hpp"
#include "schedules.hpp"
#include "strategies.hpp"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>

#ifndef RACES_SOURCE_DIR
#error "RACES_SOURCE_DIR must name the directory of the race fixtures"
#endif

namespace paintshop::sim {
namespace {

// One of a race's two accesses, as its report gives it:
// "write by thread 1 at 2 s, in painting (shop.c:61)".
struct Access {
    std::string kind;   // write, read, atomic write or atomic read
    std::string thread; // main, or thread N
    std::string at;     // the virtual time as the report writes it
    std::string function;
    std::string file;
    int line = 0;
};

struct Race {
    std::string at;       // the later access's time
    std::string variable; // as the report names it
    std::string pair;     // "a write by thread 0 and a read by thread 1"
    Access earlier, later;
};

const std::string kinds = "(atomic write|atomic read|write|read)";
const std::string thread_name = "(main|thread [0-9]+)";
const std::regex head("paintshop_sim: data race at ([0-9.]+ s) on (.+): "
                      "(an? " +
                      kinds + " by " + thread_name + " and an? " + kinds +
                      " by " + thread_name + "), neither before the other");
const std::regex access("paintshop_sim:   " + kinds + " by " + thread_name +
                        " at ([0-9.]+ s), in ([^ ]+) \\(([^:()]+):([0-9]+)\\)");

// The races that the run's standard error reports, in order. A report that
// does not keep to its form fails the test.
std::vector<Race> races_of(const Outcome &run) {
    std::vector<Race> races;
    auto lines = run.err_lines();
    for (size_t i = 0; i < lines.size(); i++) {
        if (lines[i].rfind("paintshop_sim: data race", 0) != 0)
            continue;
        std::smatch h, e, l;
        if (!std::regex_match(lines[i], h, head) || i + 2 >= lines.size() ||
            !std::regex_match(lines[i + 1], e, access) ||
            !std::regex_match(lines[i + 2], l, access)) {
            ADD_FAILURE() << "not a race's report at line " << i + 1 << "\n"
                          << describe(run);
            continue;
        }
        auto read = [](const std::smatch &m) {
            return Access{m[1], m[2], m[3], m[4], m[5], std::stoi(m[6])};
        };
        Race r{h[1], h[2], h[3], read(e), read(l)};
        // The first line names the two accesses as the next two give them.
        EXPECT_EQ(h[4], r.earlier.kind) << lines[i];
        EXPECT_EQ(h[5], r.earlier.thread) << lines[i];
        EXPECT_EQ(h[6], r.later.kind) << lines[i];
        EXPECT_EQ(h[7], r.later.thread) << lines[i];
        races.push_back(r);
        i += 2;
    }
    return races;
}

// A place in a fixture's source where one access of its race is made.
struct Site {
    const char *kind;
    const char *function;
    const char *mark; // "ACCESS: mark" on its line
};

// A record's stamp of the time as a report writes it: "3 s",
// "2.500000000 s".
std::string stamp_of(const std::string &when) {
    std::string number = when.substr(0, when.find(' '));
    return number.find('.') == std::string::npos ? number + ".000000000"
                                                 : number;
}

// The record's name of a thread as the report names it.
std::string record_name(const std::string &thread) {
    return thread == "main" ? thread : thread.substr(thread.find(' ') + 1);
}

struct Racy {
    const char *name;
    const char *program;
    std::vector<std::string> args;
    const char *source;
    const char *variable;
    std::vector<Site> sites; // where each of its two accesses may be
    const char *pair;        // what the first line must say of them; any
                             // two of the sites, one a write, when null
};

void PrintTo(const Racy &r, std::ostream *os) {
    *os << r.name;
}

const Racy racy[] = {
    {"UnlockedCounter",
     FIXTURE_COUNTER,
     {},
     "counter.c",
     "total",
     {{"read", "add", "the addition's read"},
      {"write", "add", "the addition's write"}},
     nullptr},
    {"FlagTestedWithoutItsLock",
     FIXTURE_DRYER,
     {},
     "dryer.c",
     "dryer_count",
     {{"read", "part", "the test without the lock"},
      {"write", "part", "the part counts itself in"},
      {"write", "part", "the part counts itself out"}},
     nullptr},
    {"RelaxedFlag",
     FIXTURE_MESSAGE,
     {"relaxed"},
     "message.c",
     "message",
     {{"write", "sender", "the message's write"},
      {"read", "receiver", "the message's read"}},
     "a write by thread 0 and a read by thread 1"},
};

// Whether the access was made at one of the sites.
testing::AssertionResult made_at(const Access &a, const Racy &r) {
    for (const Site &s : r.sites)
        if (a.kind == s.kind && a.function == s.function &&
            a.file == r.source &&
            a.line ==
                line_of(std::string(RACES_SOURCE_DIR) + "/" + r.source, s.mark))
            return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << a.kind << " by " << a.thread << " in " << a.function << " ("
           << a.file << ":" << a.line << ") is none of the race's sites";
}

class Reported : public testing::TestWithParam<Racy> {};

// Under every strategy the first race ends the run, with a report that
// names the variable and the two accesses, each where the source makes it,
// by two threads, one of them writing; the record marks it; and the
// report's replay command makes the same run again to the byte.
TEST_P(Reported, WithItsVariableAndBothLinesAndReplays) {
    const Racy &r = GetParam();
    for (const auto &options : every_strategy()) {
        SCOPED_TRACE(words(options));
        Outcome run = simulate(options, r.program, r.args);
        ASSERT_TRUE(exited_with(run, SIM_EXIT_RACE));
        std::vector<Race> races = races_of(run);
        ASSERT_EQ(races.size(), 1u) << describe(run);
        const Race &race = races[0];
        EXPECT_EQ(race.variable, r.variable);
        EXPECT_EQ(race.at, race.later.at);
        if (r.pair != nullptr) {
            EXPECT_EQ(race.pair, r.pair);
        }
        EXPECT_NE(race.earlier.thread, race.later.thread);
        EXPECT_TRUE(race.earlier.kind == "write" || race.later.kind == "write");
        EXPECT_TRUE(made_at(race.earlier, r));
        EXPECT_TRUE(made_at(race.later, r));

        auto marks = run.entries("race");
        ASSERT_EQ(marks.size(), 1u) << run.record;
        EXPECT_EQ(marks[0],
                  (Entry{stamp_of(race.at), record_name(race.later.thread),
                         "race", std::string("on ") + r.variable}));

        expect_same_by_replay_line(run);
    }
}

INSTANTIATE_TEST_SUITE_P(Races, Reported, testing::ValuesIn(racy),
                         [](const auto &info) { return info.param.name; });

struct Synchronised {
    const char *name;
    const char *program;
    std::vector<std::string> args;
    // What every run prints, in any order of its lines.
    std::vector<std::string> lines;
};

void PrintTo(const Synchronised &s, std::ostream *os) {
    *os << s.name;
}

const Synchronised synchronised[] = {
    {"LockedTwinOfTheFlag",
     FIXTURE_DRYER_LOCKED,
     {},
     {"part 0 dries", "part 1 dries", "part 2 dries", "part 3 dries"}},
    {"ReleaseAndAcquireOnTheFlag",
     FIXTURE_MESSAGE,
     {"release"},
     {"received 42"}},
};

// Fifty schedules: twenty random ones and fifteen of each depth of PCT.
std::vector<std::vector<std::string>> fifty_schedules() {
    std::vector<std::vector<std::string>> all;
    for (const Strategy &s : strategies)
        for (int seed = 0; seed < (s.options.empty() ? 20 : 15); seed++)
            all.push_back(seeded(s, seed));
    return all;
}

class NeverReported : public testing::TestWithParam<Synchronised> {};

TEST_P(NeverReported, OverFiftySchedules) {
    const Synchronised &s = GetParam();
    std::vector<std::string> lines = s.lines;
    std::sort(lines.begin(), lines.end());
    for (const auto &options : fifty_schedules()) {
        SCOPED_TRACE(words(options));
        Outcome run = simulate(options, s.program, s.args);
        ASSERT_TRUE(exited_with(run, 0));
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(run.entries("race").empty()) << run.record;
        auto out = run.out_lines();
        std::sort(out.begin(), out.end());
        EXPECT_EQ(out, lines);
    }
}

INSTANTIATE_TEST_SUITE_P(Races, NeverReported, testing::ValuesIn(synchronised),
                         [](const auto &info) { return info.param.name; });

// A wrong result that some schedule makes, which a search over seeds and
// strategies must find within a bound.
struct Wrong {
    const char *name;
    const char *program;
    std::vector<std::string> options; // every run's, before the schedule's
    int status;                       // of every run, right or wrong
    const char *variable; // that every race reported is on; none when null
    std::function<bool(const std::string &out)> shows;
    long bound; // schedules
};

void PrintTo(const Wrong &w, std::ostream *os) {
    *os << w.name;
}

const Wrong wrong[] = {
    // With every race reported and the run going on, some schedule holds a
    // thread up between the read and the write of an addition.
    {"UnlockedCounterLosesAnAddition",
     FIXTURE_COUNTER,
     {"--all-races"},
     SIM_EXIT_RACE,
     "total",
     [](const std::string &out) {
         int total = 0;
         return std::sscanf(out.c_str(), "total %d", &total) == 1 && total < 9;
     },
     100},
    {"FlagTestedWithoutItsLockOverfillsTheDryer",
     FIXTURE_DRYER,
     {"--all-races"},
     SIM_EXIT_RACE,
     "dryer_count",
     [](const std::string &out) {
         return out.find("capacity broken") != std::string::npos;
     },
     100},
    // Every access is atomic, so no run reports a race; some schedule
    // holds a thread up between its test and its set, and both win.
    {"TestAndSetApartOnAnAtomicLetTwoWin",
     FIXTURE_CLAIM,
     {},
     -1,
     nullptr,
     [](const std::string &out) {
         return out.size() >= 10 &&
                out.compare(out.size() - 10, 10, "2 winners\n") == 0;
     },
     100},
};

class FoundBySearch : public testing::TestWithParam<Wrong> {};

TEST_P(FoundBySearch, WithinItsBound) {
    const Wrong &w = GetParam();
    for (long k = 0; k < w.bound; k++) {
        const Strategy &s = strategies[k % 3];
        std::vector<std::string> options = w.options;
        for (const std::string &o : seeded(s, static_cast<int>(k / 3)))
            options.push_back(o);
        SCOPED_TRACE(words(options));
        Outcome run = simulate(options, w.program);
        if (w.status >= 0) {
            ASSERT_TRUE(exited_with(run, w.status));
        } else {
            ASSERT_TRUE(run.exited) << describe(run);
            EXPECT_NE(run.status, SIM_EXIT_RACE) << describe(run);
            EXPECT_EQ(run.err, "");
        }
        for (const Race &race : races_of(run))
            EXPECT_EQ(race.variable, w.variable ? w.variable : "");
        if (!w.shows(run.out))
            continue;
        if (w.status < 0) {
            EXPECT_TRUE(exited_with(run, 1));
        }
        std::printf("%s: found after %ld schedules (%s)\n", w.name, k + 1,
                    words(options).c_str());
        // A run that reported races replays by its report's command, the
        // others by their record's schedule.
        if (w.variable != nullptr)
            expect_same_by_replay_line(run);
        else
            expect_same_on_replay(run, w.program, {});
        return;
    }
    ADD_FAILURE() << "not found in " << w.bound << " schedules";
}

INSTANTIATE_TEST_SUITE_P(Races, FoundBySearch, testing::ValuesIn(wrong),
                         [](const auto &info) { return info.param.name; });

} // namespace
} // namespace paintshop::sim
