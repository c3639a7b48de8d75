/*
 * The program's condition variables, modelled. A condition is nothing but
 * the threads that wait on it (WAITING, by its address), so a statically
 * initialised one is as good as an initialised one and none is handed to
 * the C library. A signal wakes the waiter that the strategy chooses; a
 * broadcast wakes them all; with spurious wake-ups on, the strategy also
 * chooses whether a wait returns at once. A woken waiter must take its
 * mutex again (LOCKING) before it runs. Where the runtime steps aside,
 * the C library's own calls wait and wake; an initialised condition is
 * left for them as they would have it.
 */
#define _GNU_SOURCE
#include "sim.h"

/* Whether any thread waits on cond. */
static int in_use(const void *cond) {
    for (int i = 0; i < sim_thread_count; i++)
        if (sim_threads[i]->state == WAITING && sim_threads[i]->cond == cond)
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
    return sim_real.cond_init(cond, attr);
}

int pthread_cond_destroy(pthread_cond_t *cond) {
    if (sim_outside())
        return sim_real.cond_destroy(cond);
    if (sim_modelled())
        refuse_while_waited_on(cond, "destroys %s, on which threads wait");
    return 0;
}

int pthread_cond_wait(pthread_cond_t *cond, pthread_mutex_t *mutex) {
    if (!sim_modelled())
        return sim_exiting() ? 0 : sim_real.cond_wait(cond, mutex);
    sim_big_lock();
    struct thread *self = sim_self();
    struct mutex *m = sim_used_mutex(mutex, "pthread_cond_wait");
    if (m->owner != self) {
        char c[128], name[128];
        sim_misuse("waits on %s with %s, which it does not hold",
                   sim_cond_name(cond, c, sizeof c),
                   sim_mutex_name(m, name, sizeof name));
    }
    m->owner = NULL;
    self->mutex = m;
    /* A spurious wake-up: the wait lets the mutex go and at once wants it
     * back, as if woken by nobody. */
    if (sim_settings.spurious && sim_choose(CHOOSE_SPURIOUS, 2) == 1) {
        self->state = LOCKING;
    } else {
        self->state = WAITING;
        self->cond = cond;
    }
    sim_reschedule();
    sim_big_unlock();
    return 0;
}

/* The threads that wait on cond, in creation order, into sim_choosable. */
static int waiters(const void *cond) {
    int n = 0;
    for (int i = 0; i < sim_thread_count; i++)
        if (sim_threads[i]->state == WAITING && sim_threads[i]->cond == cond)
            sim_choosable[n++] = sim_threads[i];
    return n;
}

/* A woken waiter must take its mutex again. */
static void wake(struct thread *t) {
    t->state = LOCKING;
    t->cond = NULL;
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
