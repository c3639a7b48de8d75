/*
 * The program's read-write locks, modelled. As with mutexes, the model
 * keeps each lock by its address and never hands it to the C library: a
 * statically initialised lock is met by its first use. A lock is held for
 * writing by one thread or for reading by any number, each reader with its
 * own count, since a thread may read-lock again what it reads. A thread
 * that cannot have the lock waits in the model until it may; when several
 * may, which goes on is the strategy's choice, as for a freed mutex.
 *
 * The kind follows Linux: with PTHREAD_RWLOCK_PREFER_READER_NP (the
 * default) and PTHREAD_RWLOCK_PREFER_WRITER_NP, which the C library treats
 * alike, a reader enters whenever no writer holds the lock, even while
 * writers wait; with PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP no reader
 * enters while a writer waits, not even one that already reads, which is
 * how a recursive read lock deadlocks there. A thread that holds the lock
 * and asks for it in a way that would wait for itself is told EDEADLK;
 * the try forms say EBUSY; an unlock by a thread that holds it neither way
 * is misuse. Where the runtime steps aside, the C library's calls take the
 * locks.
 */
#define _GNU_SOURCE
#include "sim.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

struct reader {
    struct thread *thread;
    long count; /* its read locks not yet unlocked */
};

struct rwlock {
    const void *addr; /* the program's pthread_rwlock_t */
    int kind;         /* PTHREAD_RWLOCK_PREFER_... */
    struct thread *writer;
    struct reader *readers;
    int reader_count, reader_room;
};

static struct objects rwlocks; /* with big */

static const struct wait read_wait, write_wait;

static struct reader *reader_of(const struct rwlock *rw,
                                const struct thread *t) {
    for (int i = 0; i < rw->reader_count; i++)
        if (rw->readers[i].thread == t)
            return &rw->readers[i];
    return NULL;
}

static void add_reader(struct rwlock *rw, struct thread *t) {
    struct reader *r = reader_of(rw, t);
    if (r != NULL) {
        r->count++;
        return;
    }
    if (rw->reader_count == rw->reader_room) {
        rw->reader_room = rw->reader_room == 0 ? 4 : 2 * rw->reader_room;
        struct reader *grown =
            realloc(rw->readers, (size_t)rw->reader_room * sizeof *grown);
        if (grown == NULL)
            sim_out_of_memory("a read-write lock's readers");
        rw->readers = grown;
    }
    rw->readers[rw->reader_count++] = (struct reader){t, 1};
}

static void drop_reader(struct rwlock *rw, struct reader *r) {
    if (--r->count == 0)
        *r = rw->readers[--rw->reader_count];
}

/* Whether a reader may enter now, and a writer. */
static int may_read(const struct rwlock *rw) {
    if (rw->writer != NULL)
        return 0;
    return rw->kind != PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP ||
           sim_waiters(&write_wait, rw, NULL) == 0;
}

static int may_write(const struct rwlock *rw) {
    return rw->writer == NULL && rw->reader_count == 0;
}

static int read_ready(const struct thread *t) {
    return may_read(t->object);
}

static void enter_reading(struct thread *t) {
    add_reader((struct rwlock *)t->object, t);
}

static int write_ready(const struct thread *t) {
    return may_write(t->object);
}

static void enter_writing(struct thread *t) {
    ((struct rwlock *)t->object)->writer = t;
}

/* Threads by their names in creation order: "main", "main and thread 0",
 * "main, thread 0 and thread 2". */
static void list_names(struct thread *const *ts, int n, char *buf,
                       size_t size) {
    buf[0] = '\0';
    for (int i = 0; i < n; i++) {
        char name[32];
        size_t used = strlen(buf);
        snprintf(buf + used, size - used, "%s%s",
                 i == 0       ? ""
                 : i == n - 1 ? " and "
                              : ", ",
                 sim_thread_name(ts[i], "thread ", name, sizeof name));
    }
}

/* What holds the lock, after "held ": "for writing by thread 1", "for
 * reading by main and thread 0". For a report, which leaves sim_choosable
 * free. */
static void holders(const struct rwlock *rw, char *buf, size_t size) {
    char names[256];
    if (rw->writer != NULL) {
        snprintf(buf, size, "for writing by %s",
                 sim_thread_name(rw->writer, "thread ", names, sizeof names));
        return;
    }
    int n = 0;
    for (int i = 0; i < sim_thread_count; i++)
        if (reader_of(rw, sim_threads[i]) != NULL)
            sim_choosable[n++] = sim_threads[i];
    list_names(sim_choosable, n, names, sizeof names);
    snprintf(buf, size, "for reading by %s", names);
}

static const char *rwlock_name(const struct rwlock *rw, char *buf,
                               size_t size) {
    return sim_object_name(rw->addr, sizeof(pthread_rwlock_t), buf, size);
}

/* A reader that a lock held for reading keeps out waits behind the
 * writers that wait, and says so. For a report, as holders. */
