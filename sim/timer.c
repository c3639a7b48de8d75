/*
 * The program's timers on the virtual clock: alarm and the real-time
 * interval timer (setitimer, getitimer), which are one timer as in Linux,
 * and the POSIX timers (timer_create and its kin) on the calendar, the
 * monotonic and the boot clock, which send a signal or nothing. The clock
 * stops at each expiry as it stops at a wake-up (clock.c).
 *
 * An expired timer's signal does what its disposition says, at the virtual
 * time of the expiry. Ignored, it does nothing. Left to its default action,
 * which ends the process (or stops it), it ends the run as the stop does,
 * and the program dies of it. Caught, it goes to one thread: the main
 * thread while it lives, else the live thread of the lowest number. That
 * thread raises it on itself when it next leaves the runtime with its
 * turn, so that the handler runs outside the runtime's lock and at a point
 * of the schedule; a thread asleep in the model wakes at once, and its
 * sleep returns as interrupted. Each delivery is recorded.
 *
 * The timers' virtual times are the clock's elapsed nanoseconds, whatever
 * clock a timer was set on: the clocks differ only by the start date.
 * Where the runtime steps aside, every call is the C library's own.
 */
#define _GNU_SOURCE
#include "sim.h"

#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

struct timer {
    int used; /* created, and not deleted */
    clockid_t clock;
    int notify; /* SIGEV_SIGNAL or SIGEV_NONE */
    int signo;
    int armed;
    int64_t expiry;   /* virtual nanoseconds; armed */
    int64_t interval; /* 0: once */
    int overrun;      /* expirations folded into the last delivery */
};

/* The real-time interval timer, which alarm sets too. */
static struct timer itimer = {.used = 1,
                              .clock = CLOCK_REALTIME,
                              .notify = SIGEV_SIGNAL,
                              .signo = SIGALRM};
/* The POSIX timers, by their id; with big. */
static struct timer *timers;
static int timer_count;

static struct thread *receiver(void) {
    for (int i = 0; i < sim_thread_count; i++)
        if (sim_threads[i]->state != FINISHED)
            return sim_threads[i];
    return NULL;
}

enum disposition { IGNORED, DEFAULT_ACTION, CAUGHT };

static enum disposition disposition(int signo) {
    struct sigaction action;
    if (sigaction(signo, NULL, &action) != 0 || action.sa_handler == SIG_IGN)
        return IGNORED;
    if (action.sa_handler != SIG_DFL)
        return CAUGHT;
    switch (signo) {
    case SIGCHLD:
    case SIGCONT:
    case SIGURG:
    case SIGWINCH:
        return IGNORED;
    default:
        return DEFAULT_ACTION;
    }
}

/* Whether the clock must stop at t's expiry: whether the expiry can change
 * what the threads do now. A caught signal can for a thread that sleeps or
 * may run; one that waits for a lock, a condition or a join takes it only
 * once it runs again, which some other event must bring. */
static int stops_the_clock(const struct timer *t) {
    if (!t->used || !t->armed || t->notify == SIGEV_NONE)
        return 0;
    switch (disposition(t->signo)) {
    case IGNORED:
        return 0;
    case DEFAULT_ACTION:
        return 1;
    case CAUGHT:
        break;
    }
    const struct thread *r = receiver();
    return r != NULL && (sim_asleep(r) || r->state == RUNNABLE);
}

int64_t sim_timer_next(void) {
    int64_t earliest = INT64_MAX;
    if (stops_the_clock(&itimer))
        earliest = itimer.expiry;
    for (int i = 0; i < timer_count; i++)
        if (stops_the_clock(&timers[i]) && timers[i].expiry < earliest)
            earliest = timers[i].expiry;
    return earliest;
}

/* The timer due first, the interval timer before the POSIX timers at the
 * same time and those by their ids, or NULL. */
