/*
 * The access calls of a program compiled with -fsanitize=thread, taken
 * over from the access library (access_abi.h): each is a step of the
 * model where it matters, and every access is judged by the race detector
 * (races.c).
 *
 * A plain access to a location that only its thread has touched is judged
 * and nothing more: it cannot meet another thread's. One to a location
 * that two threads have touched (this access's counted) is a point of
 * choice before it is judged, so that another thread may run between a
 * check and the act that follows it. Every atomic operation is a point of
 * choice, and is made with the strongest order while the thread has its
 * turn, so that its effect is sequentially consistent whatever order the
 * program asked for; the order it asked for is what the detector's
 * happens-before takes.
 *
 * A thread that only reads shared locations, 64 times in a row without a
 * write to one or a synchronisation call, spins: it waits for another
 * thread to write what it reads. It yields at its next point of choice, as
 * a spin with sched_yield would, so that under PCT or the default order
 * the others run and the clock moves on rather than the spin going on for
 * ever.
 *
 * The program's free and realloc are taken over too, to forget the shadow
 * of the memory that they give back, which another thread may get from
 * its next malloc with no happens-before from the last: that is no race.
 */
#define _GNU_SOURCE
#include "races.h"

#include <dlfcn.h>
#include <errno.h>
#include <malloc.h>

/* Reads of shared locations in a row that make a spin. */
enum { SPIN_READS = 64 };

/* The running thread's own, as the execution keeps its self. */
#define OWN __thread __attribute__((tls_model("initial-exec")))
static OWN int ignoring; /* __tsan_ignore_thread_begin's not yet ended */
static OWN int reads_in_row;
static OWN unsigned long steps_after; /* the steps when it last chose */

/* Whether an access call of the running thread counts: it is a thread of
 * the model that has not finished, the process does not exit, and the
 * run's stop has not come (after which nothing of the program's belongs
 * to the run, as with its signals). */
static int counted(void) {
    if (ignoring > 0 || sim_stop_sent() || !sim_modelled())
        return 0;
    return sim_self()->state != FINISHED;
}

/* A point of choice before an access, with big held: a thread that spins
 * yields there. A synchronisation call since its last choice (a step of
 * its own, the only kind there can be while it has the turn) ends a spin. */
static void choose(void) {
    if (sim_steps() != steps_after)
        reads_in_row = 0;
    if (reads_in_row >= SPIN_READS) {
        sim_yielded(sim_self());
        reads_in_row = 0;
    }
    sim_reschedule();
    steps_after = sim_steps();
}

static void counts_as(int write) {
    reads_in_row = write ? 0 : reads_in_row + 1;
}

static void plain(const void *addr, size_t size, int kind, const void *pc) {
    if (!counted())
        return;
    sim_big_lock();
    if (sim_races_judge(addr, size, kind, pc, 0)) {
        choose();
        sim_races_judge(addr, size, kind, pc, 1);
        counts_as(kind & SIM_WRITE);
    }
    sim_big_unlock();
}

/* An atomic operation: its point of choice, with big then held, if it
 * counts (1); the operation is made; and its end, which judges it and
 * lets big go. */
static int atomic_begins(void) {
    if (!counted())
        return 0;
    sim_big_lock();
    choose();
    return 1;
}

static void atomic_ends(const volatile void *addr, size_t size,
                        enum sim_atomic_op op, int order, const void *pc) {
    int write = op != SIM_LOAD;
    sim_races_judge((const void *)addr, size,
                    SIM_ATOMIC | (write ? SIM_WRITE : 0), pc, 1);
    sim_races_atomic((const void *)addr, op, SIM_ORDER(order));
    counts_as(write);
    sim_big_unlock();
}

#define RETURN_PC __builtin_return_address(0)

/* The calls, exported past the runtime's hidden default, for the
 * program's calls to bind to. */
#pragma GCC visibility push(default)

void __tsan_init(void) {}

/* The detector needs no call stack: its reports take the function and
 * line of each access's own instruction. */
void __tsan_func_entry(void *call_pc) {
    (void)call_pc;
}
void __tsan_func_exit(void) {}

void __tsan_ignore_thread_begin(void) {
    ignoring++;
}
void __tsan_ignore_thread_end(void) {
    if (ignoring > 0)
        ignoring--;
}