static void describe_read(const struct thread *t, char *buf, size_t size) {
    const struct rwlock *rw = t->object;
    char name[128], held[300];
    rwlock_name(rw, name, sizeof name);
    if (rw->writer != NULL) {
        holders(rw, held, sizeof held);
        snprintf(buf, size, "waits to read-lock %s, held %s", name, held);
        return;
    }
    int n = sim_waiters(&write_wait, rw, sim_choosable);
    list_names(sim_choosable, n, held, sizeof held);
    snprintf(buf, size,
             "waits to read-lock %s behind %s, which %s to "
             "write-lock it",
             name, held, n == 1 ? "waits" : "wait");
}

static void describe_write(const struct thread *t, char *buf, size_t size) {
    const struct rwlock *rw = t->object;
    char name[128], held[300];
    holders(rw, held, sizeof held);
    snprintf(buf, size, "waits to write-lock %s, held %s",
             rwlock_name(rw, name, sizeof name), held);
}

static const struct wait read_wait = {
    .ready = read_ready,
    .go = enter_reading,
    .describe = describe_read,
};

static const struct wait write_wait = {
    .ready = write_ready,
    .go = enter_writing,
    .describe = describe_write,
};

static int known_kind(int kind) {
    return kind == PTHREAD_RWLOCK_PREFER_READER_NP ||
           kind == PTHREAD_RWLOCK_PREFER_WRITER_NP ||
           kind == PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP;
}

static struct rwlock *add_rwlock(const void *addr, int kind) {
    struct rwlock *rw =
        sim_add_object(&rwlocks, addr, sizeof *rw, "a read-write lock");
    rw->kind = kind;
    return rw;
}

/* The model's lock for a call of the program's; one initialised
 * statically is met here, of its initialiser's kind. */
static struct rwlock *used_rwlock(pthread_rwlock_t *rwlock, const char *call) {
    struct rwlock *rw = sim_find_object(&rwlocks, rwlock);
    if (rw != NULL)
        return rw;
    int kind = (int)rwlock->__data.__flags;
    if (!known_kind(kind)) {
        char what[128];
        snprintf(what, sizeof what,
                 "%s on a read-write lock of no kind "
                 "that the C library has",
                 call);
        sim_unmodelled(what);
    }
    return add_rwlock(rwlock, kind);
}

/* What the thread does to the lock at addr, misuse if it is held or
 * threads wait for it. */
static void refuse_in_use(const void *addr, const char *format) {
    const struct rwlock *rw = sim_find_object(&rwlocks, addr);
    if (rw != NULL && (rw->writer != NULL || rw->reader_count > 0 ||
                       sim_waiters(&read_wait, rw, NULL) > 0 ||
                       sim_waiters(&write_wait, rw, NULL) > 0))
        sim_misuse_of_object(addr, sizeof(pthread_rwlock_t), format);
}

int pthread_rwlock_init(pthread_rwlock_t *rwlock,
                        const pthread_rwlockattr_t *attr) {
    if (sim_route("pthread_rwlock_init") == SIM_IN_MODEL) {
        int kind = PTHREAD_RWLOCK_DEFAULT_NP;
        if (attr != NULL)
            pthread_rwlockattr_getkind_np(attr, &kind);
        sim_big_lock();
        refuse_in_use(rwlock, "initialises %s again while it is in use");
        sim_forget_object(&rwlocks, rwlock);
        add_rwlock(rwlock, kind);
        sim_big_unlock();
    }
    /* The memory is left as the C library would have it, for where the
     * runtime steps aside. */
    return SIM_LIBRARY_CALL(pthread_rwlock_init, rwlock, attr);
}

int pthread_rwlock_destroy(pthread_rwlock_t *rwlock) {
    SIM_ROUTED(pthread_rwlock_destroy, rwlock);
    sim_big_lock();
    refuse_in_use(rwlock, "destroys %s, which is in use");
    sim_forget_object(&rwlocks, rwlock);
    sim_big_unlock();
    return 0;
}

/* A writer takes what the lock's writers and readers released; a reader
 * only what its writers did. */
static void acquire(const pthread_rwlock_t *rwlock, int writing) {
    if (writing)
        sim_hb_acquire(rwlock);
    else
        sim_hb_acquire_read(rwlock);
}

/* Takes the lock for reading, or for writing, waiting for it until
 * deadline; the status that the call returns. With big held. */
static int lock(pthread_rwlock_t *rwlock, int writing, const char *call,
                int64_t deadline) {
    struct thread *self = sim_self();
    struct rwlock *rw = used_rwlock(rwlock, call);
    const struct reader *r = reader_of(rw, self);
    int rc = -1;
    if (rw->writer == self || (writing && r != NULL))
        rc = EDEADLK;
    else if (r != NULL && r->count == LONG_MAX)
        rc = EAGAIN;
    if (rc >= 0) {
        sim_reschedule();
        return rc;
    }
    if (sim_wait(writing ? &write_wait : &read_wait, rw, deadline))
        return ETIMEDOUT;
    acquire(rwlock, writing);
    return 0;
}