static struct timer *due(void) {
    struct timer *first = NULL;
    if (itimer.armed && itimer.expiry <= sim_now)
        first = &itimer;
    for (int i = 0; i < timer_count; i++) {
        struct timer *t = &timers[i];
        if (t->used && t->armed && t->expiry <= sim_now &&
            (first == NULL || t->expiry < first->expiry))
            first = t;
    }
    return first;
}

/* The expirations of t up to now: an interval timer goes on from the last
 * of them, and counts the ones that came while the clock went past. */
static void expire(struct timer *t) {
    if (t->interval == 0) {
        t->armed = 0;
        t->overrun = 0;
        return;
    }
    int64_t missed = (sim_now - t->expiry) / t->interval;
    t->overrun = missed > INT32_MAX ? INT32_MAX : (int)missed;
    int64_t steps = missed + 1;
    if (steps > (INT64_MAX - 1 - t->expiry) / t->interval)
        t->armed = 0; /* beyond the end of the clock */
    else
        t->expiry += steps * t->interval;
}

void sim_send_signal(struct thread *to, int signo) {
    char text[16];
    int n = snprintf(text, sizeof text, "%d", signo);
    switch (disposition(signo)) {
    case IGNORED:
        return;
    case DEFAULT_ACTION:
        sim_end_by_signal(signo);
    case CAUGHT:
        break;
    }
    struct thread *r = to != NULL ? to : receiver();
    if (r == NULL || r->state == FINISHED)
        return;
    r->signals |= UINT64_C(1) << (signo - 1);
    sim_interrupt(r);
    sim_record(r, "signal", text, (size_t)n);
}

static void deliver(const struct timer *t) {
    if (t->notify != SIGEV_NONE)
        sim_send_signal(NULL, t->signo);
}

void sim_timers_fire(void) {
    struct timer *t;
    while ((t = due()) != NULL) {
        expire(t);
        deliver(t);
    }
}

void sim_deliver_signals(void) {
    struct thread *self = sim_self();
    /* Only the thread itself, never the watchdog in its name. */
    if (self->tid != (pid_t)syscall(SYS_gettid))
        return;
    uint64_t signals = self->signals;
    self->signals = 0;
    for (int signo = 1; signo <= 64; signo++)
        if (signals & (UINT64_C(1) << (signo - 1)))
            sim_real_raise(signo);
}

/* Arming. */

static int64_t to_ns(const struct timespec *ts) {
    return (int64_t)ts->tv_sec * 1000000000 + ts->tv_nsec;
}

static int valid_timespec(const struct timespec *ts) {
    return ts->tv_sec >= 0 && ts->tv_nsec >= 0 && ts->tv_nsec < 1000000000;
}

static void to_timespec(int64_t ns, struct timespec *ts) {
    ts->tv_sec = (time_t)(ns / 1000000000);
    ts->tv_nsec = (long)(ns % 1000000000);
}

/* What is left of t, and its interval. */
static void left(const struct timer *t, struct itimerspec *out) {
    int64_t rest = t->armed && t->expiry > sim_now ? t->expiry - sim_now : 0;
    /* Armed and due, but not yet fired: the least time that is not none. */
    if (t->armed && rest == 0)
        rest = 1;
    to_timespec(rest, &out->it_value);
    to_timespec(t->interval, &out->it_interval);
}

/* Sets t to expire at the virtual time expiry (disarmed: not at all),
 * then every interval. */
static void arm_at(struct timer *t, int armed, int64_t expiry,
                   int64_t interval) {
    t->armed = armed;
    t->expiry = expiry;
    t->interval = interval;
    t->overrun = 0;
}

/* Sets t to expire after value nanoseconds (0: disarms). */
static void arm(struct timer *t, int64_t value, int64_t interval) {
    arm_at(t, value > 0,
           value >= INT64_MAX - sim_now ? INT64_MAX - 1 : sim_now + value,
           interval);
}

/* The interval timer and alarm. */

static int64_t timeval_ns(const struct timeval *tv) {
    return (int64_t)tv->tv_sec * 1000000000 + (int64_t)tv->tv_usec * 1000;
}

