/*
 * The program's POSIX semaphores, modelled. The model keeps each
 * semaphore's value by its address: sem_init gives it there, and a
 * semaphore that is met first in another call (a named one, or one that was
 * initialised where the runtime stepped aside) takes its value once from
 * the C library's object. A thread that waits on a semaphore whose value
 * is 0 waits in the model (semaphore_wait) until the value is above 0 and
 * the strategy chooses it: as with the C library's semaphores, a post hands
 * the value to no one in particular, so which of the waiters takes it, or
 * whether a thread that comes to wait or try later takes it first, is a
 * thread choice like any other. A timed wait's deadline is a wake-up on the
 * virtual clock.
 *
 * The C library's object is kept at the model's value: every post and
 * every value taken is made on it as well, by calls that never wait, so
 * that where the runtime steps aside (the child of a fork, a thread that
 * the runtime did not start) the C library's own calls find the value that
 * the model has. A post by another process is not seen by the model.
 * Named semaphores are made and mapped by the C library's sem_open, which
 * does not wait; the model counts the opens of each, to forget it at its
 * last close, and names it in reports by the name it was opened with.
 */
#define _GNU_SOURCE
#include "sim.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <semaphore.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

struct semaphore {
    const void *addr; /* the program's sem_t */
    unsigned value;
    long opens; /* sem_open's references to it not yet closed */
    char *name; /* the name that it was first opened with, or NULL */
};

static struct semaphore **semaphores; /* known semaphores; with big */
static int semaphore_count, semaphore_room;

/* The C library's calls, found at the first call of the family. */
static struct {
    int (*init)(sem_t *, int, unsigned);
    int (*destroy)(sem_t *);
    int (*wait)(sem_t *);
    int (*trywait)(sem_t *);
    int (*timedwait)(sem_t *, const struct timespec *);
    int (*clockwait)(sem_t *, clockid_t, const struct timespec *);
    int (*post)(sem_t *);
    int (*getvalue)(sem_t *, int *);
    sem_t *(*open)(const char *, int, ...);
    int (*close)(sem_t *);
    int (*unlink)(const char *);
} real;

#define FIND(field, name)                                                      \
    (*(void **)&real.field = sim_next_definition(name, NULL))

static void find_real_calls(void) {
    if (real.unlink != NULL)
        return;
    FIND(init, "sem_init");
    FIND(destroy, "sem_destroy");
    FIND(wait, "sem_wait");
    FIND(trywait, "sem_trywait");
    FIND(timedwait, "sem_timedwait");
    FIND(clockwait, "sem_clockwait");
    FIND(post, "sem_post");
    FIND(getvalue, "sem_getvalue");
    FIND(open, "sem_open");
    FIND(close, "sem_close");
    FIND(unlink, "sem_unlink");
}

static int find_semaphore(const void *addr) {
    for (int i = 0; i < semaphore_count; i++)
        if (semaphores[i]->addr == addr)
            return i;
    return -1;
}

static struct semaphore *new_semaphore(const void *addr, unsigned value) {
    if (semaphore_count == semaphore_room) {
        semaphore_room = semaphore_room == 0 ? 16 : 2 * semaphore_room;
        struct semaphore **grown =
            realloc(semaphores, (size_t)semaphore_room * sizeof *grown);
        if (grown == NULL)
            sim_out_of_memory("a semaphore");
        semaphores = grown;
    }
    struct semaphore *s = calloc(1, sizeof *s);
    if (s == NULL)
        sim_out_of_memory("a semaphore");
    s->addr = addr;
    s->value = value;
    semaphores[semaphore_count++] = s;
    return s;
}

/* The model's semaphore at sem; one met for the first time takes the value
 * of the C library's object. */
static struct semaphore *used(sem_t *sem) {
    int i = find_semaphore(sem);
    if (i >= 0)
        return semaphores[i];
    int value = 0;
    if (real.getvalue(sem, &value) != 0 || value < 0)
        value = 0;
    return new_semaphore(sem, (unsigned)value);
}

/* A destroyed or closed semaphore is forgotten, so that its memory may
 * hold another. */
static void forget(const void *addr) {
    int i = find_semaphore(addr);
    if (i < 0)
        return;
    free(semaphores[i]->name);
    free(semaphores[i]);
    semaphores[i] = semaphores[--semaphore_count];
}

