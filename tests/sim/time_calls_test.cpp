// The calls that wait for or read time by other names than the sleeps and
// the clocks: poll and select without descriptors, the clocks' resolution,
// the C library's syscall, the timers and their signals, and the real
// sleeps that the runtime cannot see, which the watchdog reports.
#include "driver.hpp"

#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace paintshop::sim {
namespace {

// A run of a fixture in one mode: how it must end, what it prints, the
// first line of its report, and its record without the schedule.
struct Case {
    const char *name;
    const char *fixture;
    const char *mode;
    // Doubles as the switch of the test: a value of 0 or more is checked with exited_with, a
    // negative one sends the test to killed_by with the signal below.
    int status; // the exit status, or -1 when it dies of a signal
    // Read when status is negative; the rows that exit by themselves put 0 here.
    int signal; // that signal
    // The whole of standard output, compared byte for byte, so each line needs its newline here,
    // though the entries in book have none.
    const char *out;
    // For a status of SIM_EXIT_UNMODELLED this holds just the words for the call, which the test
    // passes through unmodelled() to get the full line. "the clone system call" becomes
    // "paintshop_sim: unmodelled call at 0 s: main calls the clone system call, which the runtime
    // does not model".
    const char *err; // the first line of standard error, or ""
    // Left empty, this means two things: with status 0 the record is not compared at all, with
    // another status the record must hold nothing before its schedule.
    std::vector<Entry> book;
};

// GoogleTest finds this by the type of its argument and prints the case's name where it would
// otherwise dump the bytes of the struct.
void PrintTo(const Case &c, std::ostream *os) {
    *os << c.name;
}

// The time and the thread are fixed in the text, so a row that uses this must reach its call in
// main before virtual time has moved.
std::string unmodelled(const std::string &call) {
    return "paintshop_sim: unmodelled call at 0 s: main calls " + call +
           ", which the runtime does not model";
}

// The entry for one printed line: ns is virtual time in nanoseconds since the start of the run,
// and line comes without its newline.
Entry out(long long ns, const char *thread, const char *line) {
    return {stamp(ns), thread, "out", line};
}

// The entry for a signal at its virtual time. The thread is the one that takes the signal, or "-"
// when the signal's default action ends the program, as in AlarmByDefaultEndsTheProgram; the
// number is written in decimal.
Entry delivered(long long ns, const char *thread, int signo) {
    return {stamp(ns), thread, "signal", std::to_string(signo)};
}

// The long long factor keeps the product out of int: ms(4500) is 4500000000, more than 32 bits
// hold.
constexpr long long ms(long long n) {
    return n * 1000000LL;
}

// The times in a row must agree with each other. PosixTimerSignalsEveryInterval fires first at 500
// ms and then each 250 ms, so its fourth signal comes at 500 + 3 * 250 = 1250 ms, the "1.250" of
// its output. In SignalsGoToTheLowestLiveThread, thread 0 prints its last line at 2.7 s, so the
// signal of 3 s goes to thread 1. In SyscallReadsAndWaitsOnTheVirtualClock, realtime is monotonic
// plus 1767225600, which holds while a run without options starts there.
const Case cases[] = {
    // poll, ppoll, select and pselect without descriptors.
    {"PollThriceBesideASleeper",
     FIXTURE_WAITS,
     "poll",
     0,
     0,
     "poll 1 returned 0\npoll 2 returned 0\npoll 3 returned 0\nmain woke\n",
     "",
     {out(ms(1500), "0", "poll 1 returned 0"),
      out(ms(3000), "0", "poll 2 returned 0"),
      out(ms(4500), "0", "poll 3 returned 0"),
      out(seconds(10), "main", "main woke")}},
    {"PollOnNegativeDescriptors",
     FIXTURE_WAITS,
     "negative",
     0,
     0,
     "poll returned 0, revents 0 0\n",
     "",
     {out(ms(750), "main", "poll returned 0, revents 0 0")}},
    {"Ppoll",
     FIXTURE_WAITS,
     "ppoll",
     0,
     0,
     "ppoll returned 0\n",
     "",
     {out(ms(250), "main", "ppoll returned 0")}},
    {"SelectLeavesNoTime",
     FIXTURE_WAITS,
     "select",
     0,
     0,
     "select returned 0, left 0.000000\n",
     "",
     {out(ms(2500), "main", "select returned 0, left 0.000000")}},
    {"PselectOnEmptySets",
     FIXTURE_WAITS,
     "pselect",
     0,
     0,
     "pselect returned 0\n",
     "",
     {out(ms(1125), "main", "pselect returned 0")}},
    {"ZeroTimeoutLooksAtDescriptors",
     FIXTURE_WAITS,
     "look",
     0,
     0,
     "poll looked: 1\nselect looked: 1\n",
     "",
     {out(0, "main", "poll looked: 1"), out(0, "main", "select looked: 1")}},
    {"PollWithDescriptorsAndATimeout",
     FIXTURE_WAITS,
     "poll_wait",
     SIM_EXIT_UNMODELLED,
     0,
     "",
     "poll with descriptors and a timeout",
     {}},
    {"PollWithDescriptorsAndNoTimeout",
     FIXTURE_WAITS,
     "poll_ever",
     SIM_EXIT_UNMODELLED,
     0,
     "",
     "poll with descriptors and no timeout",
     {}},
    {"SelectWithDescriptorsAndATimeout",
     FIXTURE_WAITS,
     "select_wait",
     SIM_EXIT_UNMODELLED,
     0,
     "",
     "select with descriptors and a timeout",
     {}},
    {"SelectWithDescriptorsAndNoTimeout",
     FIXTURE_WAITS,
     "select_ever",
     SIM_EXIT_UNMODELLED,
     0,
     "",
     "select with descriptors and no timeout",
     {}},
    {"PollForeverIsADeadlockThatSaysSo",
     FIXTURE_WAITS,
     "forever",
     SIM_EXIT_DEADLOCK,
     0,
     "",
     "paintshop_sim: deadlock at 0 s: no thread can run",
     {}},
    // The clocks' resolution, invalid clocks and the CPU-time clocks.
    {"ResolutionAndInvalidClocks",
     FIXTURE_WAITS,
     "resolution",
     0,
     0,
     "clock 0: getres 0, 0.000000001\n"
     "clock 1: getres 0, 0.000000001\n"
     "clock 7: getres 0, 0.000000001\n"
     "clock 2: getres 0, 0.000000001\n"
     "clock 3: getres 0, 0.000000001\n"
     "clock 10: getres -1 Invalid argument, gettime -1 Invalid argument\n"
     "clock 12: getres -1 Invalid argument, gettime -1 Invalid argument\n"
     "clock 4096: getres -1 Invalid argument, gettime -1 Invalid argument\n"
     "cpu clocks: 2.000000000 2.000000000\n",
     "",
     {}},
    // The C library's syscall.
    {"SyscallReadsAndWaitsOnTheVirtualClock",
     FIXTURE_RAW_CALLS,
     "time",
     0,
     0,
     "nanosleep 0, left 0.000000000\n"
     "monotonic 1.250000000 realtime 1767225601.250000000\n"
     "gettimeofday 1767225601.250000\n"
     "resolution 0.000000001\n"
     "clock_nanosleep 0, monotonic 1.750000000\n"
     "invalid clock -1 Invalid argument\n"
     "invalid sleep -1 Invalid argument\n",
     "",
     {}},
    {"SyscallPassesTheRest",
     FIXTURE_RAW_CALLS,
     "passed",
     0,
     0,
     "getpid agrees\ngettid agrees\n",
     "",
     {}},
    {"SyscallPselect6",
     FIXTURE_RAW_CALLS,
     "pselect6",
     SIM_EXIT_UNMODELLED,
     0,
     "",
     "the pselect6 system call",
     {}},
    {"SyscallFutexWaitsOnTheVirtualClock",
     FIXTURE_RAW_CALLS,
     "futex",
     0,
     0,
     "futex -1 Connection timed out\n",
     "",
     {out(seconds(1), "main", "futex -1 Connection timed out")}},
    {"SyscallClone",
     FIXTURE_RAW_CALLS,
     "clone",
     SIM_EXIT_UNMODELLED,
     0,
     "",
     "the clone system call",
     {}},
    // Timers and their signals.
    {"AlarmByDefaultEndsTheProgram",
     FIXTURE_ALARMS,
     "default",
     -1,
     SIGALRM,
     "tick 1\ntick 2\ntick 3\ntick 4\n",
     "",
     {out(seconds(1), "main", "tick 1"), out(seconds(2), "main", "tick 2"),
      out(seconds(3), "main", "tick 3"), out(seconds(4), "main", "tick 4"),
      delivered(seconds(5), "-", SIGALRM)}},
    {"CaughtAlarmEndsTheSleep",
     FIXTURE_ALARMS,
     "caught",
     0,
     0,
     "sleep left 8, caught 1, at 2.000\n",
     "",
     {delivered(seconds(2), "main", SIGALRM),
      out(seconds(2), "main", "sleep left 8, caught 1, at 2.000")}},
    {"CaughtAlarmEndsThePause",
     FIXTURE_ALARMS,
     "pause",
     0,
     0,
     "pause -1 Interrupted system call, caught 1, at 3.000\n",
     "",
     {delivered(seconds(3), "main", SIGALRM),
      out(seconds(3), "main",
          "pause -1 Interrupted system call, caught 1, at 3.000")}},
    {"IntervalTimerRearms",
     FIXTURE_ALARMS,
     "interval",
     0,
     0,
     "nanosleep -1 Interrupted system call, count 1, left 2.500000000\n"
     "nanosleep -1 Interrupted system call, count 2, left 2.500000000\n"
     "nanosleep -1 Interrupted system call, count 3, left 2.500000000\n"
     "interval 1.000000, next in 1.000000\n",
     "",
     {delivered(seconds(1), "main", SIGALRM),
      out(seconds(1), "main",
          "nanosleep -1 Interrupted system call, count 1, left 2.500000000"),
      delivered(seconds(2), "main", SIGALRM),
      out(seconds(2), "main",
          "nanosleep -1 Interrupted system call, count 2, left 2.500000000"),
      delivered(seconds(3), "main", SIGALRM),
      out(seconds(3), "main",
          "nanosleep -1 Interrupted system call, count 3, left 2.500000000"),
      out(seconds(3), "main", "interval 1.000000, next in 1.000000")}},
    {"AlarmReturnsTheSecondsLeft",
     FIXTURE_ALARMS,
     "left",
     0,
     0,
     "alarm left 7\nno alarm at 23.000\n",
     "",
     {out(seconds(3), "main", "alarm left 7"),
      out(seconds(23), "main", "no alarm at 23.000")}},
    {"IgnoredAlarmDoesNothing",
     FIXTURE_ALARMS,
     "ignored",
     0,
     0,
     "sleep left 0 at 3.000\n",
     "",
     {out(seconds(3), "main", "sleep left 0 at 3.000")}},
    {"CaughtAlarmEndsAPoll",
     FIXTURE_ALARMS,
     "poll",
     0,
     0,
     "poll -1 Interrupted system call at 1.000\n",
     "",
     {delivered(seconds(1), "main", SIGALRM),
      out(seconds(1), "main", "poll -1 Interrupted system call at 1.000")}},
    {"PosixTimerSignalsEveryInterval",
     FIXTURE_ALARMS,
     "posix",
     0,
     0,
     "count 4 at 1.250, next in 0.250000000 every 0.250000000\n"
     "deleted: settime -1\n",
     "",
     {delivered(ms(500), "main", SIGUSR1), delivered(ms(750), "main", SIGUSR1),
      delivered(ms(1000), "main", SIGUSR1),
      delivered(ms(1250), "main", SIGUSR1),
      out(ms(1250), "main",
          "count 4 at 1.250, next in 0.250000000 every 0.250000000"),
      out(ms(1250), "main", "deleted: settime -1")}},
    // With main ended, the lowest live thread takes the signals.
    {"SignalsGoToTheLowestLiveThread",
     FIXTURE_ALARMS,
     "threads",
     0,
     0,
     "thread 0: 2 naps interrupted at 2.700\n"
     "thread 1: 1 naps interrupted at 3.000\n",
     "",
     {delivered(seconds(1), "0", SIGALRM), delivered(seconds(2), "0", SIGALRM),
      out(ms(2700), "0", "thread 0: 2 naps interrupted at 2.700"),
      delivered(seconds(3), "1", SIGALRM),
      out(seconds(3), "1", "thread 1: 1 naps interrupted at 3.000")}},
    {"PosixTimerThatSendsNothing",
     FIXTURE_ALARMS,
     "none",
     0,
     0,
     "left 1.000000000\n",
     "",
     {out(seconds(1), "main", "left 1.000000000")}},
    {"VirtualIntervalTimer",
     FIXTURE_ALARMS,
     "virtual",
     SIM_EXIT_UNMODELLED,
     0,
     "",
     "setitimer with ITIMER_VIRTUAL",
     {}},
    {"TimerThatStartsAThread",
     FIXTURE_ALARMS,
     "thread",
     SIM_EXIT_UNMODELLED,
     0,
     "",
     "timer_create with SIGEV_THREAD",
     {}},
    {"TimerOnACpuTimeClock",
     FIXTURE_ALARMS,
     "cputime",
     SIM_EXIT_UNMODELLED,
     0,
     "",
     "timer_create on a clock other than CLOCK_REALTIME, CLOCK_MONOTONIC and "
     "CLOCK_BOOTTIME",
     {}},
};

// Adds nothing to the base; it gives the suite its name and its parameter type.
class TimeCall : public testing::TestWithParam<Case> {};

// Runs one row under the default options, so under a single schedule, and checks the end first,
// then the output, the report and the record. The ASSERT lines leave the test at once, so a run
// that ended the wrong way gives one failure with its cause and not a trail of mismatches after
// it.
TEST_P(TimeCall, EndsPrintsAndRecordsAsOnTheVirtualClock) {
    const Case &c = GetParam();
    Outcome run = simulate({}, c.fixture, {c.mode});
    // A process that dies of a signal has no exit status, so the two ends need different checks.
    if (c.status >= 0) {
        ASSERT_TRUE(exited_with(run, c.status));
    } else {
        ASSERT_TRUE(killed_by(run, c.signal));
    }
    EXPECT_EQ(run.out, c.out);
    auto err = run.err_lines();
    // A std::string, because unmodelled() may replace the row's text by a longer one that is built
    // here.
    std::string expected_err = c.err;
    if (c.status == SIM_EXIT_UNMODELLED)
        expected_err = unmodelled(expected_err);
    // When no report is expected, the whole of standard error must be empty. Otherwise just its
    // first line is compared, since a report such as a deadlock's goes on with lines that the
    // table does not give.
    if (expected_err.empty()) {
        EXPECT_EQ(run.err, "");
    } else {
        // front() on an empty vector is undefined, so the test has to stop here if nothing was
        // reported.
        ASSERT_FALSE(err.empty()) << describe(run);
        EXPECT_EQ(err.front(), expected_err);
    }
    // A copy, so that taking off the schedule below leaves the outcome itself whole.
    std::vector<Entry> book = run.book;
    // Guards back() and pop_back(), which are undefined on an empty vector.
    ASSERT_FALSE(book.empty()) << describe(run);
    // The schedule closes the record, also when the program was stopped or killed. It is checked
    // by its kind and then taken off, because the rows do not list it.
    EXPECT_EQ(book.back().kind, "schedule");
    book.pop_back();
    // Skipped for rows with status 0 and no entries, such as ResolutionAndInvalidClocks, whose
    // printed lines are checked through out alone. A row with another status and no entries is
    // still compared, which proves that the program printed nothing before it was stopped. A new
    // row that exits with 0 must list its entries if their times are to be checked.
    if (!c.book.empty() || c.status != 0) {
        EXPECT_EQ(book, c.book);
    }
}

// The lambda makes the row's name the last part of the test's name, so names must be unique in the
// table and hold just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Calls, TimeCall, testing::ValuesIn(cases),
                         [](const auto &info) { return info.param.name; });