static void to_timeval(const struct timespec *ts, struct timeval *tv) {
    tv->tv_sec = ts->tv_sec;
    tv->tv_usec = (suseconds_t)((ts->tv_nsec + 999) / 1000);
    if (tv->tv_usec == 1000000) {
        tv->tv_sec++;
        tv->tv_usec = 0;
    }
}

static void itimer_left(struct itimerval *old) {
    struct itimerspec rest;
    left(&itimer, &rest);
    to_timeval(&rest.it_value, &old->it_value);
    to_timeval(&rest.it_interval, &old->it_interval);
}

/* Only the real-time timer counts virtual time: the others count the CPU
 * time of the process, which its threads spend in no virtual time at all. */
static int check_which(int which, const char *call) {
    static char name[64];
    if (which == ITIMER_VIRTUAL || which == ITIMER_PROF) {
        snprintf(name, sizeof name, "%s with %s", call,
                 which == ITIMER_VIRTUAL ? "ITIMER_VIRTUAL" : "ITIMER_PROF");
        sim_unmodelled(name);
    }
    return which == ITIMER_REAL ? 0 : EINVAL;
}

int getitimer(__itimer_which_t which, struct itimerval *value) {
    if (sim_outside())
        SIM_REAL(int, "getitimer", (__itimer_which_t, struct itimerval *),
                 (which, value));
    if ((errno = check_which(which, "getitimer")) != 0)
        return -1;
    sim_big_lock();
    itimer_left(value);
    sim_big_unlock();
    return 0;
}

static int valid_timeval(const struct timeval *tv) {
    return tv->tv_sec >= 0 && tv->tv_usec >= 0 && tv->tv_usec < 1000000;
}

int setitimer(__itimer_which_t which, const struct itimerval *restrict value,
              struct itimerval *restrict old) {
    if (sim_outside())
        SIM_REAL(
            int, "setitimer",
            (__itimer_which_t, const struct itimerval *, struct itimerval *),
            (which, value, old));
    int error = check_which(which, "setitimer");
    if (error == 0 && value == NULL)
        error = EFAULT;
    if (error == 0 && (!valid_timeval(&value->it_value) ||
                       !valid_timeval(&value->it_interval)))
        error = EINVAL;
    if (error != 0) {
        errno = error;
        return -1;
    }
    sim_big_lock();
    if (old != NULL)
        itimer_left(old);
    arm(&itimer, timeval_ns(&value->it_value), timeval_ns(&value->it_interval));
    sim_big_unlock();
    return 0;
}

/* The seconds left of the previous alarm, to the nearest second, but never
 * none while it was still set, as the C library rounds them. */
unsigned alarm(unsigned seconds) {
    if (sim_outside())
        SIM_REAL(unsigned, "alarm", (unsigned), (seconds));
    struct itimerval value = {.it_value = {.tv_sec = seconds}}, old;
    setitimer(ITIMER_REAL, &value, &old);
    unsigned rest = (unsigned)old.it_value.tv_sec;
    if (old.it_value.tv_usec >= 500000 ||
        (rest == 0 && old.it_value.tv_usec > 0))
        rest++;
    return rest;
}

/* The POSIX timers. A timer's id is its index. */

static struct timer *timer_of(timer_t id) {
    intptr_t i = (intptr_t)id;
    if (i < 0 || i >= timer_count || !timers[i].used)
        return NULL;
    return &timers[i];
}

static int check_event(const struct sigevent *event) {
    static char name[64];
    const char *refused = NULL;
    switch (event->sigev_notify) {
    case SIGEV_NONE:
        return 0;
    case SIGEV_SIGNAL:
        return event->sigev_signo >= 1 && event->sigev_signo <= SIGRTMAX
                   ? 0
                   : EINVAL;
    case SIGEV_THREAD:
        refused = "SIGEV_THREAD";
        break;
    case SIGEV_THREAD_ID:
        refused = "SIGEV_THREAD_ID";
        break;
    default:
        return EINVAL;
    }
    snprintf(name, sizeof name, "timer_create with %s", refused);
    sim_unmodelled(name);
}

