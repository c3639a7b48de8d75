/*
 * The program's condition variables, modelled. A condition is nothing but
 * the threads that wait on it (WAITING, by its address), so a statically
 * initialised one is as good as an initialised one and none is handed to
 * the C library. A signal wakes the waiter that the strategy chooses; a
 * broadcast wakes them all; with spurious wake-ups on, the strategy also
 * chooses whether a wait returns at once. A woken waiter must take its
 * mutex again (sim_lock_wait) before it runs. A timed wait's deadline is a
 * wake-up on the virtual clock, on the clock that the condition was made
 * with; the waiter times out once it has come and the mutex is free, unless
 * a signal comes first. Where the runtime steps aside,
 * the C library's own calls wait and wake; an initialised condition is
 * left for them as they would have it.
 */
#define _GNU_SOURCE
#include "sim.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>

/* A waiter on a condition waits for a signal; once its deadline has come,
 * it may time out when it can take its mutex again. */
static int never_ready(const struct thread *t) {
    (void)t;
    return 0;
}

static int mutex_free(const struct thread *t) {
    return t->mutex->owner == NULL;
}

static void take_again(struct thread *t) {
    t->mutex->owner = t;
    t->mutex->depth = 1;
    sim_hb_acquire_for(t, t->mutex->addr);
}

static void describe_cond_wait(const struct thread *t, char *buf, size_t size) {
    char c[128], m[128];
    snprintf(buf, size, "waits on %s with %s",
             sim_cond_name(t->object, c, sizeof c),
             sim_mutex_name(t->mutex, m, sizeof m));
}

const struct wait sim_cond_wait = {
    .ready = never_ready,
    .may_time_out = mutex_free,
    .time_out = take_again,
    .describe = describe_cond_wait,
};

/* The conditions made with a clock other than the calendar's, which their
 * timed waits read; with big. */
struct clocked {
    const void *addr;
    clockid_t clock;
};
static struct clocked *clocked;
static int clocked_count, clocked_room;

static int find_clocked(const void *cond) {
    for (int i = 0; i < clocked_count; i++)
        if (clocked[i].addr == cond)
            return i;
    return -1;
}

static void set_clock(const void *cond, clockid_t clock) {
    int i = find_clocked(cond);
    if (i >= 0)
        clocked[i] = clocked[--clocked_count];
    if (clock == CLOCK_REALTIME)
        return;
    if (clocked_count == clocked_room) {
        clocked_room = clocked_room == 0 ? 16 : 2 * clocked_room;
        struct clocked *grown =
            realloc(clocked, (size_t)clocked_room * sizeof *grown);
        if (grown == NULL)
            sim_out_of_memory("a condition");
        clocked = grown;
    }
    clocked[clocked_count++] = (struct clocked){cond, clock};
}

static clockid_t clock_of(const void *cond) {
    int i = find_clocked(cond);
    return i >= 0 ? clocked[i].clock : CLOCK_REALTIME;
}

/* Whether t waits on cond. */
static int waits_on(const struct thread *t, const void *cond) {
    return t->state == BLOCKED && t->wait == &sim_cond_wait &&
           t->object == cond;
}

/* Whether any thread waits on cond. */
static int in_use(const void *cond) {
    for (int i = 0; i < sim_thread_count; i++)
        if (waits_on(sim_threads[i], cond))
            return 1;
    return 0;
}

/* What the thread does to cond, misuse if threads wait on it: format says
 * what, with %s for the condition's name. */
static void refuse_while_waited_on(const void *cond, const char *format) {
    sim_big_lock();
    if (in_use(cond))
        sim_misuse_of_cond(cond, format);
    sim_big_unlock();
}

int pthread_cond_init(pthread_cond_t *cond, const pthread_condattr_t *attr) {
    if (!sim_modelled())
        return sim_real.cond_init(cond, attr);
    refuse_while_waited_on(cond,
                           "initialises %s again while threads wait on it");
    clockid_t clock = CLOCK_REALTIME;
    if (attr != NULL)
        pthread_condattr_getclock(attr, &clock);
    sim_big_lock();
    set_clock(cond, clock);
    sim_big_unlock();
    return sim_real.cond_init(cond, attr);
}

int pthread_cond_destroy(pthread_cond_t *cond) {
    if (sim_outside())
        return sim_real.cond_destroy(cond);
    if (sim_modelled()) {
        refuse_while_waited_on(cond, "destroys %s, on which threads wait");
        sim_big_lock();
        set_clock(cond, CLOCK_REALTIME);
        sim_big_unlock();
    }
    return 0;
}

/* Waits on cond with mutex until deadline; the status that the call
 * returns. */
