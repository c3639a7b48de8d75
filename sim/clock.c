/*
 * The virtual clock. It stands still while threads run and jumps, when no
 * thread can run, to the earliest wake-up of a sleeping one; the sleeps and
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
static int stop_sent; /* the stop's signal has been raised */

void sim_clock_start(void) {
    stop_pending = sim_settings.stop_at >= 0;
}

int sim_stop_sent(void) {
    return stop_sent;
}

/* The clock reaches the stop: the signal goes to the running thread, as a
 * terminal's would to the process. The virtual time ends there, and so
 * does the record, whatever the signal does: nothing that the program
 * would do at that time or later belongs to the run. A process that is
 * still here once the signal has been delivered (it ignored it, caught it
 * and went on, or was stopped by it and then continued) is ended. */
_Noreturn static void stop(void) {
    char text[16];
    stop_pending = 0;
    stop_sent = 1;
    sim_now = sim_settings.stop_at;
    int n = snprintf(text, sizeof text, "%d", sim_settings.stop_signal);
    sim_record(NULL, "stop", text, (size_t)n);
    sim_record_end();
    sim_big_unlock();
    raise(sim_settings.stop_signal);
    sim_ran_on();
}

/* The clock moves on to the earliest deadline still to come; the threads
 * whose deadlines it reaches may then go on (execution.c). A deadline
 * that has come for a thread that still cannot go on (a condition wait
 * whose mutex is held) is no reason to wait: time does not free it. */
void sim_advance_clock(void) {
    int64_t earliest = SIM_NEVER;
    for (int i = 0; i < sim_thread_count; i++) {
        const struct thread *t = sim_threads[i];
        if (t->state == BLOCKED && t->deadline > sim_now &&
            t->deadline < earliest)
            earliest = t->deadline;
    }
    if (earliest == SIM_NEVER)
        sim_deadlock();
    if (stop_pending && sim_settings.stop_at <= earliest)
        stop();
    sim_now = earliest;
}

/* A sleep waits for nothing but its deadline; it is never part of a
 * deadlock, since it always has one. */
static int never_ready(const struct thread *t) {
    (void)t;
    return 0;
}

static void describe_sleep(const struct thread *t, char *buf, size_t size) {
    (void)t;
    snprintf(buf, size, "sleeps");
}

static const struct wait sleep_wait = {
    .ready = never_ready,
    .describe = describe_sleep,
};

void sim_sleep(int64_t ns) {
    if (!sim_modelled())
        return;
    sim_big_lock();
    /* A sleep longer than any clock can count ends just before never. */
    if (ns > SIM_NEVER - 1 - sim_now)
        ns = SIM_NEVER - 1 - sim_now;
    if (ns > 0)
        sim_wait(&sleep_wait, NULL, sim_now + ns);
    else
        sim_reschedule();
    sim_big_unlock();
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

/* What a clock reads. */
static int64_t reading(clockid_t clock) {
    sim_init();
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

unsigned sleep(unsigned seconds) {
    if (sim_outside())
        return sim_real.sleep(seconds);
    sim_sleep((int64_t)seconds * 1000000000);
    return 0;
}

int usleep(useconds_t us) {
    if (sim_outside())
        return sim_real.usleep(us);
    sim_sleep((int64_t)us * 1000);
    return 0;
}

int nanosleep(const struct timespec *req, struct timespec *rem) {
    if (sim_outside())
        return sim_real.nanosleep(req, rem);
    if (req->tv_nsec < 0 || req->tv_nsec >= 1000000000 || req->tv_sec < 0) {
        errno = EINVAL;
        return -1;
    }
    sim_sleep(to_ns(req));
    if (rem != NULL)
        rem->tv_sec = rem->tv_nsec = 0;
    return 0;
}

int clock_nanosleep(clockid_t clock, int flags, const struct timespec *req,
                    struct timespec *rem) {
    if (sim_outside())
        return sim_real.clock_nanosleep(clock, flags, req, rem);
    if (req->tv_nsec < 0 || req->tv_nsec >= 1000000000)
        return EINVAL;
    int64_t ns = to_ns(req);
    if (flags & TIMER_ABSTIME)
        ns -= reading(clock);
    sim_sleep(ns);
    if (rem != NULL && !(flags & TIMER_ABSTIME))
        rem->tv_sec = rem->tv_nsec = 0;
    return 0;
}

int clock_gettime(clockid_t clock, struct timespec *ts) {
    if (sim_outside())
        return sim_real.clock_gettime(clock, ts);
    int64_t ns = reading(clock);
    ts->tv_sec = (time_t)(ns / 1000000000);
    ts->tv_nsec = (long)(ns % 1000000000);
    return 0;
}

time_t time(time_t *t) {
    if (sim_outside())
        return sim_real.time(t);
    time_t now = (time_t)(reading(CLOCK_REALTIME) / 1000000000);
    if (t != NULL)
        *t = now;
    return now;
}

int gettimeofday(struct timeval *restrict tv, void *restrict tz) {
    if (sim_outside())
        return sim_real.gettimeofday(tv, tz);
    (void)tz;
    int64_t ns = reading(CLOCK_REALTIME);
    tv->tv_sec = (time_t)(ns / 1000000000);
    tv->tv_usec = (suseconds_t)(ns % 1000000000 / 1000);
    return 0;
}