static int check_timer_clock(clockid_t clock) {
    if (clock == CLOCK_REALTIME || clock == CLOCK_MONOTONIC ||
        clock == CLOCK_BOOTTIME)
        return 0;
    if (sim_check_clock(clock, "timer_create") == 0)
        sim_unmodelled("timer_create on a clock other than CLOCK_REALTIME, "
                       "CLOCK_MONOTONIC and CLOCK_BOOTTIME");
    return EINVAL;
}

int timer_create(clockid_t clock, struct sigevent *restrict event,
                 timer_t *restrict id) {
    if (sim_outside())
        SIM_REAL(int, "timer_create", (clockid_t, struct sigevent *, timer_t *),
                 (clock, event, id));
    sim_init();
    int error = check_timer_clock(clock);
    if (error == 0 && event != NULL)
        error = check_event(event);
    if (error != 0) {
        errno = error;
        return -1;
    }
    sim_big_lock();
    struct timer *grown =
        realloc(timers, (size_t)(timer_count + 1) * sizeof *grown);
    if (grown == NULL)
        sim_out_of_memory("a timer");
    timers = grown;
    timers[timer_count] = (struct timer){
        .used = 1,
        .clock = clock,
        .notify = event != NULL ? event->sigev_notify : SIGEV_SIGNAL,
        .signo = event != NULL ? event->sigev_signo : SIGALRM};
    *id = (timer_t)(intptr_t)timer_count++;
    sim_big_unlock();
    return 0;
}

int timer_settime(timer_t id, int flags,
                  const struct itimerspec *restrict value,
                  struct itimerspec *restrict old) {
    if (sim_outside())
        SIM_REAL(int, "timer_settime",
                 (timer_t, int, const struct itimerspec *, struct itimerspec *),
                 (id, flags, value, old));
    sim_big_lock();
    struct timer *t = timer_of(id);
    int error = t == NULL ? EINVAL : value == NULL ? EFAULT : 0;
    if (error == 0 && (!valid_timespec(&value->it_value) ||
                       !valid_timespec(&value->it_interval)))
        error = EINVAL;
    if (error != 0) {
        sim_big_unlock();
        errno = error;
        return -1;
    }
    if (old != NULL)
        left(t, old);
    int64_t ns = to_ns(&value->it_value), interval = to_ns(&value->it_interval);
    if (flags & TIMER_ABSTIME) {
        /* The time on the timer's clock, as the clock's elapsed time; one
         * already past expires at once. */
        int64_t at = ns - (sim_reading(t->clock) - sim_now);
        arm_at(t, ns != 0, at < sim_now ? sim_now : at, interval);
    } else {
        arm(t, ns, interval);
    }
    sim_big_unlock();
    return 0;
}

int timer_gettime(timer_t id, struct itimerspec *value) {
    if (sim_outside())
        SIM_REAL(int, "timer_gettime", (timer_t, struct itimerspec *),
                 (id, value));
    sim_big_lock();
    struct timer *t = timer_of(id);
    if (t != NULL)
        left(t, value);
    sim_big_unlock();
    if (t == NULL) {
        errno = EINVAL;
        return -1;
    }
    return 0;
}

int timer_getoverrun(timer_t id) {
    if (sim_outside())
        SIM_REAL(int, "timer_getoverrun", (timer_t), (id));
    sim_big_lock();
    struct timer *t = timer_of(id);
    int overrun = t != NULL ? t->overrun : -1;
    sim_big_unlock();
    if (t == NULL)
        errno = EINVAL;
    return overrun;
}

int timer_delete(timer_t id) {
    if (sim_outside())
        SIM_REAL(int, "timer_delete", (timer_t), (id));
    sim_big_lock();
    struct timer *t = timer_of(id);
    if (t != NULL)
        t->used = 0;
    sim_big_unlock();
    if (t == NULL) {
        errno = EINVAL;
        return -1;
    }
    return 0;
}