// A program that waits in pause for a signal from outside, as a shop waits
// for Ctrl-C, gets the stop's signal at its time; with no stop to come,
// nothing will end its wait, which is a deadlock that names the pause.
TEST(Pause, GetsTheStopsSignalAtItsTime) {
    // The option asks for SIGINT at 5 s of virtual time; the same mode without it is the deadlock
    // of the next test.
    Outcome run = simulate({"--stop=5:INT"}, FIXTURE_ALARMS, {"wait"});
    ASSERT_TRUE(killed_by(run, SIGINT));
    EXPECT_EQ(run.out, "waiting\n");
    // A stop has a kind of its own in the record, apart from the "signal" of the timers. Comparing
    // the full list also shows that it came once, at 5 s, with "-" for the thread.
    EXPECT_EQ(run.entries("stop"),
              (std::vector<Entry>{
                  {stamp(seconds(5)), "-", "stop", std::to_string(SIGINT)}}));
}

TEST(Pause, WithNothingToComeIsADeadlock) {
    // No stop and no timer is pending here, so virtual time has nothing to move on to and the run
    // ends as a deadlock where it would otherwise hang.
    Outcome run = simulate({}, FIXTURE_ALARMS, {"wait"});
    ASSERT_TRUE(exited_with(run, SIM_EXIT_DEADLOCK));
    EXPECT_EQ(waits(run),
              (std::vector<std::string>{"main waits for a signal in pause"}));
}

