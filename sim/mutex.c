/*
 * The program's mutexes, modelled. A mutex is never handed to the C
 * library: the model keeps its owner by its address, so that a statically
 * initialised mutex is as good as an initialised one, and a thread that
 * wants a held mutex waits in the model (sim_lock_wait) until the strategy
 * chooses it once the mutex is free. Which of several contenders gets a
 * freed mutex is thus a thread choice like any other, and a timed lock's
 * deadline is a wake-up on the virtual clock. The three types behave as
 * POSIX has them: a normal mutex locked again by its owner deadlocks, a
 * recursive one counts, an error-checking one says EDEADLK; unlocking a
 * mutex that the thread does not hold is misuse that ends the run for a
 * normal mutex and EPERM for the others. A robust mutex is not modelled.
 * Where the runtime steps aside, the C library's own calls take the
 * mutexes; an initialised mutex is left for them as they would have it,
 * though the model keeps none of its state there.
 */
#define _GNU_SOURCE
#include "sim.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>

static struct mutex **mutexes; /* known mutexes; with big */
static int mutex_count, mutex_room;

static int find_mutex(const void *addr) {
    for (int i = 0; i < mutex_count; i++)
        if (mutexes[i]->addr == addr)
            return i;
    return -1;
}

/* The model's mutex at addr, of the type given if it is new. */
static struct mutex *mutex_at(const void *addr, int type) {
    int i = find_mutex(addr);
    if (i >= 0)
        return mutexes[i];
    if (mutex_count == mutex_room) {
        mutex_room = mutex_room == 0 ? 16 : 2 * mutex_room;
        struct mutex **grown =
            realloc(mutexes, (size_t)mutex_room * sizeof *grown);
        if (grown == NULL)
            sim_out_of_memory("a mutex");
        mutexes = grown;
    }
    struct mutex *m = calloc(1, sizeof *m);
    if (m == NULL)
        sim_out_of_memory("a mutex");
    m->addr = addr;
    m->type = type;
    mutexes[mutex_count++] = m;
    return m;
}

/* A destroyed mutex is forgotten, so that its memory may hold another. */
static void forget_mutex(const void *addr) {
    int i = find_mutex(addr);
    if (i < 0)
        return;
    free(mutexes[i]);
    mutexes[i] = mutexes[--mutex_count];
}

/* Whether any thread waits for m, to lock it or on a condition with it. */
static int in_use(const struct mutex *m) {
    for (int i = 0; i < sim_thread_count; i++) {
        const struct thread *t = sim_threads[i];
        if (t->state == BLOCKED && t->mutex == m)
            return 1;
    }
    return 0;
}

static int mutex_free_for(const struct thread *t) {
    return t->mutex->owner == NULL;
}

/* Where a waiter gets the mutex, it takes what the mutex's last owner
 * released: to lock it, or again after a condition wait. */
static void take(struct thread *t) {
    t->mutex->owner = t;
    t->mutex->depth = 1;
    sim_hb_acquire_for(t, t->mutex->addr);
}

/* A mutex may be held by a thread that has finished, never to unlock it:
 * one cancelled, say, whose cleanup handler forgot to. */
static void describe_lock(const struct thread *t, char *buf, size_t size) {
    char name[128], owner[32];
    const struct thread *holder = t->mutex->owner;
    snprintf(buf, size, "waits to lock %s, held by %s%s",
             sim_mutex_name(t->mutex, name, sizeof name),
             sim_thread_name(holder, "thread ", owner, sizeof owner),
             holder != NULL && holder->state == FINISHED ? ", which has ended"
                                                         : "");
}

const struct wait sim_lock_wait = {
    .ready = mutex_free_for,
    .go = take,
    .describe = describe_lock,
};

/* The type that a mutex's static initialiser gives it, or -1 for one that
 * the model does not know. */
static int initialised_type(const pthread_mutex_t *mutex) {
    int kind = mutex->__data.__kind & 0x7f;
    switch (kind) {
    case PTHREAD_MUTEX_NORMAL:
    case PTHREAD_MUTEX_ADAPTIVE_NP:
        return PTHREAD_MUTEX_NORMAL;
    case PTHREAD_MUTEX_RECURSIVE:
    case PTHREAD_MUTEX_ERRORCHECK:
        return kind;
    default:
        return -1;
    }
}

/* A mutex that was initialised statically is met by its first use, with
 * the type of its initialiser. */
struct mutex *sim_used_mutex(pthread_mutex_t *mutex, const char *call) {
    int i = find_mutex(mutex);
    if (i >= 0)
        return mutexes[i];
    int type = initialised_type(mutex);
    if (type < 0) {
        char what[128];
        snprintf(what, sizeof what, "%s on a robust or priority mutex", call);
        sim_unmodelled(what);
    }
    return mutex_at(mutex, type);
}

/* What the thread does to the mutex at mutex, misuse if it is locked or
 * threads want it: format says what, with %s for its name. */
static void refuse_in_use(pthread_mutex_t *mutex, const char *locked,
                          const char *wanted) {
    struct mutex *m = mutex_at(mutex, PTHREAD_MUTEX_NORMAL);
    if (m->owner != NULL)
        sim_misuse_of_mutex(m, locked);
    if (in_use(m))
        sim_misuse_of_mutex(m, wanted);
}

