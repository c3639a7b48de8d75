/*
 * The virtual clock. It stands still while threads run and jumps, when no
 * thread can run, to the earliest wake-up of a sleeping one or expiry of a
 * timer (timer.c), whichever comes first; the sleeps and
 * the time calls of the program are taken over to sleep and read on it. The
 * calendar clocks read the start date and the time elapsed since; every
 * other clock the time elapsed alone. At the stop, if there is one, the
 * clock sends the program its signal, and the clock goes no further. Where
 * the runtime steps aside, the sleeps and the clocks are the real ones.
 */
#define _GNU_SOURCE
#include "sim.h"

#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

int64_t sim_now;
static int stop_pending;
static int stop_sent;   /* the stop's signal has been raised */
static int sent_signal; /* that signal */

void sim_clock_start(void) {
    stop_pending = sim_settings.stop_at >= 0;
}

int sim_stop_sent(void) {
    return stop_sent;
}

/* The run ends by a signal: the stop's, or a timer's whose default action
 * ends the process. It goes to the running thread, as a terminal's would
 * to the process. The virtual time ends there, and so does the record,
 * whatever the signal does: nothing that the program would do at that time
 * or later belongs to the run. A process that is still here once the
 * signal has been delivered (it ignored it, caught it and went on, or was
 * stopped by it and then continued) is ended. */
_Noreturn static void end_by(int signo, const char *kind) {
    char text[16];
    stop_pending = 0;
    stop_sent = 1;
    sent_signal = signo;
    int n = snprintf(text, sizeof text, "%d", signo);
    sim_record(NULL, kind, text, (size_t)n);
    sim_record_end();
    sim_big_unlock();
    sim_real_raise(signo);
    sim_ran_on();
}

_Noreturn void sim_end_by_signal(int signo) {
    end_by(signo, "signal");
}

int sim_sent_signal(void) {
    return sent_signal;
}

/* The earliest time the clock can go to: a deadline still to come, or a
 * timer. A deadline that has come for a thread that still cannot go on (a
 * condition wait whose mutex is held) is no reason to wait: time does not
 * free it. */
static int64_t earliest_event(void) {
    int64_t earliest = sim_timer_next();
    for (int i = 0; i < sim_thread_count; i++) {
        const struct thread *t = sim_threads[i];
        if (t->state == BLOCKED && t->deadline > sim_now &&
            t->deadline < earliest)
            earliest = t->deadline;
    }
    return earliest;
}

int sim_clock_can_move(void) {
    return sim_anyone_due_later() || sim_timer_next() != SIM_NEVER;
}

static int anyone_waits_for_a_signal(void);

/* The clock moves on to the earliest event; the threads whose deadlines it
 * reaches may then go on (execution.c), and the timers due then fire. A
 * sleep whose deadline has come is over: a signal then does not end it
 * early. */
void sim_advance_clock(void) {
    int64_t earliest = earliest_event();
    /* A program that waits for a signal with nothing else to come, as a
     * shop waits for Ctrl-C in pause, gets the stop's signal: that is no
     * deadlock. Threads that wait for each other are one, stop or not. */
    if (earliest == SIM_NEVER && stop_pending && anyone_waits_for_a_signal())
        earliest = sim_settings.stop_at;
    if (earliest == SIM_NEVER)
        sim_deadlock();
    if (stop_pending && sim_settings.stop_at <= earliest) {
        sim_now = sim_settings.stop_at;
        end_by(sim_settings.stop_signal, "stop");
    }
    /* A timer set to a time already past fires now. */
    if (earliest > sim_now)
        sim_now = earliest;
    sim_timers_fire();
}

/* A sleep waits for its deadline, or for a signal that interrupts it. One
 * without end, which only a signal ends, names its call (the object) in
 * the deadlock report. */
static int interrupted(const struct thread *t) {
    return t->interrupted;
}

static void describe_sleep(const struct thread *t, char *buf, size_t size) {
    if (t->deadline == SIM_NEVER)
        snprintf(buf, size, "waits for a signal in %s",
                 (const char *)t->object);
    else
        snprintf(buf, size, "sleeps");
}

static const struct wait sleep_wait = {
    .ready = interrupted,
    .describe = describe_sleep,
};