// A wait for ever names what it waits for in the deadlock report.
TEST(TimeCallDeadlock, NamesTheWaitWithoutEnd) {
    // The same run as the row PollForeverIsADeadlockThatSaysSo, which looks at the first line of
    // the report; this test looks at the line about the waiting thread.
    Outcome run = simulate({}, FIXTURE_WAITS, {"forever"});
    ASSERT_TRUE(exited_with(run, SIM_EXIT_DEADLOCK));
    // The two literals join into one string, so the list has one entry: main is the sole thread
    // that waits.
    EXPECT_EQ(waits(run),
              std::vector<std::string>{
                  "main waits for a signal in poll with no descriptors and "
                  "no timeout"});
}

// A real sleep by a route that the runtime does not see is reported, with
// the system call and the function of the program, long before the sleep
// would end; the run is not otherwise changed.
struct RealSleep {
    const char *name;
    const char *mode;
    // The full first line of the report. It names the function in the fixture that sleeps, so
    // renaming nap_raw or wait_for_signal there breaks the match.
    const char *report;
};

const RealSleep real_sleeps[] = {
    {"RawSystemCall", "raw",
     "paintshop_sim: real sleep at 0 s: thread 1 sleeps on the real clock in "
     "the system call nanosleep, in nap_raw, which the runtime does not see"},
    {"CLibrarySigtimedwait", "signal",
     "paintshop_sim: real sleep at 0 s: thread 1 sleeps on the real clock in "
     "the system call rt_sigtimedwait, in wait_for_signal, which the runtime "
     "does not see"},
};