static int untimed_lock(pthread_rwlock_t *rwlock, int writing,
                        const char *call) {
    sim_big_lock();
    int rc = lock(rwlock, writing, call, SIM_NEVER);
    sim_big_unlock();
    return rc;
}

/* The timed locks: the deadline is on the virtual clock. */
static int timed_lock(pthread_rwlock_t *rwlock, int writing, clockid_t clock,
                      const struct timespec *abstime, const char *call) {
    int64_t deadline = sim_deadline(clock, abstime);
    sim_big_lock();
    int rc = deadline < 0 ? EINVAL : lock(rwlock, writing, call, deadline);
    sim_big_unlock();
    return rc;
}

/* A try: the lock if it may be had at once, EBUSY if not. */
static int try_lock(pthread_rwlock_t *rwlock, int writing, const char *call) {
    sim_big_lock();
    sim_reschedule();
    struct thread *self = sim_self();
    struct rwlock *rw = used_rwlock(rwlock, call);
    const struct reader *r = reader_of(rw, self);
    int rc = EBUSY;
    if (writing && may_write(rw)) {
        rw->writer = self;
        rc = 0;
    } else if (!writing && may_read(rw)) {
        rc = r != NULL && r->count == LONG_MAX ? EAGAIN : 0;
        if (rc == 0)
            add_reader(rw, self);
    }
    if (rc == 0)
        acquire(rwlock, writing);
    sim_big_unlock();
    return rc;
}

int pthread_rwlock_rdlock(pthread_rwlock_t *rwlock) {
    SIM_ROUTED(pthread_rwlock_rdlock, rwlock);
    return untimed_lock(rwlock, 0, "pthread_rwlock_rdlock");
}

int pthread_rwlock_wrlock(pthread_rwlock_t *rwlock) {
    SIM_ROUTED(pthread_rwlock_wrlock, rwlock);
    return untimed_lock(rwlock, 1, "pthread_rwlock_wrlock");
}

int pthread_rwlock_tryrdlock(pthread_rwlock_t *rwlock) {
    SIM_ROUTED(pthread_rwlock_tryrdlock, rwlock);
    return try_lock(rwlock, 0, "pthread_rwlock_tryrdlock");
}

int pthread_rwlock_trywrlock(pthread_rwlock_t *rwlock) {
    SIM_ROUTED(pthread_rwlock_trywrlock, rwlock);
    return try_lock(rwlock, 1, "pthread_rwlock_trywrlock");
}

int pthread_rwlock_timedrdlock(pthread_rwlock_t *rwlock,
                               const struct timespec *abstime) {
    SIM_ROUTED(pthread_rwlock_timedrdlock, rwlock, abstime);
    return timed_lock(rwlock, 0, CLOCK_REALTIME, abstime,
                      "pthread_rwlock_timedrdlock");
}

int pthread_rwlock_timedwrlock(pthread_rwlock_t *rwlock,
                               const struct timespec *abstime) {
    SIM_ROUTED(pthread_rwlock_timedwrlock, rwlock, abstime);
    return timed_lock(rwlock, 1, CLOCK_REALTIME, abstime,
                      "pthread_rwlock_timedwrlock");
}

int pthread_rwlock_clockrdlock(pthread_rwlock_t *rwlock, clockid_t clock,
                               const struct timespec *abstime) {
    SIM_ROUTED(pthread_rwlock_clockrdlock, rwlock, clock, abstime);
    return timed_lock(rwlock, 0, clock, abstime, "pthread_rwlock_clockrdlock");
}

int pthread_rwlock_clockwrlock(pthread_rwlock_t *rwlock, clockid_t clock,
                               const struct timespec *abstime) {
    SIM_ROUTED(pthread_rwlock_clockwrlock, rwlock, clock, abstime);
    return timed_lock(rwlock, 1, clock, abstime, "pthread_rwlock_clockwrlock");
}

int pthread_rwlock_unlock(pthread_rwlock_t *rwlock) {
    SIM_ROUTED(pthread_rwlock_unlock, rwlock);
    sim_big_lock();
    struct thread *self = sim_self();
    struct rwlock *rw = used_rwlock(rwlock, "pthread_rwlock_unlock");
    struct reader *r = reader_of(rw, self);
    if (rw->writer == self) {
        sim_hb_release(rwlock);
        rw->writer = NULL;
    } else if (r != NULL) {
        sim_hb_release_read(rwlock);
        drop_reader(rw, r);
    } else
        sim_misuse_of_object(rwlock, sizeof *rwlock,
                             "unlocks %s, which it holds neither for "
                             "reading nor for writing");
    sim_reschedule();
    sim_big_unlock();
    return 0;
}
