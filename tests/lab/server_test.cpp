// The fork server (paintshop_sim --serve and lab::Server): every schedule
// that it serves is the run that paintshop_sim alone makes with the same
// settings, byte for byte in its record, in its exit status and in its
// report; a program that does before main what a schedule's settings
// would change is refused by name; and nothing of it outlives the lab, at
// its end, at a run's limit or at its signals.
#include "cmdutil/child.hpp"
#include "cmdutil/temporary.hpp"
#include "narrative/narrative.hpp"
#include "run.hpp"
#include "schedule.h"
#include "server.hpp"

#include <chrono>
#include <csignal>
#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace paintshop::lab {
namespace {

using Words = std::vector<std::string>;

const std::string start = "--start=@" + std::to_string(SIM_DEFAULT_START);

std::string contents(const std::string &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A file of the test's own for a record, removed at its end.
struct RecordFile {
    std::string path = *cmdutil::temporary_file("server_test");
    ~RecordFile() {
        std::remove(path.c_str());
    }
};

// How a run ended and what it left.
struct Seen {
    int status = -1;
    std::string err, record;
    bool timed_out = false;
};

// paintshop_sim's words for the options and the command, its record to
// file.
Words sim_words(const Words &options, const std::string &file,
                const Words &command) {
    Words w = {SIM_COMMAND};
    w.insert(w.end(), options.begin(), options.end());
    w.push_back("--record=" + file);
    w.push_back("--");
    w.insert(w.end(), command.begin(), command.end());
    return w;
}

// A run of paintshop_sim alone, as lab::simulate makes it.
Seen alone(const Words &options, const Words &command, double limit = 60) {
    RecordFile file;
    cmdutil::Spawn spawn;
    spawn.argv = sim_words(options, file.path, command);
    spawn.err = cmdutil::Sink::pipe;
    spawn.own_group = true;
    spawn.end_with_caller = true;
    cmdutil::Watch watch;
    watch.limit = limit;
    watch.continue_stopped = true;
    cmdutil::Finished f = cmdutil::run(spawn, watch);
    return {f.raw, f.err, contents(file.path), f.timed_out};
}

// The same run, served.
Seen served(Server &server, const Words &options, const Words &command,
            double limit = 60) {
    RecordFile file;
    std::optional<Words> settings =
        served_settings(sim_words(options, file.path, command), command);
    EXPECT_TRUE(settings.has_value());
    Server::Ended e = server.schedule(settings.value_or(Words{}), limit);
    return {e.status, e.err, contents(file.path), e.timed_out};
}

// A schedule to run both ways: the program and its arguments, and
// paintshop_sim's options.
struct Case {
    const char *name;
    std::string program;
    Words args;
    Words options;
};

void PrintTo(const Case &c, std::ostream *os) {
    *os << c.name;
}

const Words to_its_end = {start, "--stop=3600:TERM"};

Words with(Words options) {
    options.insert(options.begin(), to_its_end.begin(), to_its_end.end());
    return options;
}

const Case cases[] = {
    {"ParityRandom", SHOP_PARITY, {}, with({"--seed=1"})},
    {"ParityPctOfDepth2",
     SHOP_PARITY,
     {},
     with({"--seed=3", "--strategy=pct:2"})},
    {"ParityPctOfDepth3Over100Steps",
     SHOP_PARITY,
     {},
     with({"--seed=5", "--strategy=pct:3:100"})},
    {"ParitySpurious", SHOP_PARITY, {}, with({"--seed=2", "--spurious"})},
    {"ParityScriptedDraws",
     SHOP_PARITY,
     {},
     with({"--seed=4", "--rand=1,2,3,4;5,6,7,8;0,0"})},
    {"RandomRandom", SHOP_RANDOM, {}, with({"--seed=7"})},
    {"RandomPctOfDepth2",
     SHOP_RANDOM,
     {},
     with({"--seed=8", "--strategy=pct:2"})},
    {"RandomPctOfDepth3Over100Steps",
     SHOP_RANDOM,
     {},
     with({"--seed=9", "--strategy=pct:3:100"})},
    {"RandomSpuriousScriptedDraws",
     SHOP_RANDOM,
     {},
     with({"--seed=10", "--spurious", "--rand=3,1,4,1,5;9,2,6"})},
    {"FairRandom", SHOP_FAIR, {}, with({"--seed=11"})},
    {"FairPctOfDepth2", SHOP_FAIR, {}, with({"--seed=12", "--strategy=pct:2"})},
    {"FairPctOfDepth3Over100Steps",
     SHOP_FAIR,
     {},
     with({"--seed=13", "--strategy=pct:3:100"})},
    {"FairSpurious", SHOP_FAIR, {}, with({"--seed=14", "--spurious"})},
    {"FairScriptedDraws", SHOP_FAIR, {}, with({"--seed=15", "--rand=2,7;1,8"})},
    // The endless shop ends by its stop's signal.
    {"EndlessRandom", SHOP_ENDLESS, {}, {start, "--seed=16", "--stop=40:INT"}},
    {"EndlessPctOfDepth3",
     SHOP_ENDLESS,
     {},
     {start, "--seed=17", "--strategy=pct:3", "--stop=40"}},
    {"EndlessSpuriousScriptedDraws",
     SHOP_ENDLESS,
     {},
     {start, "--seed=18", "--spurious", "--rand=5,5,5,5;1,2",
      "--stop=25:TERM"}},
    {"EndlessOtherStart",
     SHOP_ENDLESS,
     {},
     {"--start=@1000000000", "--seed=19", "--stop=20.5:INT"}},
    // The runtime's own endings and a signal of the program's own.
    {"Deadlock", FIXTURE_DEADLOCKS, {"lock-order"}, {"--seed=1"}},
    {"DeadlockWithPct", FIXTURE_DEADLOCKS, {"array"}, {"--strategy=pct:2"}},
    {"Misuse", FIXTURE_MISUSE, {"unlock-unlocked"}, {}},
    {"Crash", FIXTURE_CRASHES, {}, {"--seed=2"}},
    {"Hang", FIXTURE_HANGS, {"loop"}, {"--watchdog=0.3"}},
    // The environment, as the program sees it, is the one that paintshop_sim
    // alone gives it.
    {"Environment",
     FIXTURE_EARLY,
     {},
     {"--seed=3", "--start=@1234567890", "--stop=100.25:TERM", "--spurious",
      "--strategy=pct:2:50", "--rand=1;2", "--watchdog=7"}},
    {"ReplayThatFits", FIXTURE_EARLY, {}, {"--replay=ab"}},
    {"ReplayThatDoesNotFit", FIXTURE_EARLY, {}, {"--replay=zzzzzzzz"}},
    {"LenientReplayThatDoesNotFit",
     FIXTURE_EARLY,
     {},
     {"--replay=zzzzzzzz", "--lenient"}},
    {"LenientReplayOfAShop",
     SHOP_FAIR,
     {},
     with({"--replay=b3a2cz", "--lenient", "--spurious"})},
    {"FailedStart", FIXTURE_EARLY, {}, {"--fail-start=2"}},
};

class ServedSchedule : public testing::TestWithParam<Case> {};

TEST_P(ServedSchedule, IsTheRunOfPaintshopSimAlone) {
    const Case &c = GetParam();
    Words command = {c.program};
    command.insert(command.end(), c.args.begin(), c.args.end());
    Server server(SIM_COMMAND, c.program, c.args);
    ASSERT_EQ(server.refusal(), "");
    Seen plain = alone(c.options, command);
    // Twice from the one server: a schedule leaves nothing behind for the
    // next.
    for (int k = 0; k < 2; k++) {
        Seen s = served(server, c.options, command);
        EXPECT_FALSE(plain.record.empty());
        EXPECT_EQ(s.record, plain.record);
        EXPECT_EQ(s.status, plain.status);
        EXPECT_EQ(s.err, plain.err);
        EXPECT_FALSE(s.timed_out);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ServedSchedule, testing::ValuesIn(cases),
                         [](const auto &info) { return info.param.name; });

TEST(ServedSchedule, EndsItsWayAsItsStatusSays) {
    // The table above would hold for a server that ends every run alike.
    Server deadlocks(SIM_COMMAND, FIXTURE_DEADLOCKS, {"lock-order"});
    Seen d = served(deadlocks, {}, {FIXTURE_DEADLOCKS, "lock-order"});
    EXPECT_TRUE(WIFEXITED(d.status) && WEXITSTATUS(d.status) == 80);
    EXPECT_NE(d.err.find("deadlock at 2 s"), std::string::npos) << d.err;
    Server crashes(SIM_COMMAND, FIXTURE_CRASHES);
    Seen c = served(crashes, {}, {FIXTURE_CRASHES});
    EXPECT_TRUE(WIFSIGNALED(c.status) && WTERMSIG(c.status) == SIGABRT);
    Server shop(SIM_COMMAND, SHOP_PARITY);
    Seen p1 = served(shop, with({"--seed=1"}), {SHOP_PARITY});
    Seen p2 = served(shop, with({"--seed=2"}), {SHOP_PARITY});
    EXPECT_EQ(p1.status, 0);
    EXPECT_NE(p1.record, p2.record);
}

// A race's report names no address, so a served run, forked from a server
// whose process has its own layout, says the same bytes; --all-races is
// carried to it by its setting, and its end status with it.
class ServedRace : public testing::TestWithParam<Words> {};

TEST_P(ServedRace, IsTheRunOfPaintshopSimAlone) {
    if (std::string(FIXTURE_RACE_REPORT).empty())
        GTEST_SKIP() << "not built beside the sanitizers";
    const Words command = {FIXTURE_RACE_REPORT, "twice"};
    Server server(SIM_COMMAND, FIXTURE_RACE_REPORT, {"twice"});
    ASSERT_EQ(server.refusal(), "");
    Seen plain = alone(GetParam(), command);
    Seen s = served(server, GetParam(), command);
    EXPECT_TRUE(WIFEXITED(plain.status) && WEXITSTATUS(plain.status) == 90)
        << plain.status << plain.err;
    EXPECT_NE(plain.err.find("paintshop_sim: data race at 1 s on dryer_count"),
              std::string::npos)
        << plain.err;
    EXPECT_EQ(s.status, plain.status);
    EXPECT_EQ(s.err, plain.err);
    EXPECT_EQ(s.record, plain.record);
}

INSTANTIATE_TEST_SUITE_P(Settings, ServedRace,
                         testing::Values(Words{start},
                                         Words{start, "--all-races"}),
                         [](const auto &info) {
                             return info.param.size() == 1 ? "FirstRace"
                                                           : "AllRaces";
                         });

// The stop's signal reaches the program at its default action even where
// the lab ignores it, and so where paintshop_sim starts with it ignored.
TEST(ServedSchedule, StopReachesTheProgramThatStartsWithItsSignalIgnored) {
    struct sigaction ignore = {}, before;
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGUSR1, &ignore, &before), 0);
    Words options = {start, "--seed=1", "--stop=10:USR1"};
    Server server(SIM_COMMAND, SHOP_ENDLESS);
    Seen plain = alone(options, {SHOP_ENDLESS});
    Seen s = served(server, options, {SHOP_ENDLESS});
    sigaction(SIGUSR1, &before, nullptr);
    EXPECT_TRUE(WIFSIGNALED(plain.status) && WTERMSIG(plain.status) == SIGUSR1)
        << plain.status;
    EXPECT_EQ(s.status, plain.status);
    EXPECT_EQ(s.record, plain.record);
}

// A request's settings are the runtime's, each by its name: another word is
// refused by name, as the runtime refuses a setting that it cannot read.
TEST(ServedSchedule, RefusesAWordThatIsNoSettingOfARun) {
    Server server(SIM_COMMAND, FIXTURE_EARLY);
    Server::Ended e =
        server.schedule({"PAINTSHOP_SIM_SEED=1", "PAINTSHOP_SIM_SEEDS=2"}, 60);
    EXPECT_TRUE(WIFEXITED(e.status) && WEXITSTATUS(e.status) == 84) << e.status;
    EXPECT_EQ(e.err, "paintshop_sim: a served run's setting: not "
                     "PAINTSHOP_SIM_NAME=VALUE of a run: "
                     "PAINTSHOP_SIM_SEEDS=2\n");
    Server::Ended next = server.schedule({"PAINTSHOP_SIM_SEED=1"}, 60);
    EXPECT_EQ(next.status, 0);
}

TEST(ServedSchedule, KilledAtItsLimitAndTheServerServesOn) {
    Server server(SIM_COMMAND, FIXTURE_HANGS, {"loop"});
    Seen s = served(server, {"--watchdog=0"}, {FIXTURE_HANGS, "loop"}, 0.3);
    EXPECT_TRUE(s.timed_out);
    EXPECT_TRUE(WIFSIGNALED(s.status) && WTERMSIG(s.status) == SIGKILL);
    Seen next = served(server, {"--watchdog=0.3"}, {FIXTURE_HANGS, "loop"}, 60);
    EXPECT_FALSE(next.timed_out);
    EXPECT_TRUE(WIFEXITED(next.status) && WEXITSTATUS(next.status) == 85);
}

// What a program does before main, and why a server will not serve it.
struct Early {
    const char *mode;
    const char *refusal;
};

void PrintTo(const Early &e, std::ostream *os) {
    *os << e.mode;
}

const Early early[] = {
    {"clock", "it reads the clock before main"},
    {"print", "it writes to standard output before main"},
    {"lock", "it synchronises before main"},
    {"thread", "it synchronises before main"},
    {"signal", "it changes the handling of a signal before main"},
    {"file", "it opens a file before main"},
    {"stderr", "it writes to standard error before main"},
    {"none", ""},
};

class BeforeMain : public testing::TestWithParam<Early> {};

TEST_P(BeforeMain, IsRefusedByNameOrServed) {
    const Early &e = GetParam();
    Server server(SIM_COMMAND, FIXTURE_EARLY, {e.mode});
    EXPECT_EQ(server.refusal(), e.refusal);
    EXPECT_EQ(server.gone(), *e.refusal != '\0');
}

INSTANTIATE_TEST_SUITE_P(Modes, BeforeMain, testing::ValuesIn(early),
                         [](const auto &info) {
                             std::string name = info.param.mode;
                             name[0] = static_cast<char>(std::toupper(
                                 static_cast<unsigned char>(name[0])));
                             return name;
                         });

// The lab's runs, as simulate() and the engine's Runner make them.
struct LabCase {
    const char *name;
    const char *shop;
    std::string program;
    std::uint64_t seed;
    const char *strategy;
    bool spurious;
    const char *rand;
};

void PrintTo(const LabCase &c, std::ostream *os) {
    *os << c.name;
}

const LabCase lab_cases[] = {
    {"Parity", "parity", SHOP_PARITY, 1, "", false, ""},
    {"ParityPct", "parity", SHOP_PARITY, 2, "pct:3:100", true, ""},
    {"Random", "random", SHOP_RANDOM, 3, "pct:2", false, ""},
    {"RandomDraws", "random", SHOP_RANDOM, 4, "", false, "1,2,3;4,5,6"},
    {"Fair", "fair", SHOP_FAIR, 5, "random", true, ""},
    {"Endless", "endless", SHOP_ENDLESS, 6, "pct:2", false, ""},
};

Run lab_run(const LabCase &c) {
    Run run;
    run.shop = find_shop(c.shop);
    run.program = c.program;
    run.seed = c.seed;
    run.strategy = c.strategy;
    run.spurious = c.spurious;
    run.rand = c.rand;
    run.for_seconds = 40;
    run.start = SIM_DEFAULT_START;
    return run;
}

std::vector<std::pair<std::string, double>> lines(const Run &run) {
    std::vector<std::pair<std::string, double>> v;
    for (const Line &l : run.narrative.lines)
        v.emplace_back(l.text, l.at);
    return v;
}

void expect_same(const Run &a, const Run &b) {
    EXPECT_EQ(a.verdict, b.verdict);
    EXPECT_EQ(a.schedule, b.schedule);
    EXPECT_EQ(a.choices, b.choices);
    EXPECT_EQ(a.outcome, b.outcome);
    EXPECT_EQ(a.report, b.report);
    EXPECT_EQ(a.failed, b.failed);
    EXPECT_EQ(a.cut_off, b.cut_off);
    EXPECT_EQ(a.end, b.end);
    EXPECT_EQ(lines(a), lines(b));
}

class ServedRun : public testing::TestWithParam<LabCase> {};

TEST_P(ServedRun, IsJudgedAsSimulateJudgesIt) {
    lab::Run plain = lab_run(GetParam()), mine = plain, theirs = plain;
    simulate(plain, SIM_COMMAND, 60);
    Server server(SIM_COMMAND, GetParam().program);
    server.run(mine, 60);
    expect_same(mine, plain);
    EXPECT_FALSE(mine.narrative.lines.empty());
    // And as the engine's Runner.
    std::function<void(lab::Run &)> runner = served_runner(SIM_COMMAND, 60);
    runner(theirs);
    expect_same(theirs, plain);
    // Replayed on its build, as a shrinking replays it.
    lab::Run again = lab_run(GetParam());
    again.replay = plain.schedule;
    again.build_id = plain.build_id;
    ASSERT_FALSE(again.build_id.empty());
    lab::Run plain_again = again;
    simulate(plain_again, SIM_COMMAND, 60);
    server.run(again, 60);
    expect_same(again, plain_again);
    EXPECT_EQ(again.narrative.lines.size(), plain.narrative.lines.size());
}

// A replay names the build that made it, which paintshop_sim checks before
// the program runs: a server takes it for its own program's build alone.
TEST(ServedSettings, TakeTheBuildIdOfTheProgramAndNoOther) {
    lab::Run run = lab_run(lab_cases[0]);
    simulate(run, SIM_COMMAND, 60);
    ASSERT_FALSE(run.build_id.empty());
    Words words = {SIM_COMMAND, "--replay=ab", "--build-id=" + run.build_id,
                   "--", SHOP_PARITY};
    EXPECT_EQ(served_settings(words, {SHOP_PARITY}, run.build_id),
              std::optional<Words>(Words{"PAINTSHOP_SIM_REPLAY=ab"}));
    EXPECT_EQ(served_settings(words, {SHOP_PARITY}, "00ff"), std::nullopt);
    EXPECT_EQ(served_settings(words, {SHOP_PARITY}), std::nullopt);
    EXPECT_EQ(served_settings(words, {SHOP_PARITY, "one"}, run.build_id),
              std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Shops, ServedRun, testing::ValuesIn(lab_cases),
                         [](const auto &info) { return info.param.name; });

// A program that paintshop_sim cannot take over is no server's: its runs
// end as they end under paintshop_sim alone, and the runner says why.
TEST(ServedRuns, FallBackToPaintshopSimAloneForAProgramNotServed) {
    if (std::string(FIXTURE_IDENTITY_STATIC).empty())
        GTEST_SKIP() << "no static C library to link a program with";
    ServedRuns runs(SIM_COMMAND, 60);
    lab::Run run;
    run.shop = find_shop("parity");
    run.program = FIXTURE_IDENTITY_STATIC;
    lab::Run other = run;
    runs(run);
    simulate(other, SIM_COMMAND, 60);
    expect_same(run, other);
    EXPECT_EQ(run.outcome, Outcome::refused);
    EXPECT_NE(runs.refusal(FIXTURE_IDENTITY_STATIC).find("cannot take over"),
              std::string::npos)
        << runs.refusal(FIXTURE_IDENTITY_STATIC);
    EXPECT_EQ(runs.refusal(SHOP_PARITY), "");
}

// The processes whose parent is pid, now.
std::vector<pid_t> children_of(pid_t pid) {
    std::vector<pid_t> found;
    DIR *proc = opendir("/proc");
    for (dirent *e; proc != nullptr && (e = readdir(proc)) != nullptr;) {
        pid_t p = static_cast<pid_t>(std::atol(e->d_name));
        if (p <= 0)
            continue;
        // A process may end while it is read, and the read then fails.
        std::string text;
        try {
            std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
            text.assign(std::istreambuf_iterator<char>(stat),
                        std::istreambuf_iterator<char>());
        } catch (const std::ios_base::failure &) {
            continue;
        }
        size_t paren = text.rfind(')');
        if (paren == std::string::npos)
            continue;
        std::istringstream rest(text.substr(paren + 2));
        char state;
        long parent;
        rest >> state >> parent;
        if (parent == pid && state != 'Z')
            found.push_back(p);
    }
    if (proc != nullptr)
        closedir(proc);
    return found;
}

std::vector<pid_t> descendants_of(pid_t pid) {
    std::vector<pid_t> all, next = {pid};
    while (!next.empty()) {
        pid_t p = next.back();
        next.pop_back();
        for (pid_t c : children_of(p)) {
            all.push_back(c);
            next.push_back(c);
        }
    }
    return all;
}

// Whether, within a few seconds, every process that this one adopts has
// ended, reaped by it.
bool none_left() {
    for (int k = 0; k < 300; k++) {
        while (waitpid(-1, nullptr, WNOHANG) > 0)
            continue;
        if (children_of(getpid()).empty())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(ServerEnd, LeavesNoProcessAfterARunItKilled) {
    // Processes that lose their parent come to this one, to be seen.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    {
        Server server(SIM_COMMAND, FIXTURE_HANGS, {"loop"});
        served(server, {"--watchdog=0"}, {FIXTURE_HANGS, "loop"}, 0.2);
    }
    EXPECT_TRUE(none_left());
}

TEST(ServerEnd, LeavesNothingThatARunLeftRunning) {
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    Server server(SIM_COMMAND, FIXTURE_FORKS, {"leave"});
    Seen s = served(server, {}, {FIXTURE_FORKS, "leave"}, 10);
    EXPECT_FALSE(s.timed_out) << "the run's end waited for what it left";
    // Only the server is left, which serves on.
    EXPECT_EQ(descendants_of(getpid()).size(), 1u);
}

TEST(ServerEnd, LeavesNoProcessWhenItGoesWhileARunIsServed) {
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    auto server =
        std::make_unique<Server>(SIM_COMMAND, FIXTURE_HANGS, Words{"loop"});
    // Its thread waits for ever once the server has gone, as every reap
    // does after end_children(), for the lab to end.
    std::thread([&] {
        served(*server, {"--watchdog=0"}, {FIXTURE_HANGS, "loop"}, 0);
    }).detach();
    for (int k = 0; k < 500 && descendants_of(getpid()).size() < 2; k++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(descendants_of(getpid()).size(), 2u);
    // As the lab's signals end every child it started; after that nothing
    // may reap a child, and the lab ends without its destructors.
    cmdutil::end_children();
    EXPECT_TRUE(none_left());
    (void)server.release();
}

// paintshop_lab's signals, in a program that serves a run that hangs.
class LabSignal : public testing::TestWithParam<int> {};

TEST_P(LabSignal, LeavesNoProcess) {
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    cmdutil::Spawn spawn;
    spawn.argv = {SERVING_PROGRAM, SIM_COMMAND, FIXTURE_HANGS};
    spawn.err = cmdutil::Sink::pipe;
    cmdutil::Started helper = cmdutil::spawn(spawn);
    // The helper, its server and the run it serves.
    for (int k = 0; k < 500 && descendants_of(helper.pid).size() < 2; k++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(descendants_of(helper.pid).size(), 2u);
    kill(helper.pid, GetParam());
    cmdutil::Ending e = cmdutil::reap(helper.pid);
    close(helper.err);
    // As paintshop_lab ends at a signal.
    EXPECT_TRUE(e.exited) << "ended by signal " << e.signal;
    EXPECT_EQ(e.status, 128 + GetParam());
    EXPECT_TRUE(none_left());
}

INSTANTIATE_TEST_SUITE_P(Signals, LabSignal, testing::Values(SIGINT, SIGTERM),
                         [](const auto &info) {
                             return std::string(sigabbrev_np(info.param));
                         });

} // namespace
} // namespace paintshop::lab