/* A semaphore's name in reports: the name it was opened with, or the
 * program's variable. */
static const char *semaphore_name(const struct semaphore *s, char *buf,
                                  size_t size) {
    if (s->name != NULL) {
        snprintf(buf, size, "%s", s->name);
        return buf;
    }
    return sim_object_name(s->addr, sizeof(sem_t), buf, size);
}

/* A waiter may go on once the value is above 0, and takes one of it. */
static int value_above_0(const struct thread *t) {
    return ((const struct semaphore *)t->object)->value > 0;
}

/* One of the value is taken, in the model and in the C library's object,
 * which holds the same value and so does not wait. */
static void take(struct semaphore *s) {
    s->value--;
    real.trywait((sem_t *)s->addr);
}

static void take_for(struct thread *t) {
    take((struct semaphore *)t->object);
}

static void describe_semaphore_wait(const struct thread *t, char *buf,
                                    size_t size) {
    const struct semaphore *s = t->object;
    char name[128];
    snprintf(buf, size, "waits on semaphore %s, whose value is %u",
             semaphore_name(s, name, sizeof name), s->value);
}

static const struct wait semaphore_wait = {
    .ready = value_above_0,
    .go = take_for,
    .describe = describe_semaphore_wait,
};

/* Whether any thread waits on the semaphore at addr. */
static int waited_on(const void *addr) {
    for (int i = 0; i < sim_thread_count; i++) {
        const struct thread *t = sim_threads[i];
        if (t->state == BLOCKED && t->wait == &semaphore_wait &&
            ((const struct semaphore *)t->object)->addr == addr)
            return 1;
    }
    return 0;
}

/* What the thread does to the semaphore at sem is misuse if threads wait
 * on it: format says what, with %s for its name. With big held. */
static void refuse_while_waited_on(sem_t *sem, const char *format) {
    if (!waited_on(sem))
        return;
    char name[128];
    sim_misuse(format, semaphore_name(used(sem), name, sizeof name));
}

/* The C library's convention: 0, or -1 with errno set to error. */
static int as_call(int error) {
    if (error == 0)
        return 0;
    errno = error;
    return -1;
}

int sem_init(sem_t *sem, int pshared, unsigned value) {
    find_real_calls();
    if (!sim_modelled())
        return real.init(sem, pshared, value);
    sim_big_lock();
    refuse_while_waited_on(sem,
                           "initialises %s again while threads wait on it");
    int rc = real.init(sem, pshared, value);
    if (rc == 0) {
        forget(sem);
        new_semaphore(sem, value);
    }
    sim_big_unlock();
    return rc;
}

int sem_destroy(sem_t *sem) {
    find_real_calls();
    if (sim_modelled()) {
        sim_big_lock();
        refuse_while_waited_on(sem, "destroys %s, on which threads wait");
        forget(sem);
        sim_big_unlock();
    }
    return real.destroy(sem);
}

/* A wait while the process exits, when its handlers run alone and nothing
 * could post: it takes the value if there is one, and returns at once
 * either way. Elsewhere where the model does not run (where the runtime
 * steps aside, or for a thread that it did not start) a wait is the C
 * library's own. */
static int wait_while_exiting(sem_t *sem) {
    real.trywait(sem);
    return 0;
}

/* Waits on the semaphore until deadline: 0, or ETIMEDOUT. */
static int wait_on(sem_t *sem, int64_t deadline) {
    sim_big_lock();
    struct semaphore *s = used(sem);
    sim_cancellation_point();
    int timed_out = sim_cancellable_wait(&semaphore_wait, s, deadline);
    if (!timed_out)
        sim_hb_acquire(sem);
    sim_big_unlock();
    return timed_out ? ETIMEDOUT : 0;
}

int sem_wait(sem_t *sem) {
    find_real_calls();
    if (!sim_modelled())
        return sim_exiting() ? wait_while_exiting(sem) : real.wait(sem);
    /* sem_wait is a cancellation point, before it waits and while it
     * waits. */
    return as_call(wait_on(sem, SIM_NEVER));
}

/* A timed wait on the virtual clock; a time that is not one is refused
 * before the wait, as the C library does. */