#define PLAIN(n)                                                               \
    void __tsan_read##n(void *addr) {                                          \
        plain(addr, n, 0, RETURN_PC);                                          \
    }                                                                          \
    void __tsan_write##n(void *addr) {                                         \
        plain(addr, n, SIM_WRITE, RETURN_PC);                                  \
    }                                                                          \
    void __tsan_unaligned_read##n(void *addr) {                                \
        plain(addr, n, 0, RETURN_PC);                                          \
    }                                                                          \
    void __tsan_unaligned_write##n(void *addr) {                               \
        plain(addr, n, SIM_WRITE, RETURN_PC);                                  \
    }                                                                          \
    void __tsan_volatile_read##n(void *addr) {                                 \
        plain(addr, n, 0, RETURN_PC);                                          \
    }                                                                          \
    void __tsan_volatile_write##n(void *addr) {                                \
        plain(addr, n, SIM_WRITE, RETURN_PC);                                  \
    }                                                                          \
    void __tsan_read##n##_pc(void *addr, void *pc) {                           \
        plain(addr, n, 0, pc);                                                 \
    }                                                                          \
    void __tsan_write##n##_pc(void *addr, void *pc) {                          \
        plain(addr, n, SIM_WRITE, pc);                                         \
    }
SIM_PLAIN_SIZES(PLAIN)
#undef PLAIN

void __tsan_read_range(void *addr, unsigned long size) {
    plain(addr, size, 0, RETURN_PC);
}
void __tsan_write_range(void *addr, unsigned long size) {
    plain(addr, size, SIM_WRITE, RETURN_PC);
}
void __tsan_read_range_pc(void *addr, unsigned long size, void *pc) {
    plain(addr, size, 0, pc);
}
void __tsan_write_range_pc(void *addr, unsigned long size, void *pc) {
    plain(addr, size, SIM_WRITE, pc);
}

/* A C++ object's pointer to its class's table: read by a virtual call,
 * written by its constructors and destructors, each of which writes it
 * again with the same value as its base's did; only a change is a write. */
void __tsan_vptr_read(void **vptr_p) {
    plain(vptr_p, sizeof *vptr_p, 0, RETURN_PC);
}
void __tsan_vptr_update(void **vptr_p, void *new_val) {
    if (*vptr_p != new_val)
        plain(vptr_p, sizeof *vptr_p, SIM_WRITE, RETURN_PC);
}

/* A compare-exchange: a read-modify-write if it succeeds, a load with the
 * failure's order if not. */
#define ATOMIC(bits, type)                                                     \
    type __tsan_atomic##bits##_load(const volatile type *a, int mo) {          \
        int counts = atomic_begins();                                          \
        type v = __atomic_load_n(a, __ATOMIC_SEQ_CST);                         \
        if (counts)                                                            \
            atomic_ends(a, sizeof v, SIM_LOAD, mo, RETURN_PC);                 \
        return v;                                                              \
    }                                                                          \
    void __tsan_atomic##bits##_store(volatile type *a, type v, int mo) {       \
        int counts = atomic_begins();                                          \
        __atomic_store_n(a, v, __ATOMIC_SEQ_CST);                              \
        if (counts)                                                            \
            atomic_ends(a, sizeof v, SIM_STORE, mo, RETURN_PC);                \
    }                                                                          \
    int __tsan_atomic##bits##_compare_exchange_strong(                         \
        volatile type *a, type *c, type v, int mo, int fmo) {                  \
        int counts = atomic_begins();                                          \
        int done = __atomic_compare_exchange_n(a, c, v, 0, __ATOMIC_SEQ_CST,   \
                                               __ATOMIC_SEQ_CST);              \
        if (counts)                                                            \
            atomic_ends(a, sizeof v, done ? SIM_RMW : SIM_LOAD,                \
                        done ? mo : fmo, RETURN_PC);                           \
        return done;                                                           \
    }                                                                          \
    int __tsan_atomic##bits##_compare_exchange_weak(volatile type *a, type *c, \
                                                    type v, int mo, int fmo) { \
        int counts = atomic_begins();                                          \
        int done = __atomic_compare_exchange_n(a, c, v, 0, __ATOMIC_SEQ_CST,   \
                                               __ATOMIC_SEQ_CST);              \
        if (counts)                                                            \
            atomic_ends(a, sizeof v, done ? SIM_RMW : SIM_LOAD,                \
                        done ? mo : fmo, RETURN_PC);                           \
        return done;                                                           \
    }                                                                          \
    type __tsan_atomic##bits##_compare_exchange_val(volatile type *a, type c,  \
                                                    type v, int mo, int fmo) { \
        int counts = atomic_begins();                                          \
        int done = __atomic_compare_exchange_n(a, &c, v, 0, __ATOMIC_SEQ_CST,  \
                                               __ATOMIC_SEQ_CST);              \
        if (counts)                                                            \
            atomic_ends(a, sizeof v, done ? SIM_RMW : SIM_LOAD,                \
                        done ? mo : fmo, RETURN_PC);                           \
        return c;                                                              \
    }                                                                          \
    SIM_ATOMIC_RMW(RMW, bits, type)