static int wait(pthread_cond_t *cond, pthread_mutex_t *mutex, int64_t deadline,
                const char *call) {
    sim_big_lock();
    struct thread *self = sim_self();
    struct mutex *m = sim_used_mutex(mutex, call);
    if (m->owner != self || m->depth > 1) {
        char c[128], name[128];
        sim_misuse(m->owner != self
                       ? "waits on %s with %s, which it does not hold"
                       : "waits on %s with %s, which it has locked more "
                         "than once",
                   sim_cond_name(cond, c, sizeof c),
                   sim_mutex_name(m, name, sizeof name));
    }
    /* A cancellation point: a request acts while the thread still holds
     * its mutex, or, if it comes during the wait, once it has taken the
     * mutex again, as the cleanup handlers expect. */
    sim_cancellation_point();
    sim_hb_release(mutex);
    m->owner = NULL;
    m->depth = 0;
    self->mutex = m;
    int timed_out;
    /* A spurious wake-up: the wait lets the mutex go and at once wants it
     * back, as if woken by nobody. */
    if (sim_settings.spurious && sim_choose(CHOOSE_SPURIOUS, 2) == 1)
        timed_out = sim_wait(&sim_lock_wait, m, SIM_NEVER);
    else
        timed_out = sim_cancellable_wait(&sim_cond_wait, cond, deadline);
    sim_big_unlock();
    return timed_out ? ETIMEDOUT : 0;
}

int pthread_cond_wait(pthread_cond_t *cond, pthread_mutex_t *mutex) {
    if (!sim_modelled())
        return sim_exiting() ? 0 : sim_real.cond_wait(cond, mutex);
    return wait(cond, mutex, SIM_NEVER, "pthread_cond_wait");
}

/* A timed wait on the virtual clock; an abstime that is not a time is
 * refused before the wait, as the C library does. */
static int timed_wait(pthread_cond_t *cond, pthread_mutex_t *mutex,
                      clockid_t clock, const struct timespec *abstime,
                      const char *call) {
    int64_t deadline = sim_deadline(clock, abstime);
    if (deadline < 0)
        return EINVAL;
    return wait(cond, mutex, deadline, call);
}

int pthread_cond_timedwait(pthread_cond_t *cond, pthread_mutex_t *mutex,
                           const struct timespec *abstime) {
    static int (*real)(pthread_cond_t *, pthread_mutex_t *,
                       const struct timespec *);
    if (!sim_modelled()) {
        if (sim_exiting())
            return 0;
        *(void **)&real =
            sim_next_definition("pthread_cond_timedwait", "GLIBC_2.3.2");
        return real(cond, mutex, abstime);
    }
    sim_big_lock();
    clockid_t clock = clock_of(cond);
    sim_big_unlock();
    return timed_wait(cond, mutex, clock, abstime, "pthread_cond_timedwait");
}

int pthread_cond_clockwait(pthread_cond_t *cond, pthread_mutex_t *mutex,
                           clockid_t clock, const struct timespec *abstime) {
    static int (*real)(pthread_cond_t *, pthread_mutex_t *, clockid_t,
                       const struct timespec *);
    if (!sim_modelled()) {
        if (sim_exiting())
            return 0;
        *(void **)&real = sim_next_definition("pthread_cond_clockwait", NULL);
        return real(cond, mutex, clock, abstime);
    }
    /* Only the two clocks that a condition can be made with. */
    if (clock != CLOCK_REALTIME && clock != CLOCK_MONOTONIC)
        return EINVAL;
    return timed_wait(cond, mutex, clock, abstime, "pthread_cond_clockwait");
}

/* The threads that wait on cond, in creation order, into sim_choosable. */
static int waiters(const void *cond) {
    int n = 0;
    for (int i = 0; i < sim_thread_count; i++)
        if (waits_on(sim_threads[i], cond))
            sim_choosable[n++] = sim_threads[i];
    return n;
}

/* A woken waiter must take its mutex again; it no longer times out. */
static void wake(struct thread *t) {
    t->wait = &sim_lock_wait;
    t->object = t->mutex;
    t->deadline = SIM_NEVER;
}

int pthread_cond_signal(pthread_cond_t *cond) {
    if (sim_outside())
        return sim_real.cond_signal(cond);
    if (!sim_modelled())
        return 0;
    sim_big_lock();
    int n = waiters(cond);
    if (n > 0)
        wake(sim_choosable[sim_choose(CHOOSE_WAITER, n)]);
    sim_reschedule();
    sim_big_unlock();
    return 0;
}

int pthread_cond_broadcast(pthread_cond_t *cond) {
    if (sim_outside())
        return sim_real.cond_broadcast(cond);
    if (!sim_modelled())
        return 0;
    sim_big_lock();
    int n = waiters(cond);
    for (int i = 0; i < n; i++)
        wake(sim_choosable[i]);
    sim_reschedule();
    sim_big_unlock();
    return 0;
}
