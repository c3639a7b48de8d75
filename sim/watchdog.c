/*
 * The watchdog on real time. Between two synchronisation points a thread
 * runs on its own, out of the runtime's sight, and the virtual clock stands
 * still: a thread that loops for ever, spins on a flag without a call, or
 * waits in a call that the runtime does not see (a read that no data
 * reaches) would hang the run without a word. So a helper thread of the
 * runtime, outside the simulation, watches the hand-overs of the turn;
 * when the turn has not moved for the limit of real time, it asks the
 * running thread where it is, by a signal whose handler notes the thread's
 * frames and then holds it still, and it ends the run with a report that
 * names the thread, the virtual time and the function of the program.
 *
 * The watchdog counts real time in naps of its own, so the time that a
 * stopped process (Ctrl-Z) stands still counts as one nap at most. A thread
 * that waits to write, for a reader of its output that is slow to read, is
 * not hung: it waits for the reader. Until it reports, the watchdog reads
 * nothing of the model but the count of hand-overs and the running thread,
 * so that a run that does not hang is the same with it as without it.
 */
#define _GNU_SOURCE
#include "sim.h"

#include <ctype.h>
#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

/* The question to the running thread: a real-time signal, which programs
 * seldom use, from the top of the range. */
#define WHERE_SIGNAL SIGRTMAX

enum { MOST_FRAMES = 64 };

/* The handler's answer. */
enum answer {
    ASKED,      /* none yet */
    MOVED,      /* the thread is no longer the one asked, or has moved on */
    IN_RUNTIME, /* it is inside the runtime: asked again */
    ANSWERED,   /* the frames are noted, and the thread stands still */
};

static struct thread *asked;
static unsigned long asked_steps;
static int answer;
static void *stopped_at; /* the program counter of the thread asked */
static void *frames[MOST_FRAMES];
static int frame_count;

static uintptr_t runtime_low, runtime_high; /* where the runtime is loaded */
static int64_t nap_ns, naps;                /* the limit is naps naps */

static void *program_counter(void *context) {
    const ucontext_t *uc = context;
#if defined(__x86_64__)
    return (void *)uc->uc_mcontext.gregs[REG_RIP];
#elif defined(__aarch64__)
    return (void *)uc->uc_mcontext.pc;
#else
    (void)uc;
    return NULL;
#endif
}

static int runtime_code(const void *pc) {
    return (uintptr_t)pc >= runtime_low && (uintptr_t)pc < runtime_high;
}

/* Whether the thread asked was stopped inside the runtime: at its own
 * code, or in the C library's on the runtime's behalf (the lock of the
 * model, which an access call of the program takes), as the first of the
 * interrupted frames that is the runtime's or the program's shows. Held
 * still there, it could hold what the report needs. The frames below the
 * interrupted one are the handler's; those above it are return addresses,
 * each one past its call. */
static int in_runtime(void) {
    if (runtime_code(stopped_at))
        return 1;
    if (sim_in_program(stopped_at))
        return 0;
    int first = 0;
    while (first < frame_count && frames[first] != stopped_at)
        first++;
    for (int i = first + 1; i < frame_count; i++) {
        const char *call = (const char *)frames[i] - 1;
        if (runtime_code(call))
            return 1;
        if (sim_in_program(call))
            return 0;
    }
    return 0;
}

/* Runs in the thread asked. It answers from inside the runtime only to be
 * asked again. */
static void where(int sig, siginfo_t *info, void *context) {
    (void)sig;
    if (info->si_code != SI_TKILL || info->si_pid != getpid())
        return;
    if (sim_self() != asked || sim_steps() != asked_steps) {
        __atomic_store_n(&answer, MOVED, __ATOMIC_RELEASE);
        return;
    }
    stopped_at = program_counter(context);
    frame_count = backtrace(frames, MOST_FRAMES);
    if (in_runtime()) {
        __atomic_store_n(&answer, IN_RUNTIME, __ATOMIC_RELEASE);
        return;
    }
    __atomic_store_n(&answer, ANSWERED, __ATOMIC_RELEASE);
    /* Held still with every signal blocked, in the kernel's own wait:
     * pause would be the program's, and go into the model. */
    sigset_t all;
    sigfillset(&all);
    for (;;)
        sigsuspend(&all);
}

static void nap(int64_t ns) {
    struct timespec left = {(time_t)(ns / 1000000000), (long)(ns % 1000000000)};
    while (sim_real.clock_nanosleep(CLOCK_MONOTONIC, 0, &left, &left) == EINTR)
        continue;
}

/* The system call in which t waits in the kernel, with its six argument
 * words and the program counter of its caller, as Linux shows them; -1 if
 * it waits in none (it runs, or its thread is gone). */
