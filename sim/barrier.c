/*
 * The program's barriers, modelled. A barrier is its count and the number
 * of threads that have reached it in the cycle under way; a thread that
 * arrives before the last waits in the model. The count-th arrival ends
 * the cycle: every thread of it may go on, and the barrier is ready for
 * the next at once, so a released thread that comes back before the others
 * have run begins the new cycle. Which of the cycle's threads returns
 * PTHREAD_BARRIER_SERIAL_THREAD, which POSIX leaves open, is the
 * strategy's choice among all of them, the last to arrive included, so
 * that a program that counts on one of them is found out. A barrier has no
 * static initialiser: one never initialised, or destroyed, is misuse, and
 * so is destroying one at which threads wait. Where the runtime steps
 * aside, the C library's calls make the barriers.
 */
#define _GNU_SOURCE
#include "sim.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>

struct barrier {
    const void *addr; /* the program's pthread_barrier_t */
    unsigned count;
    unsigned arrived; /* in the cycle under way */
};

static struct objects barriers; /* with big */

/* By thread id: the thread was chosen to be its cycle's serial thread,
 * and has not yet returned; with big. */
static unsigned char *serial;
static int serial_room;

static void mark_serial(const struct thread *t) {
    if (t->id >= serial_room) {
        int room = 2 * t->id + 16;
        unsigned char *grown = realloc(serial, (size_t)room);
        if (grown == NULL)
            sim_out_of_memory("a barrier");
        for (int i = serial_room; i < room; i++)
            grown[i] = 0;
        serial = grown;
        serial_room = room;
    }
    serial[t->id] = 1;
}

/* Whether t was its cycle's serial thread; it is so no longer. */
static int take_serial(const struct thread *t) {
    if (t->id >= serial_room || !serial[t->id])
        return 0;
    serial[t->id] = 0;
    return 1;
}

/* An arrival waits for its cycle to end, and is then released. */
static int never_ready(const struct thread *t) {
    (void)t;
    return 0;
}

static void describe_arrival(const struct thread *t, char *buf, size_t size) {
    const struct barrier *b = t->object;
    char name[128];
    snprintf(
        buf, size,
        "waits at barrier %s, which %u of %u threads have "
        "reached",
        sim_object_name(b->addr, sizeof(pthread_barrier_t), name, sizeof name),
        b->arrived, b->count);
}

static const struct wait arrival_wait = {
    .ready = never_ready,
    .describe = describe_arrival,
};

static int always_ready(const struct thread *t) {
    (void)t;
    return 1;
}

static const struct wait released_wait = {
    .ready = always_ready,
    .describe = describe_arrival,
};

/* What the thread does to the barrier at addr, misuse if threads wait at
 * it. */
static void refuse_in_use(const void *addr, const char *format) {
    const struct barrier *b = sim_find_object(&barriers, addr);
    if (b != NULL && b->arrived > 0)
        sim_misuse_of_object(addr, sizeof(pthread_barrier_t), format);
}

int pthread_barrier_init(pthread_barrier_t *barrier,
                         const pthread_barrierattr_t *attr, unsigned count) {
    if (sim_route("pthread_barrier_init") == SIM_IN_MODEL && count > 0 &&
        count <= INT_MAX) {
        sim_big_lock();
        refuse_in_use(barrier, "initialises %s again while threads wait at "
                               "it");
        sim_forget_object(&barriers, barrier);
        struct barrier *b =
            sim_add_object(&barriers, barrier, sizeof *b, "a barrier");
        b->count = count;
        sim_big_unlock();
    }
    /* The C library refuses a count of 0 (EINVAL), and leaves the memory
     * as it would have it, for where the runtime steps aside. */
    return SIM_LIBRARY_CALL(pthread_barrier_init, barrier, attr, count);
}

int pthread_barrier_destroy(pthread_barrier_t *barrier) {
    SIM_ROUTED(pthread_barrier_destroy, barrier);
    sim_big_lock();
    refuse_in_use(barrier, "destroys %s, at which threads wait");
    sim_forget_object(&barriers, barrier);
    sim_big_unlock();
    return 0;
}

/* The last arrival ends the cycle: it releases the others, and the
 * strategy chooses the serial thread among them all. The status that the
 * last arrival returns. */
static int end_cycle(struct barrier *b) {
    int n = sim_waiters(&arrival_wait, b, sim_choosable);
    for (int i = 0; i < n; i++)
        sim_choosable[i]->wait = &released_wait;
    sim_choosable[n] = sim_self();
    b->arrived = 0;
    int chosen = sim_choose(CHOOSE_WAITER, n + 1);
    if (chosen == n)
        return PTHREAD_BARRIER_SERIAL_THREAD;
    mark_serial(sim_choosable[chosen]);
    return 0;
}

int pthread_barrier_wait(pthread_barrier_t *barrier) {
    SIM_ROUTED(pthread_barrier_wait, barrier);
    sim_big_lock();
    struct barrier *b = sim_find_object(&barriers, barrier);
    if (b == NULL)
        sim_misuse_of_object(barrier, sizeof *barrier,
                             "waits at %s, which is not an initialised "
                             "barrier");
    /* Every arrival releases and every departure acquires, so that all
     * that the cycle's threads did before it comes before all that they
     * do after it. */
    int rc;
    sim_hb_release(barrier);
    if (++b->arrived < b->count) {
        sim_wait(&arrival_wait, b, SIM_NEVER);
        rc = take_serial(sim_self()) ? PTHREAD_BARRIER_SERIAL_THREAD : 0;
    } else {
        rc = end_cycle(b);
        sim_reschedule();
    }
    sim_hb_acquire(barrier);
    sim_big_unlock();
    return rc;
}
