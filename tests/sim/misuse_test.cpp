// Misuse of mutexes, condition variables, read-write locks, spin locks and
// barriers (81), and calls the runtime does not model (82), asynchronous
// cancellation among them: the run ends at the call itself, with a report.
#include "driver.hpp"

#include <cctype>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace paintshop::sim {
namespace {

struct Case {
    const char *name;
    const char *arg;
    int status;
    // For 82: the calls of which the report must name one, the one that it
    // refused; the fixture makes only these calls between its two lines.
    std::vector<std::string> calls = {};
    // For 81, if given: the report's first line after "misuse at ".
    const char *says = nullptr;
};

const Case cases[] = {
    {"UnlockOfAnUnlockedMutex", "unlock-unlocked", SIM_EXIT_MISUSE},
    {"UnlockOfAMutexHeldByAnother", "unlock-foreign", SIM_EXIT_MISUSE},
    {"WaitWithAnUnlockedMutex", "wait-unlocked", SIM_EXIT_MISUSE},
    {"WaitWithAMutexHeldByAnother", "wait-foreign", SIM_EXIT_MISUSE},
    {"DestroyOfALockedMutex", "destroy-locked", SIM_EXIT_MISUSE},
    {"UnlockOfAnUnlockedRwlock",
     "rwlock-unlock-unlocked",
     SIM_EXIT_MISUSE,
     {},
     "0 s: main unlocks shared_rwlock, which it holds neither for reading "
     "nor for writing"},
    {"UnlockOfARwlockReadByAnother",
     "rwlock-unlock-foreign",
     SIM_EXIT_MISUSE,
     {},
     "0 s: thread 0 unlocks shared_rwlock, which it holds neither for "
     "reading nor for writing"},
    {"DestroyOfALockedRwlock",
     "rwlock-destroy-locked",
     SIM_EXIT_MISUSE,
     {},
     "0 s: main destroys shared_rwlock, which is in use"},
    {"UnlockOfAFreeSpinLock",
     "spin-unlock-unlocked",
     SIM_EXIT_MISUSE,
     {},
     "0 s: main unlocks spin lock shared_spin, which is not locked"},
    {"UnlockOfASpinLockHeldByAnother",
     "spin-unlock-foreign",
     SIM_EXIT_MISUSE,
     {},
     "0 s: thread 0 unlocks spin lock shared_spin, which another thread "
     "holds"},
    {"DestroyOfALockedSpinLock",
     "spin-destroy-locked",
     SIM_EXIT_MISUSE,
     {},
     "0 s: main destroys spin lock shared_spin, which is in use"},
    {"WaitAtAnUninitialisedBarrier",
     "barrier-uninitialised",
     SIM_EXIT_MISUSE,
     {},
     "0 s: main waits at shared_barrier, which is not an initialised "
     "barrier"},
    {"DestroyOfABarrierWaitedAt",
     "barrier-destroy-waited",
     SIM_EXIT_MISUSE,
     {},
     "1 s: main destroys shared_barrier, at which threads wait"},
    {"AsynchronousCancel",
     "async-cancel",
     SIM_EXIT_UNMODELLED,
     {"pthread_cancel"}},
    {"SpinUnlockInAThreadsExit",
     "spin-at-exit",
     SIM_EXIT_UNMODELLED,
     {"pthread_spin_unlock"}},
    {"FutexRequeue",
     "futex-requeue",
     SIM_EXIT_UNMODELLED,
     {"FUTEX_CMP_REQUEUE", "FUTEX_WAKE"}},
    {"MutexUnlockInAThreadsExit", "mutex-at-exit", SIM_EXIT_UNMODELLED},
    {"RobustMutex",
     "robust-mutex",
     SIM_EXIT_UNMODELLED,
     {"pthread_mutexattr_setrobust", "pthread_mutex_init"}},
    // Calls that the runtime models, which must run to the end.
    {"CondTimedwait", "cond-timedwait", 0},
    {"MutexTimedlock", "mutex-timedlock", 0},
    {"RecursiveMutex", "recursive-mutex", 0},
    {"ErrorCheckingMutex", "errorcheck-mutex", 0},
    {"StaticallyInitialisedRecursiveMutex", "static-recursive-mutex", 0},
    {"MutexOfTheDefaultType", "default-type", 0},
    {"InitialisedAtRunTime", "initialised", 0},
    {"Rwlock", "rwlock", 0},
    {"TimedRwlock", "rwlock-timed", 0},
    {"Spinlock", "spinlock", 0},
    {"Barrier", "barrier", 0},
    {"Once", "once", 0},
    {"Semaphore", "semaphore", 0},
    {"Detach", "detach", 0},
    {"Cancel", "cancel", 0},
    {"TryingAndTimedJoins", "joins", 0},
};

void PrintTo(const Case &c, std::ostream *os) {
    *os << c.name;
}

// Whether some line names the call as a word of its own, so that
// pthread_mutex_lock does not count for pthread_mutex_timedlock.
bool names(const std::vector<std::string> &lines, const std::string &call) {
    auto part_of_a_name = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    };
    for (const std::string &line : lines)
        for (size_t at = line.find(call); at != std::string::npos;
             at = line.find(call, at + 1)) {
            size_t end = at + call.size();
            if ((at == 0 || !part_of_a_name(line[at - 1])) &&
                (end == line.size() || !part_of_a_name(line[end])))
                return true;
        }
    return false;
}

class Misuse : public testing::TestWithParam<Case> {};

TEST_P(Misuse, EndsTheRunAtTheCall) {
    const Case &c = GetParam();
    Outcome run = simulate({}, FIXTURE_MISUSE, {c.arg});
    ASSERT_TRUE(exited_with(run, c.status));
    if (c.status == 0) {
        EXPECT_EQ(run.out, "before\nafter\n");
        EXPECT_EQ(run.err, "");
        return;
    }
    // The runtime flushes what the program printed before the call, and
    // the call never returns.
    EXPECT_EQ(run.out, "before\n");
    auto err = run.err_lines();
    ASSERT_FALSE(err.empty());
    for (const std::string &line : err)
        EXPECT_EQ(line.rfind("paintshop_sim: ", 0), 0u) << line;
    if (c.says != nullptr) {
        EXPECT_EQ(err[0], std::string("paintshop_sim: misuse at ") + c.says);
    }
    if (!c.calls.empty()) {
        int named = 0;
        for (const std::string &call : c.calls)
            named += names(err, call);
        EXPECT_EQ(named, 1) << "the report names none of the calls, or more "
                               "than the one it refused:\n"
                            << run.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Calls, Misuse, testing::ValuesIn(cases),
                         [](const auto &info) { return info.param.name; });

} // namespace
} // namespace paintshop::sim
