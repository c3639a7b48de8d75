/*
 * The program's mutexes, modelled. A mutex is never handed to the C
 * library: the model keeps its owner by its address, so that a statically
 * initialised mutex is as good as an initialised one, and a thread that
 * wants a held mutex waits in the model (LOCKING) until the strategy
 * chooses it once the mutex is free. Which of several contenders gets a
 * freed mutex is thus a thread choice like any other. Where the runtime
 * steps aside, the C library's own calls take the mutexes; an initialised
 * mutex is left for them as they would have it, though the model keeps
 * none of its state there.
 */
#define _GNU_SOURCE
#include "sim.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>

static struct mutex **mutexes; /* known mutexes; with big */
static int mutex_count, mutex_room;

static struct mutex *find_mutex(const void *addr) {
    for (int i = 0; i < mutex_count; i++)
        if (mutexes[i]->addr == addr)
            return mutexes[i];
    return NULL;
}

/* The model's mutex at addr. */
static struct mutex *mutex_at(const void *addr) {
    struct mutex *m = find_mutex(addr);
    if (m != NULL)
        return m;
    if (mutex_count == mutex_room) {
        mutex_room = mutex_room == 0 ? 16 : 2 * mutex_room;
        struct mutex **grown =
            realloc(mutexes, (size_t)mutex_room * sizeof *grown);
        if (grown == NULL)
            sim_out_of_memory("a mutex");
        mutexes = grown;
    }
    m = calloc(1, sizeof *m);
    if (m == NULL)
        sim_out_of_memory("a mutex");
    m->addr = addr;
    mutexes[mutex_count++] = m;
    return m;
}

/* Whether any thread waits for m, to lock it or on a condition with it. */
static int in_use(const struct mutex *m) {
    for (int i = 0; i < sim_thread_count; i++) {
        const struct thread *t = sim_threads[i];
        if ((t->state == LOCKING || t->state == WAITING) && t->mutex == m)
            return 1;
    }
    return 0;
}

int sim_mutex_free_for(const struct thread *t) {
    return t->mutex->owner == NULL;
}

void sim_mutex_take(struct thread *t) {
    t->mutex->owner = t;
}

/* A mutex that was initialised statically is met by its first use. Its
 * initialiser gives its type: a recursive or error-checking one is not
 * modelled. */
struct mutex *sim_used_mutex(pthread_mutex_t *mutex, const char *call) {
    if (find_mutex(mutex) == NULL) {
        int kind = mutex->__data.__kind & 0x7f;
        if (kind != PTHREAD_MUTEX_NORMAL && kind != PTHREAD_MUTEX_ADAPTIVE_NP) {
            char what[128];
            snprintf(what, sizeof what,
                     "%s on a mutex of a type other than the default", call);
            sim_unmodelled(what);
        }
    }
    return mutex_at(mutex);
}

/* What the thread does to the mutex at mutex, misuse if it is locked or
 * threads want it: locked and wanted say what, with %s for its name. */
static void refuse_in_use(pthread_mutex_t *mutex, const char *locked,
                          const char *wanted) {
    sim_big_lock();
    struct mutex *m = mutex_at(mutex);
    if (m->owner != NULL)
        sim_misuse_of_mutex(m, locked);
    if (in_use(m))
        sim_misuse_of_mutex(m, wanted);
    sim_big_unlock();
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
    int type = PTHREAD_MUTEX_DEFAULT;
    if (attr != NULL)
        pthread_mutexattr_gettype(attr, &type);
    if (type != PTHREAD_MUTEX_DEFAULT && type != PTHREAD_MUTEX_NORMAL)
        sim_unmodelled("pthread_mutex_init with a type other than the "
                       "default");
    refuse_in_use(mutex, "initialises %s again while it is in use",
                  "initialises %s again while it is in use");
    *mutex = fresh;
    return 0;
}

int pthread_mutex_destroy(pthread_mutex_t *mutex) {
    if (sim_outside())
        return sim_real.mutex_destroy(mutex);
    if (sim_modelled())
        refuse_in_use(mutex, "destroys %s, which is locked",
                      "destroys %s, which is in use");
    return 0;
}

int pthread_mutex_lock(pthread_mutex_t *mutex) {
    if (!sim_modelled())
        return sim_exiting() ? 0 : sim_real.lock(mutex);
    sim_big_lock();
    struct thread *self = sim_self();
    self->state = LOCKING;
    self->mutex = sim_used_mutex(mutex, "pthread_mutex_lock");
    sim_reschedule();
    sim_big_unlock();
    return 0;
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
        rc = 0;
    }
    sim_big_unlock();
    return rc;
}

int pthread_mutex_unlock(pthread_mutex_t *mutex) {
    if (!sim_modelled())
        return sim_exiting() ? 0 : sim_real.unlock(mutex);
    sim_big_lock();
    struct mutex *m = sim_used_mutex(mutex, "pthread_mutex_unlock");
    if (m->owner != sim_self())
        sim_misuse_of_mutex(m, "unlocks %s, which it does not hold");
    m->owner = NULL;
    sim_reschedule();
    sim_big_unlock();
    return 0;
}