static long blocked_in(const struct thread *t, unsigned long args[6],
                       unsigned long *pc) {
    char path[64], text[256];
    snprintf(path, sizeof path, "/proc/self/task/%ld/syscall", (long)t->tid);
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0 || !isdigit((unsigned char)text[0]))
        return -1;
    text[n] = '\0';
    char *p;
    long call = strtol(text, &p, 10);
    /* The words after the number: the arguments, the stack pointer and
     * the program counter. */
    unsigned long words[8] = {0};
    for (int i = 0; i < 8; i++)
        words[i] = strtoul(p, &p, 0);
    for (int i = 0; i < 6; i++)
        args[i] = words[i];
    *pc = words[7];
    return call;
}

/* Whether t waits in the kernel to write. */
static int writing(const struct thread *t) {
    static const long writes[] = {
        SYS_write,    SYS_writev,  SYS_pwrite64, SYS_pwritev,
        SYS_sendto,   SYS_sendmsg, SYS_sendfile,
#ifdef SYS_pwritev2
        SYS_pwritev2,
#endif
    };
    unsigned long args[6], pc;
    long call = blocked_in(t, args, &pc);
    for (size_t i = 0; i < sizeof writes / sizeof writes[0]; i++)
        if (call == writes[i])
            return 1;
    return 0;
}

/* The system calls that wait for time, or for a signal, in the kernel. A
 * thread of the program that has the turn waits in none of them by any
 * route that the runtime sees: its sleeps are virtual, and the runtime's
 * own waits are on futexes without a timeout. */