#define RMW(bits, type, name, op)                                              \
    type __tsan_atomic##bits##_##name(volatile type *a, type v, int mo) {      \
        int counts = atomic_begins();                                          \
        type old = op(a, v, __ATOMIC_SEQ_CST);                                 \
        if (counts)                                                            \
            atomic_ends(a, sizeof v, SIM_RMW, mo, RETURN_PC);                  \
        return old;                                                            \
    }
SIM_ATOMIC_TYPES(ATOMIC)
#undef ATOMIC
#undef RMW

/* A fence orders the thread's own atomics: no point of choice, as it
 * touches no location. */
void __tsan_atomic_thread_fence(int mo) {
    if (counted()) {
        sim_big_lock();
        sim_races_fence(SIM_ORDER(mo));
        sim_big_unlock();
    }
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
}
void __tsan_atomic_signal_fence(int mo) {
    (void)mo;
    __atomic_signal_fence(__ATOMIC_SEQ_CST);
}

#pragma GCC visibility pop

/* A C++ function's static object is made once, under the C++ library's
 * guard: the first thread to come makes it between __cxa_guard_acquire
 * and __cxa_guard_release, and a later one tests the guard with an atomic
 * acquire load, in line in the program, and goes on to use the object.
 * The release is the C++ library's own store, which the runtime does not
 * see; so it is taken over to be the guard's release store, which that
 * load acquires, and an acquire that finds the object made acquires it
 * too. */
#pragma GCC visibility push(default)

int __cxa_guard_acquire(uint64_t *guard);
void __cxa_guard_release(uint64_t *guard);

int __cxa_guard_acquire(uint64_t *guard) {
    int rc = SIM_LIBRARY_CALL(__cxa_guard_acquire, guard);
    if (rc == 0 && counted()) {
        sim_big_lock();
        sim_races_atomic(guard, SIM_LOAD, SIM_ACQUIRE);
        sim_big_unlock();
    }
    return rc;
}

void __cxa_guard_release(uint64_t *guard) {
    if (counted()) {
        sim_big_lock();
        sim_races_atomic(guard, SIM_STORE, SIM_RELEASE);
        sim_big_unlock();
    }
    SIM_LIBRARY_CALL(__cxa_guard_release, guard);
}

#pragma GCC visibility pop

/* The allocator past the runtime: the program's own, if it has one, or
 * the C library's. Found at the runtime's start, or at the first call
 * that comes before it; a call that the finding itself makes (the dynamic
 * linker may allocate) finds nothing yet, and a block that it frees is
 * left as it is. */
static void (*real_free)(void *);
static void *(*real_realloc)(void *, size_t);
static int finding;

void sim_find_allocator(void) {
    if (real_free != NULL || finding)
        return;
    finding = 1;
    *(void **)&real_realloc = sim_next_definition("realloc", NULL);
    *(void **)&real_free = sim_next_definition("free", NULL);
    finding = 0;
}

void sim_real_free(void *p) {
    sim_find_allocator();
    if (real_free != NULL)
        real_free(p);
}

void *sim_real_realloc(void *p, size_t size) {
    sim_find_allocator();
    if (real_realloc == NULL) {
        errno = ENOMEM;
        return NULL;
    }
    return real_realloc(p, size);
}

/* Whether memory given back now had a shadow that is to be forgotten:
 * only the thread that has the turn touches the shadow, and it does so
 * without big, since the runtime's own calls free with big held. */
static int forgets(void) {
    if (!sim_races_shadowed())
        return 0;
    struct thread *self = sim_self();
    return self != NULL && !sim_exiting() && sim_current() == self;
}

#pragma GCC visibility push(default)

void free(void *p) {
    if (p != NULL && forgets())
        sim_races_forget(p, malloc_usable_size(p));
    sim_real_free(p);
}

/* The block, moved or not, is a new one; a block that could not be grown
 * is kept as it was. */
void *realloc(void *p, size_t size) {
    size_t old = p != NULL && forgets() ? malloc_usable_size(p) : 0;
    void *q = sim_real_realloc(p, size);
    if (old != 0 && (q != NULL || size == 0))
        sim_races_forget(p, old);
    return q;
}

#pragma GCC visibility pop