void PrintTo(const RealSleep &r, std::ostream *os) {
    *os << r.name;
}

class RealSleepCase : public testing::TestWithParam<RealSleep> {};

TEST_P(RealSleepCase, IsReportedByNameAndPlace) {
    const RealSleep &r = GetParam();
#if !defined(__x86_64__)
    // Elsewhere than on x86-64 this skips the one mode and leaves "signal" to run. The std::string
    // makes == compare the text and not two pointers.
    if (std::string(r.mode) == "raw")
        GTEST_SKIP() << "the raw system call is written for x86-64";
#endif
    Outcome run = simulate({}, FIXTURE_REAL_SLEEP, {r.mode});
    // A real sleep ends the run with the same status as an unmodelled call, so the text of the
    // report is what tells the two apart.
    ASSERT_TRUE(exited_with(run, SIM_EXIT_UNMODELLED));
    auto err = run.err_lines();
    // Exactly the report and the replay line; the check must stop the test, since err[0] is read
    // next.
    ASSERT_EQ(err.size(), 2u) << describe(run);
    EXPECT_EQ(err[0], r.report);
    // The command must be complete enough to run by itself, so it spells out the default start,
    // though this run was given none, beside the schedule, the build id, the fixture and its mode.
    EXPECT_EQ(replay_line(run),
              "paintshop_sim --start=@" + std::to_string(SIM_DEFAULT_START) +
                  " --replay=" + run.schedule() + " --build-id=" +
                  run.build_id + " -- " + FIXTURE_REAL_SLEEP + " " + r.mode);
}