#define TIMED(name)                                                            \
    { SYS_##name, #name }
static const struct {
    long number;
    const char *name;
} timed_calls[] = {
    TIMED(nanosleep),
    TIMED(clock_nanosleep),
    TIMED(pselect6),
    TIMED(ppoll),
    TIMED(epoll_pwait),
    TIMED(rt_sigsuspend),
    TIMED(rt_sigtimedwait),
#ifdef SYS_select
    TIMED(select),
#endif
#ifdef SYS_poll
    TIMED(poll),
#endif
#ifdef SYS_epoll_wait
    TIMED(epoll_wait),
#endif
#ifdef SYS_epoll_pwait2
    TIMED(epoll_pwait2),
#endif
#ifdef SYS_pause
    TIMED(pause),
#endif
};

/* The name of the call in which t sleeps on the real clock, or NULL; with
 * the program counter of the call's caller. A futex counts only with a
 * timeout. */
static const char *real_sleep(const struct thread *t, unsigned long *pc) {
    unsigned long args[6];
    long call = blocked_in(t, args, pc);
    if (call == SYS_futex) {
        int op = (int)(args[1] & FUTEX_CMD_MASK);
        int waits = op == FUTEX_WAIT || op == FUTEX_WAIT_BITSET;
        return waits && args[3] != 0 ? "futex" : NULL;
    }
    for (size_t i = 0; i < sizeof timed_calls / sizeof timed_calls[0]; i++)
        if (call == timed_calls[i].number)
            return timed_calls[i].name;
    return NULL;
}

/* Asks t, the running thread after steps hand-overs, where it is. */
static enum answer ask(struct thread *t, unsigned long steps) {
    for (int attempt = 0; attempt < 1000; attempt++) {
        asked = t;
        asked_steps = steps;
        __atomic_store_n(&answer, ASKED, __ATOMIC_RELEASE);
        if (pthread_kill(t->handle, WHERE_SIGNAL) != 0)
            return ASKED;
        /* A thread that blocks the signal, or whose program has taken it
         * over, does not answer: it is reported without its place. */
        enum answer a = ASKED;
        for (int wait = 0; wait < 1000 && a == ASKED; wait++) {
            nap(1000000);
            a = __atomic_load_n(&answer, __ATOMIC_ACQUIRE);
        }
        if (a != IN_RUNTIME)
            return a;
    }
    return ASKED;
}

/* Whether a place in the program lies in one of its functions: a place
 * in its procedure linkage table, on the way to an access call of the
 * runtime's, does not. */
static int in_function(const void *pc) {
    char name[256];
    return sim_function_name(pc, name, sizeof name) != NULL;
}

/* The first place in the program on the frames of the thread that
 * answered, in a function of the program's if one is: the code it runs,
 * or else the call that it has not come back from, such as a read in the
 * C library. The frames below the interrupted one are the handler's; those
 * above it are return addresses, each one past its call. */
static const void *place(void) {
    const void *first_place = NULL;
    if (sim_in_program(stopped_at)) {
        if (in_function(stopped_at))
            return stopped_at;
        first_place = stopped_at;
    }
    int first = 0;
    while (first < frame_count && frames[first] != stopped_at)
        first++;
    first = first < frame_count ? first + 1 : 0;
    for (int i = first; i < frame_count; i++) {
        const char *call = (const char *)frames[i] - 1;
        if (!sim_in_program(call))
            continue;
        if (in_function(call))
            return call;
        if (first_place == NULL)
            first_place = call;
    }
    return first_place;
}

/* Whether the threads have done nothing but pass the turn by yields for
 * the limit: the turn moves in every nap, and no hand-over is busy. Such
 * threads spin for a flag that no thread will set, and the run would never
 * end. A turn that stands still is a hang, which watch() tells apart. */
static int only_yields(unsigned long steps, unsigned long busy,
                       unsigned long *seen_steps, unsigned long *seen_busy,
                       int64_t *idle_naps) {
    int moved = steps != *seen_steps;
    *seen_steps = steps;
    if (busy != *seen_busy || !moved) {
        *seen_busy = busy;
        *idle_naps = 0;
        return 0;
    }
    return ++*idle_naps >= naps;
}

/* The running thread t, after steps hand-overs, sleeps on the real clock
 * in call, called from pc: the run ends with a report that names the call
 * and the function of the program, found as for a hang when the call is
 * the C library's. */
static void report_real_sleep(struct thread *t, unsigned long steps,
                              const char *call, unsigned long pc) {
    const void *where = (const void *)(uintptr_t)pc;
    if (!sim_in_program(where)) {
        enum answer a = ask(t, steps);
        if (a == MOVED)
            return;
        where = a == ANSWERED ? place() : NULL;
    }
    sim_big_lock();
    if (sim_steps() != steps || sim_exiting()) {
        sim_big_unlock();
        return;
    }
    sim_stand_in(t);
    sim_real_sleep(t, call, where);
}

/* The watchdog's kernel thread id: -1 while there is no watchdog, 0 once
 * it is created and until it has begun. */
static pid_t watchdog_tid = -1;

pid_t sim_watchdog_thread(void) {
    return __atomic_load_n(&watchdog_tid, __ATOMIC_ACQUIRE);
}

static void *watch(void *unused) {
    (void)unused;
    __atomic_store_n(&watchdog_tid, (pid_t)syscall(SYS_gettid),
                     __ATOMIC_RELEASE);
    unsigned long seen = sim_steps(), seen_busy = sim_busy_steps();
    unsigned long yield_steps = seen;
    struct thread *last = sim_current();
    int64_t quiet = 0, idle_naps = 0;
    int sleeps_seen = 0; /* naps in a row that found t in a real sleep */
    for (;;) {
        nap(nap_ns);
        unsigned long steps = sim_steps();
        struct thread *t = sim_current();
        if (!sim_exiting() && only_yields(steps, sim_busy_steps(), &yield_steps,
                                          &seen_busy, &idle_naps)) {
            sim_big_lock();
            if (sim_busy_steps() == seen_busy && !sim_exiting()) {
                sim_stand_in(sim_current());
                sim_livelock();
            }
            sim_big_unlock();
            idle_naps = 0;
        }
        if (steps != seen || t != last || sim_exiting()) {
            seen = steps;
            last = t;
            quiet = 0;
            sleeps_seen = 0;
            continue;
        }
        /* Seen twice in a row, a real sleep is no call that merely looks
         * without waiting. */
        unsigned long pc;
        const char *call = t != NULL ? real_sleep(t, &pc) : NULL;
        sleeps_seen = call != NULL ? sleeps_seen + 1 : 0;
        if (sleeps_seen >= 2) {
            report_real_sleep(t, steps, call, pc);
            sleeps_seen = 0;
            continue;
        }
        if (++quiet < naps)
            continue;
        quiet = 0;
        if (writing(t))
            continue;
        enum answer a = ask(t, steps);
        if (a == MOVED)
            continue;
        sim_big_lock();
        if (sim_steps() != steps || sim_exiting()) {
            sim_big_unlock();
            continue;
        }
        sim_stand_in(t);
        sim_hung(t, a == ANSWERED ? place() : NULL);
    }
    return NULL;
}

void sim_watchdog_start(void) {
    int64_t limit = sim_settings.watchdog;
    if (limit <= 0)
        return;
    /* Naps of an eighth of the limit, but no longer than 50 ms: each nap
     * also looks whether the running thread sleeps on the real clock. */
    nap_ns = limit / 8;
    if (nap_ns < 1000000)
        nap_ns = 1000000;
    if (nap_ns > 50000000)
        nap_ns = 50000000;
    naps = (limit + nap_ns - 1) / nap_ns;
    sim_loaded_range((const void *)(uintptr_t)sim_watchdog_start, &runtime_low,
                     &runtime_high);
    /* The first backtrace loads the unwinder, which a signal handler must
     * not do. */
    void *warm[1];
    backtrace(warm, 1);
    struct sigaction action = {.sa_sigaction = where,
                               .sa_flags = SA_SIGINFO | SA_RESTART};
    sigemptyset(&action.sa_mask);
    sigaction(WHERE_SIGNAL, &action, NULL);
    /* The watchdog takes none of the program's signals: they go to the
     * program's threads, as they would without it. */
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    pthread_t watchdog;
    __atomic_store_n(&watchdog_tid, 0, __ATOMIC_RELEASE);
    int rc = sim_real.create(&watchdog, &attr, watch, NULL);
    pthread_sigmask(SIG_SETMASK, &old, NULL);
    pthread_attr_destroy(&attr);
    if (rc != 0)
        sim_out_of_memory("the watchdog");
}
