/*
 * The futex system call, modelled: the waits and wake-ups with which C++'s
 * library makes its semaphores, latches, barriers and atomic waits, and
 * which a program may make itself through syscall. A futex is nothing but
 * the threads that wait on its address. A wait compares the word there
 * with the value that the caller expects and blocks in the model
 * (futex_wait) only if they are equal, in one step, since one thread runs
 * at a time; a wake-up marks up to the number asked for of the threads
 * that wait on the address, chosen by the strategy one at a time, and
 * says how many it woke. A timed wait's deadline is a wake-up on the
 * virtual clock. A waiter is woken only by a call of the same kind, both
 * private or both shared, and with a bitset that meets its own, as Linux
 * has it. The other operations, which requeue waiters, wake them by an
 * operation on a second word or lock with priority inheritance, are
 * refused by name.
 */
#define _GNU_SOURCE
#include "sim.h"

#include <errno.h>
#include <limits.h>
#include <linux/futex.h>
#include <stdio.h>
#include <sys/syscall.h>

/* A thread's wait on a futex, which lives on its stack while it waits;
 * its thread's object. */
struct futex_waiter {
    const uint32_t *addr;
    uint32_t bitset;
    int private; /* waits by a private operation */
    int woken;
};

static int woken(const struct thread *t) {
    return ((const struct futex_waiter *)t->object)->woken;
}

static void describe_futex_wait(const struct thread *t, char *buf,
                                size_t size) {
    const struct futex_waiter *w = t->object;
    char name[128];
    snprintf(buf, size, "waits on the futex at %s",
             sim_object_name(w->addr, sizeof *w->addr, name, sizeof name));
}

static const struct wait futex_wait = {
    .ready = woken,
    .describe = describe_futex_wait,
};

/* The virtual time at which a relative timeout ends; one too long to count
 * ends just before never. */
static int64_t after(const struct timespec *timeout) {
    int64_t left = SIM_NEVER - 1 - sim_now;
    if (timeout->tv_sec >= left / 1000000000)
        return SIM_NEVER - 1;
    int64_t ns = (int64_t)timeout->tv_sec * 1000000000 + timeout->tv_nsec;
    return ns >= left ? SIM_NEVER - 1 : sim_now + ns;
}

/* FUTEX_WAIT and FUTEX_WAIT_BITSET: 0 once woken, or -errno. */
static long wait(const uint32_t *addr, int cmd, int op, uint32_t val,
                 const struct timespec *timeout, uint32_t bitset) {
    if (timeout != NULL && (timeout->tv_sec < 0 || timeout->tv_nsec < 0 ||
                            timeout->tv_nsec >= 1000000000))
        return -EINVAL;
    if ((uintptr_t)addr % sizeof *addr != 0 || bitset == 0)
        return -EINVAL;
    if (addr == NULL)
        return -EFAULT;
    sim_big_lock();
    if (__atomic_load_n(addr, __ATOMIC_SEQ_CST) != val) {
        sim_reschedule();
        sim_big_unlock();
        return -EAGAIN;
    }
    /* The plain wait's timeout is relative; the bitset wait's is a time
     * on the monotonic clock, or on the calendar clock if asked. */
    int64_t deadline = SIM_NEVER;
    if (timeout != NULL && cmd == FUTEX_WAIT)
        deadline = after(timeout);
    else if (timeout != NULL)
        deadline = sim_deadline(op & FUTEX_CLOCK_REALTIME ? CLOCK_REALTIME
                                                          : CLOCK_MONOTONIC,
                                timeout);
    struct futex_waiter w = {addr, bitset, (op & FUTEX_PRIVATE_FLAG) != 0, 0};
    int timed_out = sim_wait(&futex_wait, &w, deadline);
    if (!timed_out)
        sim_hb_acquire(addr);
    sim_big_unlock();
    return timed_out ? -ETIMEDOUT : 0;
}

/* The threads that wait on addr by an operation of the same kind, with a
 * bitset that meets this one, and are not yet woken, in creation order,
 * into sim_choosable. */
static int waiters(const uint32_t *addr, int private, uint32_t bitset) {
    int n = 0;
    for (int i = 0; i < sim_thread_count; i++) {
        struct thread *t = sim_threads[i];
        if (t->state != BLOCKED || t->wait != &futex_wait)
            continue;
        const struct futex_waiter *w = t->object;
        if (w->addr == addr && w->private == private && !w->woken &&
            (w->bitset & bitset) != 0)
            sim_choosable[n++] = t;
    }
    return n;
}