INSTANTIATE_TEST_SUITE_P(Routes, RealSleepCase, testing::ValuesIn(real_sleeps),
                         [](const auto &info) { return info.param.name; });

// Every strategy makes the same bytes again from the same seed, and a
// replay of the recorded schedule makes the same bytes as the run.
struct Strategy {
    const char *name;
    // The seed is among these, unlike in the Strategy of strategies.hpp, whose options come before
    // a seed that is added later. The unnamed namespace keeps the two types apart.
    std::vector<std::string> options;
};

const Strategy strategies[] = {
    {"Random", {"--seed=11"}},
    {"Pct", {"--seed=5", "--strategy=pct:2:40"}},
};

// A program to run more than once. There is no expected output here, because the runs are compared
// with each other.
struct Repeat {
    const char *name;
    const char *fixture;
    const char *mode;
};

// Each pair is also a row of cases, where its output is checked against fixed text under the
// default options.
const Repeat repeats[] = {
    {"Poll", FIXTURE_WAITS, "poll"},
    {"Interval", FIXTURE_ALARMS, "interval"},
    {"SignalsToThreads", FIXTURE_ALARMS, "threads"},
    {"AlarmByDefault", FIXTURE_ALARMS, "default"},
    {"Posix", FIXTURE_ALARMS, "posix"},
    {"Syscall", FIXTURE_RAW_CALLS, "time"},
};