/* The type that the attributes ask for; a robust mutex is refused. */
static int asked_type(const pthread_mutexattr_t *attr) {
    int type = PTHREAD_MUTEX_DEFAULT, robust = PTHREAD_MUTEX_STALLED;
    if (attr == NULL)
        return PTHREAD_MUTEX_NORMAL;
    pthread_mutexattr_gettype(attr, &type);
    pthread_mutexattr_getrobust(attr, &robust);
    if (robust != PTHREAD_MUTEX_STALLED)
        sim_unmodelled("pthread_mutex_init of a robust mutex");
    return type == PTHREAD_MUTEX_DEFAULT ? PTHREAD_MUTEX_NORMAL : type;
}

int pthread_mutex_init(pthread_mutex_t *mutex,
                       const pthread_mutexattr_t *attr) {
    static const pthread_mutex_t fresh = PTHREAD_MUTEX_INITIALIZER;
    if (sim_outside())
        return sim_real.mutex_init(mutex, attr);
    if (!sim_modelled()) {
        *mutex = fresh;
        return 0;
    }
    int type = asked_type(attr);
    sim_big_lock();
    refuse_in_use(mutex, "initialises %s again while it is in use",
                  "initialises %s again while it is in use");
    forget_mutex(mutex);
    *mutex = fresh;
    mutex_at(mutex, type);
    sim_big_unlock();
    return 0;
}

int pthread_mutex_destroy(pthread_mutex_t *mutex) {
    if (sim_outside())
        return sim_real.mutex_destroy(mutex);
    if (sim_modelled()) {
        sim_big_lock();
        refuse_in_use(mutex, "destroys %s, which is locked",
                      "destroys %s, which is in use");
        forget_mutex(mutex);
        sim_big_unlock();
    }
    return 0;
}

/* A lock by the mutex's owner: a recursive mutex counts it and an
 * error-checking one refuses it; for a normal one, -1: the thread waits
 * for itself. */
static int relock(struct mutex *m) {
    switch (m->type) {
    case PTHREAD_MUTEX_RECURSIVE:
        if (m->depth == LONG_MAX)
            return EAGAIN;
        m->depth++;
        return 0;
    case PTHREAD_MUTEX_ERRORCHECK:
        return EDEADLK;
    default:
        return -1;
    }
}

/* Locks the mutex, waiting for it until deadline; the status that the
 * call returns. With big held. */
static int lock(pthread_mutex_t *mutex, const char *call, int64_t deadline) {
    struct thread *self = sim_self();
    struct mutex *m = sim_used_mutex(mutex, call);
    int rc = m->owner == self ? relock(m) : -1;
    if (rc >= 0) {
        sim_reschedule();
        return rc;
    }
    self->mutex = m;
    return sim_wait(&sim_lock_wait, m, deadline) ? ETIMEDOUT : 0;
}

int pthread_mutex_lock(pthread_mutex_t *mutex) {
    if (!sim_modelled())
        return sim_exiting() ? 0 : sim_real.lock(mutex);
    sim_big_lock();
    int rc = lock(mutex, "pthread_mutex_lock", SIM_NEVER);
    sim_big_unlock();
    return rc;
}

/* The timed locks: the deadline is on the virtual clock. */
static int timed_lock(pthread_mutex_t *mutex, clockid_t clock,
                      const struct timespec *abstime, const char *call) {
    int64_t deadline = sim_deadline(clock, abstime);
    sim_big_lock();
    int rc = deadline < 0 ? EINVAL : lock(mutex, call, deadline);
    sim_big_unlock();
    return rc;
}

int pthread_mutex_timedlock(pthread_mutex_t *mutex,
                            const struct timespec *abstime) {
    static int (*real)(pthread_mutex_t *, const struct timespec *);
    if (sim_outside()) {
        *(void **)&real = sim_next_definition("pthread_mutex_timedlock", NULL);
        return real(mutex, abstime);
    }
    if (!sim_modelled())
        return 0;
    return timed_lock(mutex, CLOCK_REALTIME, abstime,
                      "pthread_mutex_timedlock");
}

int pthread_mutex_clocklock(pthread_mutex_t *mutex, clockid_t clock,
                            const struct timespec *abstime) {
    static int (*real)(pthread_mutex_t *, clockid_t, const struct timespec *);
    if (sim_outside()) {
        *(void **)&real = sim_next_definition("pthread_mutex_clocklock", NULL);
        return real(mutex, clock, abstime);
    }
    if (!sim_modelled())
        return 0;
    return timed_lock(mutex, clock, abstime, "pthread_mutex_clocklock");
}

int pthread_mutex_trylock(pthread_mutex_t *mutex) {
    if (sim_outside())
        return sim_real.trylock(mutex);
    if (!sim_modelled())
        return 0;
    sim_big_lock();
    sim_reschedule();
    struct mutex *m = sim_used_mutex(mutex, "pthread_mutex_trylock");
    int rc = EBUSY;
    if (m->owner == NULL) {
        m->owner = sim_self();
        m->depth = 1;
        sim_hb_acquire(mutex);
        rc = 0;
    } else if (m->owner == sim_self() && m->type == PTHREAD_MUTEX_RECURSIVE) {
        rc = relock(m);
    }
    sim_big_unlock();
    return rc;
}

int pthread_mutex_unlock(pthread_mutex_t *mutex) {
    if (!sim_modelled())
        return sim_exiting() ? 0 : sim_real.unlock(mutex);
    sim_big_lock();
    struct mutex *m = sim_used_mutex(mutex, "pthread_mutex_unlock");
    if (m->owner != sim_self()) {
        if (m->type == PTHREAD_MUTEX_NORMAL)
            sim_misuse_of_mutex(m, "unlocks %s, which it does not hold");
        sim_big_unlock();
        return EPERM;
    }
    sim_hb_release(mutex);
    if (--m->depth == 0)
        m->owner = NULL;
    sim_reschedule();
    sim_big_unlock();
    return 0;
}
