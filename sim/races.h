/*
 * What the access calls (access.c) ask of the race detector (races.c): the
 * judgement of each access against the shadow of the memory, the clocks of
 * the atomic operations, and the shadow of memory that the program gives
 * back. Everything here is called with big held, by the running thread.
 */
#ifndef PAINTSHOP_SIM_RACES_H
#define PAINTSHOP_SIM_RACES_H

#include "access_abi.h"
#include "sim.h"

#pragma GCC visibility push(hidden)

/* The kind of an access, as bits. */
enum {
    SIM_WRITE = 1,  /* a write; else a read */
    SIM_ATOMIC = 2, /* by an atomic operation */
};

/* Judges the running thread's access of kind to the size bytes at addr,
 * made by the program's instruction at pc: it is held against the earlier
 * accesses to those bytes (sim_race for each that is a race with it) and
 * becomes one of them. But if the bytes have been touched by another
 * thread, and the access has not been chosen yet (chosen 0), nothing is
 * judged and 1 is returned: the access is a point of choice, and is judged
 * once the thread has its turn again (chosen 1). Returns 0 otherwise. */
int sim_races_judge(const void *addr, size_t size, int kind, const void *pc,
                    int chosen);

/* The happens-before of an atomic operation of the running thread on the
 * location at addr, in the order given: a load (or a compare-exchange that
 * failed), a store, or a read-modify-write (and a compare-exchange that
 * succeeded). The operation's access is judged apart (sim_races_judge). */
enum sim_atomic_op { SIM_LOAD, SIM_STORE, SIM_RMW };
void sim_races_atomic(const void *addr, enum sim_atomic_op op,
                      enum sim_order order);
/* A fence of the running thread, atomic_thread_fence. */
void sim_races_fence(enum sim_order order);

/* Whether any shadow exists: until the program's first access call, none
 * does, and nothing needs forgetting. */
int sim_races_shadowed(void);
/* The size bytes at addr hold nothing that the program wrote or read
 * before: a block that it freed, a stack whose thread has ended. */
void sim_races_forget(const void *addr, size_t size);

/* The allocator's own free and realloc, past the runtime's, which forget
 * the shadow of a freed block: the detector's own memory goes straight to
 * them, so that no forgetting looks into the shadow while it changes. */
void sim_real_free(void *p);
void *sim_real_realloc(void *p, size_t size);

#pragma GCC visibility pop

#endif