static void wake_up(struct thread *t) {
    /* The waiter's own record, which its thread's object points to. */
    ((struct futex_waiter *)(uintptr_t)t->object)->woken = 1;
}

/* FUTEX_WAKE and FUTEX_WAKE_BITSET: how many it woke, or -errno. Linux
 * wakes one waiter even when asked for none. */
static long wake(const uint32_t *addr, int op, uint32_t val, uint32_t bitset) {
    if ((uintptr_t)addr % sizeof *addr != 0 || bitset == 0)
        return -EINVAL;
    long most = val == 0 || val > INT_MAX ? 1 : (long)val;
    int private = (op & FUTEX_PRIVATE_FLAG) != 0;
    long woke = 0;
    sim_big_lock();
    /* What the waker did comes before what the woken do. */
    sim_hb_release(addr);
    int n = waiters(addr, private, bitset);
    if (n <= most) {
        /* Every waiter goes: there is nothing to choose. */
        for (int i = 0; i < n; i++)
            wake_up(sim_choosable[i]);
        woke = n;
    } else {
        for (; woke < most; woke++) {
            n = waiters(addr, private, bitset);
            wake_up(sim_choosable[sim_choose(CHOOSE_WAITER, n)]);
        }
    }
    sim_reschedule();
    sim_big_unlock();
    return woke;
}

/* The operations that the model does not make, by their names. */
static const char *const unmodelled[] = {
    [FUTEX_FD] = "the futex operation FUTEX_FD",
    [FUTEX_REQUEUE] = "the futex operation FUTEX_REQUEUE",
    [FUTEX_CMP_REQUEUE] = "the futex operation FUTEX_CMP_REQUEUE",
    [FUTEX_WAKE_OP] = "the futex operation FUTEX_WAKE_OP",
    [FUTEX_LOCK_PI] = "the futex operation FUTEX_LOCK_PI",
    [FUTEX_UNLOCK_PI] = "the futex operation FUTEX_UNLOCK_PI",
    [FUTEX_TRYLOCK_PI] = "the futex operation FUTEX_TRYLOCK_PI",
    [FUTEX_WAIT_REQUEUE_PI] = "the futex operation FUTEX_WAIT_REQUEUE_PI",
    [FUTEX_CMP_REQUEUE_PI] = "the futex operation FUTEX_CMP_REQUEUE_PI",
    [FUTEX_LOCK_PI2] = "the futex operation FUTEX_LOCK_PI2",
};

/* The call where the model does not run. While the process exits, its
 * handlers run alone and nothing could wake a waiter: a wait that would
 * block returns at once, as a futex wait may, and a wake-up wakes none.
 * For a thread that the runtime did not start, the call is the kernel's. */
static long unmodelled_call(uint32_t *addr, int op, uint32_t val,
                            const struct timespec *timeout, uint32_t *addr2,
                            uint32_t val3) {
    static long (*real)(long, ...);
    if (sim_exiting())
        return 0;
    if (real == NULL)
        *(void **)&real = sim_next_definition("syscall", NULL);
    return real(SYS_futex, addr, op, val, timeout, addr2, val3);
}

long sim_futex(uint32_t *addr, int op, uint32_t val,
               const struct timespec *timeout, uint32_t *addr2, uint32_t val3) {
    if (!sim_modelled())
        return unmodelled_call(addr, op, val, timeout, addr2, val3);
    int cmd = op & FUTEX_CMD_MASK;
    if (cmd >= 0 && cmd < (int)(sizeof unmodelled / sizeof unmodelled[0]) &&
        unmodelled[cmd] != NULL)
        sim_unmodelled(unmodelled[cmd]);
    long rc;
    /* The calendar clock is for the waits alone. */
    if ((op & FUTEX_CLOCK_REALTIME) && cmd != FUTEX_WAIT &&
        cmd != FUTEX_WAIT_BITSET)
        rc = -ENOSYS;
    else if (cmd == FUTEX_WAIT)
        rc = wait(addr, cmd, op, val, timeout, FUTEX_BITSET_MATCH_ANY);
    else if (cmd == FUTEX_WAIT_BITSET)
        rc = wait(addr, cmd, op, val, timeout, val3);
    else if (cmd == FUTEX_WAKE)
        rc = wake(addr, op, val, FUTEX_BITSET_MATCH_ANY);
    else if (cmd == FUTEX_WAKE_BITSET)
        rc = wake(addr, op, val, val3);
    else
        rc = -ENOSYS;
    if (rc >= 0)
        return rc;
    errno = (int)-rc;
    return -1;
}