/* Whether a thread sleeps with no end, for a signal alone. */
static int anyone_waits_for_a_signal(void) {
    for (int i = 0; i < sim_thread_count; i++)
        if (sim_asleep(sim_threads[i]) && sim_threads[i]->deadline == SIM_NEVER)
            return 1;
    return 0;
}

int sim_asleep(const struct thread *t) {
    return t->state == BLOCKED && t->wait == &sleep_wait;
}

void sim_interrupt(struct thread *t) {
    if (sim_asleep(t) && t->deadline > sim_now)
        t->interrupted = 1;
}

int64_t sim_sleep(int64_t ns, const char *forever) {
    if (!sim_modelled())
        return 0;
    sim_big_lock();
    struct thread *self = sim_self();
    /* A sleep longer than any clock can count ends just before never. */
    if (ns != SIM_NEVER && ns > SIM_NEVER - 1 - sim_now)
        ns = SIM_NEVER - 1 - sim_now;
    int64_t left = 0;
    /* Every sleep is a cancellation point. */
    sim_cancellation_point();
    if (ns > 0) {
        int64_t deadline = ns == SIM_NEVER ? SIM_NEVER : sim_now + ns;
        if (!sim_cancellable_wait(&sleep_wait, forever, deadline))
            left = deadline == SIM_NEVER ? SIM_NEVER : deadline - sim_now;
        self->interrupted = 0;
    } else {
        sim_reschedule();
    }
    sim_big_unlock();
    return left;
}

/* A length of time in nanoseconds; one too long to count is as long as
 * the clock can count. */
static int64_t to_ns(const struct timespec *ts) {
    if (ts->tv_sec > INT64_MAX / 1000000000 - 1)
        return SIM_NEVER - 1;
    return (int64_t)ts->tv_sec * 1000000000 + ts->tv_nsec;
}

static int calendar_clock(clockid_t clock) {
    return clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE ||
           clock == CLOCK_REALTIME_ALARM || clock == CLOCK_TAI;
}

int64_t sim_reading(clockid_t clock) {
    sim_init();
    sim_prefix_use("reads the clock before main");
    int64_t offset = calendar_clock(clock) ? sim_settings.start : 0;
    return offset * 1000000000 + sim_now;
}

/* Whether the runtime knows a clock: the calendar clocks, and the others
 * that count the time elapsed. */
static int known_clock(clockid_t clock) {
    return calendar_clock(clock) || clock == CLOCK_MONOTONIC ||
           clock == CLOCK_MONOTONIC_RAW || clock == CLOCK_MONOTONIC_COARSE ||
           clock == CLOCK_BOOTTIME || clock == CLOCK_BOOTTIME_ALARM;
}

int64_t sim_deadline(clockid_t clock, const struct timespec *abstime) {
    if (!known_clock(clock) || abstime->tv_nsec < 0 ||
        abstime->tv_nsec >= 1000000000)
        return -1;
    int64_t offset = calendar_clock(clock) ? sim_settings.start : 0;
    /* A deadline that the clock has long passed is simply past; one
     * beyond any run is never. */
    if (abstime->tv_sec < offset)
        return 0;
    if (abstime->tv_sec > offset + INT64_MAX / 1000000000 - 1)
        return SIM_NEVER - 1;
    return (abstime->tv_sec - offset) * 1000000000 + abstime->tv_nsec;
}

/* The clocks that Linux has by a fixed id. The CPU-time clocks read the
 * virtual time elapsed, as the others do: the program's threads compute in
 * no virtual time at all, so a program that times itself by them sees the
 * time its sleeps took. */
int sim_check_clock(clockid_t clock, const char *call) {
    switch (clock) {
    case CLOCK_REALTIME:
    case CLOCK_MONOTONIC:
    case CLOCK_PROCESS_CPUTIME_ID:
    case CLOCK_THREAD_CPUTIME_ID:
    case CLOCK_MONOTONIC_RAW:
    case CLOCK_REALTIME_COARSE:
    case CLOCK_MONOTONIC_COARSE:
    case CLOCK_BOOTTIME:
    case CLOCK_REALTIME_ALARM:
    case CLOCK_BOOTTIME_ALARM:
    case CLOCK_TAI:
        return 0;
    default:
        break;
    }
    /* The kernel's ids below 0 name the CPU-time clock of one process or
     * thread, as clock_getcpuclockid and pthread_getcpuclockid give them. */
    if (clock < 0) {
        static char name[96];
        snprintf(name, sizeof name,
                 "%s on a CPU-time clock by process or "
                 "thread id",
                 call);
        sim_unmodelled(name);
    }
    return EINVAL;
}

