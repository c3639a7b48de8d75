/*
 * The program's spin locks, modelled. A spinning thread makes no progress
 * until the lock is free, so in the model it simply waits, as for a mutex,
 * and is not enabled until then: the strategy never wastes a step on a
 * spin. The model keeps each lock by its address, so one that was only
 * zeroed, as the C library would take it, is met free by its first use.
 * The owner that locks its lock again spins for ever, which is a deadlock
 * once no other thread can run; an unlock of a free lock or by another
 * thread than the owner is misuse, and so is destroying a lock that is
 * held or wanted. Where the runtime steps aside, the C library's calls
 * take the locks.
 */
#define _GNU_SOURCE
#include "sim.h"

#include <errno.h>

struct spin {
    const void *addr;     /* the program's pthread_spinlock_t */
    struct thread *owner; /* NULL when free */
};

static struct objects spins; /* with big */

static int spin_free(const struct thread *t) {
    return ((const struct spin *)t->object)->owner == NULL;
}

static void take(struct thread *t) {
    ((struct spin *)t->object)->owner = t;
}

static void describe_spin(const struct thread *t, char *buf, size_t size) {
    const struct spin *s = t->object;
    sim_describe_wait(buf, size, "spins on spin lock %s, held by %s", s->addr,
                      sizeof(pthread_spinlock_t), s->owner);
}

static const struct wait spin_wait = {
    .ready = spin_free,
    .go = take,
    .describe = describe_spin,
};

static struct spin *used_spin(const void *addr) {
    struct spin *s = sim_find_object(&spins, addr);
    return s != NULL ? s
                     : sim_add_object(&spins, addr, sizeof *s, "a spin lock");
}

/* What the thread does to the lock at addr, misuse if it is held or
 * threads spin on it. */
static void refuse_in_use(const void *addr, const char *format) {
    const struct spin *s = sim_find_object(&spins, addr);
    if (s != NULL && (s->owner != NULL || sim_waiters(&spin_wait, s, NULL) > 0))
        sim_misuse_of_object(addr, sizeof(pthread_spinlock_t), format);
}

int pthread_spin_init(pthread_spinlock_t *lock, int pshared) {
    if (sim_route("pthread_spin_init") == SIM_IN_MODEL) {
        sim_big_lock();
        refuse_in_use((const void *)lock,
                      "initialises spin lock %s again while it is in use");
        sim_forget_object(&spins, (const void *)lock);
        sim_big_unlock();
    }
    /* The memory is left as the C library would have it, for where the
     * runtime steps aside; the model meets the lock by its first use. */
    return SIM_LIBRARY_CALL(pthread_spin_init, lock, pshared);
}

int pthread_spin_destroy(pthread_spinlock_t *lock) {
    SIM_ROUTED(pthread_spin_destroy, lock);
    sim_big_lock();
    refuse_in_use((const void *)lock, "destroys spin lock %s, which is in use");
    sim_forget_object(&spins, (const void *)lock);
    sim_big_unlock();
    return 0;
}

int pthread_spin_lock(pthread_spinlock_t *lock) {
    SIM_ROUTED(pthread_spin_lock, lock);
    sim_big_lock();
    sim_wait(&spin_wait, used_spin((const void *)lock), SIM_NEVER);
    sim_hb_acquire((const void *)lock);
    sim_big_unlock();
    return 0;
}

int pthread_spin_trylock(pthread_spinlock_t *lock) {
    SIM_ROUTED(pthread_spin_trylock, lock);
    sim_big_lock();
    sim_reschedule();
    struct spin *s = used_spin((const void *)lock);
    int rc = EBUSY;
    if (s->owner == NULL) {
        s->owner = sim_self();
        sim_hb_acquire((const void *)lock);
        rc = 0;
    }
    sim_big_unlock();
    return rc;
}

int pthread_spin_unlock(pthread_spinlock_t *lock) {
    SIM_ROUTED(pthread_spin_unlock, lock);
    sim_big_lock();
    struct spin *s = used_spin((const void *)lock);
    if (s->owner != sim_self())
        sim_misuse_of_object((const void *)lock, sizeof *lock,
                             s->owner == NULL
                                 ? "unlocks spin lock %s, which is not locked"
                                 : "unlocks spin lock %s, which another "
                                   "thread holds");
    sim_hb_release((const void *)lock);
    s->owner = NULL;
    sim_reschedule();
    sim_big_unlock();
    return 0;
}
