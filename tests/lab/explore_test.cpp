// The exploration engine and shrinking: which schedules the plan gives,
// where explore() stops and what it concludes, and what shrinking makes of
// a failing run, on small programs of their own run by paintshop_sim.
#include "cli.hpp"
#include "explore.hpp"
#include "shrink.hpp"

#include "signals.hpp"

#include "cmdutil/child.hpp"
#include "cmdutil/temporary.hpp"
#include "narrative/draws.hpp"
#include "narrative/narrative.hpp"
#include "narrative/record.hpp"
#include "schedule.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace paintshop::lab {
namespace {

const std::vector<Text> &no_texts() {
    static const std::vector<Text> texts;
    return texts;
}

// A shop whose rules any narrative keeps: only the runtime's own endings
// (a deadlock, a refusal) tell a run apart.
Reading no_rules(const Narrative &) {
    return {};
}

// A shop of one room that one worker at a time may be in: "enter N" while
// another is inside breaks its rule.
Reading one_inside(const Narrative &narrative) {
    Reading reading;
    int inside = 0;
    for (std::size_t i = 0; i < narrative.lines.size(); i++) {
        const std::string &text = narrative.lines[i].text;
        if (text.rfind("enter ", 0) == 0 && inside++ > 0) {
            reading.fault = broken(narrative, i, "two workers inside at once");
            reading.fault_line = i;
            return reading;
        }
        if (text.rfind("leave ", 0) == 0)
            inside--;
    }
    return reading;
}

// A shop without rules that remarks on every run: the same always, and
// which line came first and how many there were, which differ.
Reading remarking(const Narrative &narrative) {
    Reading reading;
    reading.remarks.push_back("always the same");
    if (!narrative.lines.empty())
        reading.remarks.push_back("first: " + narrative.lines[0].text);
    reading.remarks.push_back("lines: " +
                              std::to_string(narrative.lines.size()));
    return reading;
}

// A shop of the fixtures' own, which reads a narrative with read.
constexpr Shop fixture_shop(const char *name,
                            Reading (*read)(const Narrative &)) {
    return {.name = name,
            .program = name,
            .parts = 3,
            .workers = 1,
            .dryer_places = 1,
            .texts = no_texts,
            .read = read};
}

const Shop quiet = fixture_shop("quiet", no_rules);
const Shop room = fixture_shop("room", one_inside);
const Shop remarked = fixture_shop("remarked", remarking);

// A few seconds of real time at most for a run of a fixture.
constexpr double LIMIT = 20;

Runner simulated() {
    return simulation(SIM_COMMAND, LIMIT);
}

Exploration of(const Shop &shop, const char *program, long schedules) {
    Exploration e;
    e.shop = &shop;
    e.program = program;
    e.schedules = schedules;
    e.limit = LIMIT;
    return e;
}

// --- the plan ---------------------------------------------------------

struct PlanCase {
    const char *shop;
};

class Plan : public testing::TestWithParam<PlanCase> {};

// The schedules within which every kind of schedule has come.
constexpr long FIRST = 300;

TEST_P(Plan, CoversEveryStrategySpuriousAndStartEarly) {
    const Shop *shop = find_shop(GetParam().shop);
    ASSERT_NE(shop, nullptr);
    std::set<std::pair<std::string, bool>> kinds;
    std::set<long long> starts;
    std::set<std::uint64_t> seeds;
    for (long k = 0; k < FIRST; k++) {
        lab::Run run;
        run.shop = shop;
        plan(run, k, 57);
        std::string kind = run.strategy.substr(0, run.strategy.rfind(':'));
        kinds.insert({kind, run.spurious});
        starts.insert(run.start);
        seeds.insert(run.seed);
        if (run.strategy != "random") {
            EXPECT_EQ(run.strategy.substr(run.strategy.rfind(':')), ":57")
                << "schedule " << k;
        }
    }
    const std::set<std::pair<std::string, bool>> every = {
        {"random", false}, {"random", true}, {"pct:2", false},
        {"pct:2", true},   {"pct:3", false}, {"pct:3", true}};
    EXPECT_EQ(kinds, every);
    EXPECT_EQ(starts.size(), static_cast<std::size_t>(FIRST));
    EXPECT_EQ(seeds.size(), static_cast<std::size_t>(FIRST));
}

TEST_P(Plan, RunsEveryDrawScriptUnderEveryStrategyEarly) {
    const Shop *shop = find_shop(GetParam().shop);
    ASSERT_NE(shop, nullptr);
    std::map<std::string, std::set<std::pair<std::string, bool>>> kinds;
    long plain = 0;
    for (long k = 0; k < FIRST; k++) {
        lab::Run run;
        run.shop = shop;
        plan(run, k, 57);
        std::string kind = run.strategy.substr(0, run.strategy.rfind(':'));
        if (run.rand.empty())
            plain++;
        else
            kinds[run.rand].insert({kind, run.spurious});
    }
    std::vector<DrawScript> scripts = draw_scripts(*shop);
    ASSERT_FALSE(scripts.empty());
    EXPECT_EQ(kinds.size(), scripts.size());
    for (const DrawScript &script : scripts)
        EXPECT_EQ(kinds[script.text()].size(), 6u)
            << script.name << ": not under every strategy, with and without "
            << "spurious wake-ups";
    // Most schedules still draw from the program's own generator.
    EXPECT_GT(plain, FIRST / 2);
}

TEST_P(Plan, FirstScheduleIsPlainRandomAtTheDefaultStart) {
    lab::Run run;
    run.shop = find_shop(GetParam().shop);
    run.replay = "ab";
    run.rand = "1,2";
    plan(run, 0, 0);
    EXPECT_EQ(run.strategy, "random");
    EXPECT_FALSE(run.spurious);
    EXPECT_EQ(run.start, DEFAULT_START);
    EXPECT_EQ(run.replay, "");
    EXPECT_EQ(run.rand, "");
}

TEST_P(Plan, WithoutAnEstimatePctAdaptsToTheRun) {
    lab::Run run;
    run.shop = find_shop(GetParam().shop);
    plan(run, 1, 0);
    EXPECT_EQ(run.strategy, "pct:2");
    plan(run, 2, 0);
    EXPECT_EQ(run.strategy, "pct:3");
}

INSTANTIATE_TEST_SUITE_P(Shops, Plan,
                         testing::Values(PlanCase{"parity"}, PlanCase{"random"},
                                         PlanCase{"fair"}, PlanCase{"endless"}),
                         [](const auto &info) {
                             return std::string(info.param.shop);
                         });

// --- explore ----------------------------------------------------------

TEST(Explore, StopsAtTheFirstFailure) {
    long progressed = 0, last = 0;
    Exploration e = of(room, FIXTURE_INSIDE, 500);
    e.progress = [&](long done) {
        progressed++;
        last = done;
    };
    Finding f = explore(e, simulated());
    ASSERT_EQ(f.verdict, Finding::Verdict::failed);
    EXPECT_GT(f.failed_at, 0);
    EXPECT_EQ(f.schedules, f.failed_at);
    EXPECT_EQ(progressed, f.failed_at);
    EXPECT_EQ(last, f.failed_at);
    ASSERT_TRUE(f.first.has_value());
    EXPECT_EQ(f.first->outcome, Outcome::rule);
    EXPECT_NE(f.first->verdict.find("two workers inside at once"),
              std::string::npos)
        << f.first->verdict;
    ASSERT_TRUE(f.shrunk.has_value());
    EXPECT_TRUE(f.reason.empty());
}

TEST(Explore, GivesTheSameFindingEveryTime) {
    Finding a = explore(of(room, FIXTURE_INSIDE, 500), simulated());
    Finding b = explore(of(room, FIXTURE_INSIDE, 500), simulated());
    ASSERT_EQ(a.verdict, Finding::Verdict::failed);
    ASSERT_EQ(b.verdict, Finding::Verdict::failed);
    EXPECT_EQ(a.failed_at, b.failed_at);
    EXPECT_EQ(a.first->schedule, b.first->schedule);
    EXPECT_EQ(a.first->seed, b.first->seed);
    EXPECT_EQ(a.first->strategy, b.first->strategy);
    EXPECT_EQ(a.first->start, b.first->start);
    EXPECT_EQ(a.shrunk->schedule, b.shrunk->schedule);
    EXPECT_EQ(a.shrunk->verdict, b.shrunk->verdict);
}

TEST(Explore, FindsTheLostWakeUp) {
    Finding f = explore(of(quiet, FIXTURE_WINDOW, 500), simulated());
    ASSERT_EQ(f.verdict, Finding::Verdict::failed);
    EXPECT_EQ(f.first->outcome, Outcome::deadlock);
    EXPECT_EQ(f.shrunk->outcome, Outcome::deadlock);
}

TEST(Explore, KeepsTheFirstDistinctRemarks) {
    Finding f = explore(of(remarked, FIXTURE_INSIDE, 60), simulated());
    EXPECT_EQ(f.verdict, Finding::Verdict::kept);
    EXPECT_EQ(f.schedules, 60);
    EXPECT_TRUE(f.reason.empty());
    ASSERT_EQ(f.remarks.size(), 5u);
    EXPECT_EQ(f.remarks[0], "always the same");
    EXPECT_EQ(f.remarks[1].rfind("first: enter ", 0), 0u) << f.remarks[1];
    EXPECT_EQ(f.remarks[2].rfind("lines: ", 0), 0u) << f.remarks[2];
    EXPECT_EQ(std::set<std::string>(f.remarks.begin(), f.remarks.end()).size(),
              f.remarks.size());
}

struct NotChecked {
    const char *name;
    const char *program;
    long schedules;
    const char *reason; // a part of the reason
    long explored;      // how many schedules it takes to tell
};

class ExploreNotChecked : public testing::TestWithParam<NotChecked> {};

TEST_P(ExploreNotChecked, SaysWhy) {
    const NotChecked &c = GetParam();
    Finding f = explore(of(quiet, c.program, c.schedules), simulated());
    EXPECT_EQ(f.verdict, Finding::Verdict::not_checked);
    EXPECT_NE(f.reason.find(c.reason), std::string::npos) << f.reason;
    EXPECT_EQ(f.reason.find('\n'), std::string::npos) << f.reason;
    EXPECT_EQ(f.schedules, c.explored);
    EXPECT_FALSE(f.first.has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Programs, ExploreNotChecked,
    testing::Values(
        NotChecked{"no_threads", FIXTURE_ALONE, 100,
                   "no schedule made a single choice (20 schedules)", 20},
        NotChecked{"refused_everywhere", FIXTURE_ROBUST_ALWAYS, 100,
                   "every schedule was refused (20 schedules): paintshop_sim: "
                   "unmodelled call at 0 s: main calls pthread_mutex_init "
                   "of a robust mutex",
                   20},
        NotChecked{"few_schedules_all_refused", FIXTURE_ROBUST_ALWAYS, 3,
                   "every schedule was refused (3 schedules)", 3},
        NotChecked{"refused_in_some", FIXTURE_ROBUST_SOMETIMES, 60,
                   " of 60 schedules were refused: paintshop_sim: ", 60}),
    [](const auto &info) { return std::string(info.param.name); });

// --- shrinking --------------------------------------------------------

struct ShrinkCase {
    const char *name;
    const Shop *shop;
    const char *program;
};

class Shrink : public testing::TestWithParam<ShrinkCase> {};

// A first failure, as an exploration finds it, and how shrinking went.
struct Shrunk {
    lab::Run first, small;
    Shrinking how;
    double seconds;
};

Shrunk first_and_shrunk(const ShrinkCase &c) {
    Finding f = explore(of(*c.shop, c.program, 500), simulated());
    if (f.verdict != Finding::Verdict::failed)
        throw std::runtime_error("no failure found");
    Shrunk s{*f.first, {}, {}, 0};
    auto began = std::chrono::steady_clock::now();
    s.small = shrink(s.first, simulated(), s.how);
    s.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began)
            .count();
    std::printf(
        "%s: failed at schedule %ld with %ld choices off the "
        "default order and %zu preemptions; shrunk in %ld replays, %.2f s, "
        "to %ld and %zu: %s\n",
        c.name, f.failed_at, off_default(s.first), s.first.preemptions.size(),
        s.how.replays, s.seconds, off_default(s.small),
        s.small.preemptions.size(), s.small.schedule.c_str());
    return s;
}

TEST_P(Shrink, KeepsTheRuleWithNoMoreChoicesOfItsOwn) {
    Shrunk s = first_and_shrunk(GetParam());
    EXPECT_TRUE(is_failure(s.small));
    EXPECT_EQ(rule_key(s.small), rule_key(s.first));
    EXPECT_LE(off_default(s.small), off_default(s.first));
    EXPECT_LE(s.small.preemptions.size(), s.first.preemptions.size());
    EXPECT_LE(s.how.replays, 300);
    EXPECT_EQ(s.small.replay, s.small.schedule);
    EXPECT_FALSE(s.small.lenient);
}

// paintshop_sim alone, strictly, on the shrunk run's schedule: its record
// bytes, and the status.
struct Replayed {
    std::string record;
    int status; // as wait gives it
    std::string err;
};

// Runs the run's paintshop_sim command as the lab makes it, with its
// record into a file of its own.
Replayed sim_alone(const lab::Run &run) {
    Temporary file(
        [] { return cmdutil::temporary_file("explore_test").value_or(""); });
    cmdutil::Spawn spawn;
    spawn.argv = sim_command(run, SIM_COMMAND, file.path());
    spawn.err = cmdutil::Sink::pipe;
    cmdutil::Finished done = cmdutil::run(spawn);
    std::ifstream in(file.path());
    std::stringstream bytes;
    bytes << in.rdbuf();
    return {bytes.str(), done.raw, done.err};
}

Replayed replay_alone(const lab::Run &run) {
    lab::Run strict = run;
    strict.replay = run.schedule;
    strict.lenient = false;
    return sim_alone(strict);
}

// A Runner as simulation() is, that keeps every run's record bytes by the
// schedule that the run made.
Runner keeping(std::map<std::string, std::string> &records) {
    return [&records](lab::Run &run) {
        Replayed done = sim_alone(run);
        run.report = done.err;
        std::istringstream in(done.record);
        conclude(run, done.status, in, "");
        records[run.schedule] = done.record;
    };
}

TEST_P(Shrink, ReplaysToTheSameBytesWithPaintshopSimAlone) {
    const ShrinkCase &c = GetParam();
    Finding f = explore(of(*c.shop, c.program, 500), simulated());
    ASSERT_EQ(f.verdict, Finding::Verdict::failed);
    std::map<std::string, std::string> records;
    lab::Run small = shrink(*f.first, keeping(records));
    ASSERT_EQ(records.count(small.schedule), 1u) << small.schedule;
    Replayed once = replay_alone(small);
    EXPECT_EQ(once.record, records[small.schedule]);
    std::istringstream in(once.record);
    Record record;
    ASSERT_TRUE(read_record(in, record)) << once.record;
    EXPECT_EQ(record.schedule, small.schedule);
    EXPECT_EQ(record.preemptions.size(), small.preemptions.size());
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, Shrink,
    testing::Values(ShrinkCase{"lost_wakeup", &quiet, FIXTURE_WINDOW},
                    ShrinkCase{"two_inside", &room, FIXTURE_INSIDE},
                    // The endless shop's copy that takes a third worker:
                    // its candidates run only a little past the fault.
                    ShrinkCase{"endless_third_worker", find_shop("endless"),
                               FAULT_ENDLESS_WORKER_WAIT_IF}),
    [](const auto &info) { return std::string(info.param.name); });

// The first failure preempts the waiter early as well, which moves every
// later choice's threads about; the shrunk run keeps the one preemption
// that the lost wake-up needs and no other choice off the default order.
TEST(ShrinkLostWakeUp, NeedsExactlyOnePreemption) {
    Shrunk s = first_and_shrunk({"lost_wakeup", &quiet, FIXTURE_WINDOW});
    EXPECT_EQ(s.small.outcome, Outcome::deadlock);
    EXPECT_EQ(s.small.preemptions.size(), 1u) << s.small.schedule;
    EXPECT_EQ(off_default(s.small), 1) << s.small.schedule;
}

TEST(ShrinkEndless, RunsALittlePastTheBrokenRule) {
    Shrunk s = first_and_shrunk({"endless_third_worker", find_shop("endless"),
                                 FAULT_ENDLESS_WORKER_WAIT_IF});
    ASSERT_EQ(s.first.outcome, Outcome::rule);
    ASSERT_EQ(s.small.outcome, Outcome::rule);
    double at = s.first.narrative.lines.at(s.first.reading.fault_line).at;
    EXPECT_LT(s.small.for_seconds, s.first.for_seconds);
    EXPECT_LE(s.small.for_seconds, at + 5);
    EXPECT_GT(s.small.for_seconds, at);
}

// A copy of a shop whose draws are wrong fails in every order, and so in
// the default order alone, which shrinking tries first: the shrunk run is
// that one, with no choice off the default order and so no preemption,
// found in a replay or two.
class ShrinkDraws : public testing::TestWithParam<ShrinkCase> {};

TEST_P(ShrinkDraws, ToTheDefaultOrderAlone) {
    Shrunk s = first_and_shrunk(GetParam());
    ASSERT_EQ(s.first.outcome, Outcome::rule);
    EXPECT_EQ(rule_key(s.small), rule_key(s.first));
    EXPECT_EQ(off_default(s.small), 0) << s.small.schedule;
    EXPECT_TRUE(s.small.preemptions.empty()) << s.small.schedule;
    EXPECT_TRUE(s.small.departures.empty()) << s.small.schedule;
    EXPECT_LE(s.how.replays, 2);
    lab::Run alone = s.small;
    alone.replay = "a";
    alone.lenient = true;
    simulated()(alone);
    EXPECT_EQ(alone.schedule, s.small.schedule);
}

INSTANTIATE_TEST_SUITE_P(
    Copies, ShrinkDraws,
    testing::Values(ShrinkCase{"parity_delay_to_9", find_shop("parity"),
                               DRAWS_PARITY_DELAY_TO_9},
                    ShrinkCase{"endless_delay_to_9", find_shop("endless"),
                               DRAWS_ENDLESS_DELAY_TO_9},
                    ShrinkCase{"endless_drawn_once", find_shop("endless"),
                               DRAWS_ENDLESS_DRAWN_ONCE}),
    [](const auto &info) { return std::string(info.param.name); });

// --- the record's preemptions -----------------------------------------

struct PreemptionCase {
    const char *name;
    const char *replay; // on the lost wake-up
    bool lenient;
    std::vector<std::pair<long, int>> preemptions;
    std::vector<long> departures;
    bool deadlock;
};

class Preemptions : public testing::TestWithParam<PreemptionCase> {};

// In the default order of a lenient replay the running thread goes on
// while it can: the main thread starts both threads and joins the waiter,
// which looks, lets the lock go, takes it again and waits; the signaller
// then signals in time, without a preemption. A "b" at choice 5, the
// waiter's letting go, preempts it and lets the signaller in between, and
// the signal is lost. A "b" first preempts the main thread for the waiter,
// which goes on; an "a" at choice 2 preempts the waiter for the main
// thread, which goes on to join, and the "b" at choice 4, where it cannot
// go on, departs from option 0 for the signaller. A strict replay makes
// exactly its string's choices, as before: "a9", the old default, makes
// the waiter take the turn from the signaller at choice 6.
TEST_P(Preemptions, AreListedInTheRecordWithTheRunningThreadsOption) {
    const PreemptionCase &c = GetParam();
    Temporary file(
        [] { return cmdutil::temporary_file("explore_test").value_or(""); });
    cmdutil::Spawn spawn;
    spawn.argv = {SIM_COMMAND, std::string("--replay=") + c.replay};
    if (c.lenient)
        spawn.argv.push_back("--lenient");
    for (std::string word : {"--record=" + file.path(), std::string("--"),
                             std::string(FIXTURE_WINDOW)})
        spawn.argv.push_back(word);
    spawn.err = cmdutil::Sink::pipe;
    cmdutil::Finished done = cmdutil::run(spawn);
    EXPECT_EQ(done.status, c.deadlock ? SIM_EXIT_DEADLOCK : 0) << done.err;
    std::ifstream in(file.path());
    Record record;
    ASSERT_TRUE(read_record(in, record));
    std::vector<std::pair<long, int>> seen;
    for (const Record::Preemption &p : record.preemptions)
        seen.push_back({p.choice, p.running});
    EXPECT_EQ(seen, c.preemptions) << record.schedule;
    EXPECT_EQ(record.departures, c.departures) << record.schedule;
}

INSTANTIATE_TEST_SUITE_P(
    Schedules, Preemptions,
    testing::Values(
        PreemptionCase{"default_order", "a", true, {}, {}, false},
        PreemptionCase{"signal_lost", "a5b", true, {{5, 0}}, {}, true},
        PreemptionCase{"main_preempted", "b", true, {{0, 0}}, {}, false},
        PreemptionCase{"departed", "b2a2b", true, {{0, 0}, {2, 1}}, {4}, true},
        PreemptionCase{"strict_old_default", "a9", false, {{6, 1}}, {}, false},
        PreemptionCase{
            "strict_signal_lost", "a5b3", false, {{5, 0}}, {}, true}),
    [](const auto &info) { return std::string(info.param.name); });

// A lenient replay of the first choice alone, or of none, leaves the rest
// to the default order, which preempts nobody and departs from option 0
// nowhere, in a program of two threads as in one of three.
class DefaultOrder : public testing::TestWithParam<ShrinkCase> {};

TEST_P(DefaultOrder, MakesNoChoiceOffItself) {
    const ShrinkCase &c = GetParam();
    lab::Run run;
    run.shop = c.shop;
    run.program = c.program;
    run.replay = "a";
    run.lenient = true;
    simulated()(run);
    EXPECT_GT(run.choices, 1) << run.schedule;
    EXPECT_TRUE(run.preemptions.empty()) << run.schedule;
    EXPECT_TRUE(run.departures.empty()) << run.schedule;
    EXPECT_EQ(off_default(run), 0) << run.schedule;
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, DefaultOrder,
    testing::Values(ShrinkCase{"lost_wakeup", &quiet, FIXTURE_WINDOW},
                    ShrinkCase{"two_inside", &room, FIXTURE_INSIDE}),
    [](const auto &info) { return std::string(info.param.name); });

// --- rule_key ---------------------------------------------------------

struct KeyCase {
    const char *name;
    Outcome a_outcome;
    const char *a;
    Outcome b_outcome;
    const char *b;
    bool same;
};

class RuleKey : public testing::TestWithParam<KeyCase> {};

TEST_P(RuleKey, TellsRulesApartButNotTheirParticulars) {
    const KeyCase &c = GetParam();
    lab::Run a, b;
    a.outcome = c.a_outcome;
    a.verdict = c.a;
    b.outcome = c.b_outcome;
    b.verdict = c.b;
    EXPECT_EQ(rule_key(a) == rule_key(b), c.same)
        << rule_key(a) << " / " << rule_key(b);
}

INSTANTIATE_TEST_SUITE_P(
    Verdicts, RuleKey,
    testing::Values(
        KeyCase{"other_line_and_text", Outcome::rule,
                "line 3: two workers inside at once: \"enter 2\"",
                Outcome::rule,
                "line 17: two workers inside at once: \"enter 3\"", true},
        KeyCase{"other_times", Outcome::rule,
                "part 2 arrived at 3 s but reached its worker at 4.5 s",
                Outcome::rule,
                "part 4 arrived at 10 s but reached its worker at 12 s", true},
        KeyCase{"quote_with_escapes", Outcome::rule,
                "line 1: a rule: \"a \\\" b\"", Outcome::rule,
                "line 2: a rule: \"c\"", true},
        KeyCase{"other_rule", Outcome::rule,
                "line 3: two workers inside at once: \"enter 2\"",
                Outcome::rule, "line 3: a worker left twice: \"enter 2\"",
                false},
        KeyCase{"other_outcome", Outcome::deadlock, "paintshop_sim: deadlock",
                Outcome::misuse, "paintshop_sim: deadlock", false},
        KeyCase{"deadlocks_alike", Outcome::deadlock,
                "paintshop_sim: deadlock at 3 s", Outcome::deadlock,
                "paintshop_sim: deadlock at 5 s", true},
        KeyCase{"races_at_other_times_by_other_threads", Outcome::race,
                "data race at 3 s on susara: a write by thread 1 and a read "
                "by thread 2, neither before the other",
                Outcome::race,
                "data race at 7.250000000 s on susara: a write by thread 4 "
                "and a read by thread 3, neither before the other",
                true},
        KeyCase{"races_on_other_variables", Outcome::race,
                "data race at 3 s on susara: a write by thread 1 and a read "
                "by thread 2, neither before the other",
                Outcome::race,
                "data race at 3 s on radnici_flag[1]: a write by thread 1 and "
                "a read by thread 2, neither before the other",
                false},
        KeyCase{"races_of_other_accesses", Outcome::race,
                "data race at 3 s on susara: a write by thread 1 and a read "
                "by thread 2, neither before the other",
                Outcome::race,
                "data race at 3 s on susara: a write by thread 1 and a write "
                "by thread 2, neither before the other",
                false}),
    [](const auto &info) { return std::string(info.param.name); });

// --- paintshop_sim --lenient -------------------------------------------

struct LenientCase {
    const char *name;
    std::vector<std::string> options;
    int status;
};

class Lenient : public testing::TestWithParam<LenientCase> {};

TEST_P(Lenient, GoesOnInTheDefaultOrder) {
    cmdutil::Spawn spawn;
    spawn.argv = {SIM_COMMAND};
    for (const std::string &o : GetParam().options)
        spawn.argv.push_back(o);
    spawn.argv.push_back("--");
    spawn.argv.push_back(FIXTURE_INSIDE);
    spawn.err = cmdutil::Sink::pipe;
    cmdutil::Finished done = cmdutil::run(spawn);
    EXPECT_TRUE(done.exited);
    EXPECT_EQ(done.status, GetParam().status) << done.err;
}

INSTANTIATE_TEST_SUITE_P(
    Options, Lenient,
    testing::Values(
        LenientCase{"strict_cut_short", {"--replay=b"}, SIM_EXIT_DIVERGED},
        LenientCase{"lenient_cut_short", {"--replay=b", "--lenient"}, 0},
        LenientCase{
            "strict_option_missing", {"--replay=[40]"}, SIM_EXIT_DIVERGED},
        LenientCase{
            "lenient_option_missing", {"--lenient", "--replay=[40]"}, 0},
        LenientCase{"lenient_without_replay", {"--lenient"}, 2}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Lenient, RecordsTheChoicesMadeAsAStrictSchedule) {
    lab::Run run;
    run.shop = &room;
    run.program = FIXTURE_INSIDE;
    run.replay = "b";
    run.lenient = true;
    simulated()(run);
    ASSERT_NE(run.schedule, "b");
    EXPECT_EQ(run.schedule.substr(0, 1), "b");
    EXPECT_EQ(off_default(run), 1) << run.schedule;
    Replayed strict = replay_alone(run);
    std::istringstream in(strict.record);
    Record record;
    ASSERT_TRUE(read_record(in, record));
    EXPECT_EQ(record.schedule, run.schedule);
}

} // namespace
} // namespace paintshop::lab