static void to_timespec(int64_t ns, struct timespec *ts) {
    ts->tv_sec = (time_t)(ns / 1000000000);
    ts->tv_nsec = (long)(ns % 1000000000);
}

/* What glibc's sleep returns when a signal ends it early: the time left,
 * to the nearest second, a half up. */
unsigned sleep(unsigned seconds) {
    if (sim_outside())
        return sim_real.sleep(seconds);
    int64_t left = sim_sleep((int64_t)seconds * 1000000000, NULL);
    return (unsigned)(left / 1000000000 + (left % 1000000000 >= 500000000));
}

/* A wait for a signal, which only a timer's signal ends: with none to come,
 * the deadlock report names it. */
int pause(void) {
    if (sim_outside())
        SIM_REAL(int, "pause", (void), ());
    sim_sleep(SIM_NEVER, "pause");
    errno = EINTR;
    return -1;
}

int usleep(useconds_t us) {
    if (sim_outside())
        return sim_real.usleep(us);
    if (sim_sleep((int64_t)us * 1000, NULL) > 0) {
        errno = EINTR;
        return -1;
    }
    return 0;
}

int nanosleep(const struct timespec *req, struct timespec *rem) {
    if (sim_outside())
        return sim_real.nanosleep(req, rem);
    if (req->tv_nsec < 0 || req->tv_nsec >= 1000000000 || req->tv_sec < 0) {
        errno = EINVAL;
        return -1;
    }
    int64_t left = sim_sleep(to_ns(req), NULL);
    if (rem != NULL)
        to_timespec(left, rem);
    if (left > 0) {
        errno = EINTR;
        return -1;
    }
    return 0;
}

int clock_nanosleep(clockid_t clock, int flags, const struct timespec *req,
                    struct timespec *rem) {
    if (sim_outside())
        return sim_real.clock_nanosleep(clock, flags, req, rem);
    /* Linux cannot sleep on the calling thread's own CPU-time clock. */
    if (sim_check_clock(clock, "clock_nanosleep") != 0 ||
        clock == CLOCK_THREAD_CPUTIME_ID)
        return EINVAL;
    if (req->tv_nsec < 0 || req->tv_nsec >= 1000000000)
        return EINVAL;
    int64_t ns = to_ns(req);
    if (flags & TIMER_ABSTIME)
        ns -= sim_reading(clock);
    int64_t left = sim_sleep(ns, NULL);
    if (rem != NULL && !(flags & TIMER_ABSTIME))
        to_timespec(left, rem);
    return left > 0 ? EINTR : 0;
}

int clock_gettime(clockid_t clock, struct timespec *ts) {
    if (sim_outside())
        return sim_real.clock_gettime(clock, ts);
    if (sim_check_clock(clock, "clock_gettime") != 0) {
        errno = EINVAL;
        return -1;
    }
    to_timespec(sim_reading(clock), ts);
    return 0;
}

/* The virtual clock is exact: every clock that it models resolves to the
 * nanosecond. */
int clock_getres(clockid_t clock, struct timespec *res) {
    static void *found;
    if (sim_outside()) {
        int (*real)(clockid_t, struct timespec *);
        *(void **)&real = sim_real_call(&found, "clock_getres");
        return real(clock, res);
    }
    if (sim_check_clock(clock, "clock_getres") != 0) {
        errno = EINVAL;
        return -1;
    }
    if (res != NULL)
        *res = (struct timespec){0, 1};
    return 0;
}

time_t time(time_t *t) {
    if (sim_outside())
        return sim_real.time(t);
    time_t now = (time_t)(sim_reading(CLOCK_REALTIME) / 1000000000);
    if (t != NULL)
        *t = now;
    return now;
}

int gettimeofday(struct timeval *restrict tv, void *restrict tz) {
    if (sim_outside())
        return sim_real.gettimeofday(tv, tz);
    (void)tz;
    int64_t ns = sim_reading(CLOCK_REALTIME);
    tv->tv_sec = (time_t)(ns / 1000000000);
    tv->tv_usec = (suseconds_t)(ns % 1000000000 / 1000);
    return 0;
}