// Combine pairs each strategy with each program, 2 * 6 = 12 tests.
class Repeatable : public testing::TestWithParam<std::tuple<Strategy, Repeat>> {
};

// Makes three runs: two from the same options, which must agree, and a third from the schedule
// that the first one recorded.
TEST_P(Repeatable, SameSeedAndReplayGiveTheSameBytes) {
    const auto &[strategy, repeat] = GetParam();
    Outcome first = simulate(strategy.options, repeat.fixture, {repeat.mode});
    Outcome again = simulate(strategy.options, repeat.fixture, {repeat.mode});
    EXPECT_EQ(again.record, first.record);
    EXPECT_EQ(again.out, first.out);
    // Neither seed nor strategy is passed: the recorded schedule alone has to lead to the same
    // bytes.
    Outcome replay = simulate({"--replay=" + first.schedule()}, repeat.fixture,
                              {repeat.mode});
    EXPECT_EQ(replay.record, first.record);
    EXPECT_EQ(replay.out, first.out);
    // Matters for AlarmByDefault, which dies of SIGALRM: the replay has to die of the same signal
    // and not just print the same lines.
    EXPECT_EQ(replay.signal, first.signal);
    EXPECT_EQ(replay.status, first.status);
}

INSTANTIATE_TEST_SUITE_P(Strategies, Repeatable,
                         testing::Combine(testing::ValuesIn(strategies),
                                          testing::ValuesIn(repeats)),
                         [](const auto &info) {
                             // Joins the two names, as in RandomPoll. A structured binding would
                             // not do here: the preprocessor splits a macro's arguments at a comma
                             // that stands in square brackets or braces.
                             return std::string(std::get<0>(info.param).name) +
                                    std::get<1>(info.param).name;
                         });

} // namespace
} // namespace paintshop::sim