static int timed_wait(sem_t *sem, clockid_t clock,
                      const struct timespec *abstime) {
    int64_t deadline = sim_deadline(clock, abstime);
    return as_call(deadline < 0 ? EINVAL : wait_on(sem, deadline));
}

int sem_timedwait(sem_t *sem, const struct timespec *abstime) {
    find_real_calls();
    if (!sim_modelled())
        return sim_exiting() ? wait_while_exiting(sem)
                             : real.timedwait(sem, abstime);
    /* sem_timedwait is a cancellation point, as sem_wait is. */
    return timed_wait(sem, CLOCK_REALTIME, abstime);
}

int sem_clockwait(sem_t *sem, clockid_t clock, const struct timespec *abstime) {
    find_real_calls();
    if (!sim_modelled())
        return sim_exiting() ? wait_while_exiting(sem)
                             : real.clockwait(sem, clock, abstime);
    /* The two clocks that the C library waits on. sem_clockwait is a
     * cancellation point, as sem_wait is. */
    if (clock != CLOCK_REALTIME && clock != CLOCK_MONOTONIC)
        return as_call(EINVAL);
    return timed_wait(sem, clock, abstime);
}

int sem_trywait(sem_t *sem) {
    find_real_calls();
    if (!sim_modelled())
        return real.trywait(sem);
    sim_big_lock();
    sim_reschedule();
    struct semaphore *s = used(sem);
    int rc = EAGAIN;
    if (s->value > 0) {
        take(s);
        sim_hb_acquire(sem);
        rc = 0;
    }
    sim_big_unlock();
    return as_call(rc);
}

int sem_post(sem_t *sem) {
    find_real_calls();
    if (!sim_modelled())
        return sim_exiting() ? 0 : real.post(sem);
    sim_big_lock();
    struct semaphore *s = used(sem);
    int rc = EOVERFLOW;
    if (s->value < SEM_VALUE_MAX) {
        sim_hb_release(sem);
        s->value++;
        real.post(sem);
        rc = 0;
    }
    sim_reschedule();
    sim_big_unlock();
    return as_call(rc);
}

int sem_getvalue(sem_t *restrict sem, int *restrict sval) {
    find_real_calls();
    if (!sim_modelled())
        return real.getvalue(sem, sval);
    sim_big_lock();
    sim_reschedule();
    *sval = (int)used(sem)->value;
    sim_big_unlock();
    return 0;
}

/* The named semaphores: the C library makes, maps and unmaps them, and
 * returns the same address for every open of one name that is not yet
 * closed. Each call is a synchronisation point, so that the strategy
 * chooses the order of an open that creates and one that does not, or of
 * an open and an unlink. */
sem_t *sem_open(const char *name, int oflag, ...) {
    mode_t mode = 0;
    unsigned value = 0;
    if (oflag & O_CREAT) {
        va_list args;
        va_start(args, oflag);
        mode = va_arg(args, mode_t);
        value = va_arg(args, unsigned);
        va_end(args);
    }
    find_real_calls();
    if (!sim_modelled())
        return real.open(name, oflag, mode, value);
    sim_big_lock();
    sim_reschedule();
    sem_t *sem = real.open(name, oflag, mode, value);
    if (sem != SEM_FAILED) {
        int error = errno;
        struct semaphore *s = used(sem);
        s->opens++;
        if (s->name == NULL && (s->name = strdup(name)) == NULL)
            sim_out_of_memory("a semaphore's name");
        errno = error;
    }
    sim_big_unlock();
    return sem;
}

int sem_close(sem_t *sem) {
    find_real_calls();
    if (!sim_modelled())
        return real.close(sem);
    sim_big_lock();
    sim_reschedule();
    int i = find_semaphore(sem);
    if (i >= 0 && semaphores[i]->opens > 0 && --semaphores[i]->opens == 0) {
        refuse_while_waited_on(sem, "closes %s, on which threads wait");
        forget(sem);
    }
    int rc = real.close(sem);
    sim_big_unlock();
    return rc;
}

int sem_unlink(const char *name) {
    find_real_calls();
    if (!sim_modelled())
        return real.unlink(name);
    sim_big_lock();
    sim_reschedule();
    int rc = real.unlink(name);
    sim_big_unlock();
    return rc;
}
