/*
 * random.pml: the synchronisation of paintshop_random.
 *
 * Modelled: the five part threads of farbaj, each of which picks worker 0
 * or 1 and goes through one painting and one drying; worker w's lock
 * `radnici[w]`, busy flag `radnici_flag[w]` and condition `radnici_cond[w]`;
 * the dryer's lock `mutex`, count `susara` and condition `cond`. The steps
 * are the code's, in its order: lock the worker, wait while it is busy, mark
 * it busy, unlock; after painting, lock the worker, mark it free, broadcast
 * its condition, unlock; lock the dryer, wait while both places are taken,
 * count in, unlock; after drying, lock the dryer, count out, broadcast,
 * unlock. No part holds two locks: each critical section below is a block
 * of its own. Mutexes and condition variables are those of pthread.pml.
 *
 * Abstracted: the sleeps (arrival, painting, drying) are delays of any
 * length, which the interleaving of the processes already gives, so every
 * timing of the real program is among the runs checked; the draws of the
 * delay, the area and the layers only set those lengths and are left out.
 * The draw of the worker is free: every assignment of parts to workers is
 * checked, from all five at one worker to any split. The output lines are
 * left out. Nothing is reduced: five parts, two workers, two dryer places.
 *
 * Ghost state, which the program does not have: the part each worker
 * paints (`painted_by[w]`), the parts in the dryer (`in_dryer`), and those
 * between locking the dryer and passing its wait (`wants_dryer`).
 *
 * Proven, for every interleaving, whenever a lock has just been let go
 * (that is, in every state between two critical sections):
 *  - each worker paints at most one part, and its flag is 1 exactly then;
 *  - the dryer holds at most two parts, and `susara` counts them;
 *  - a part that waits for the dryer has given its worker up;
 *  - no wake-up is lost: nobody sleeps on a free worker's condition, nor on
 *    the dryer's while a place is free;
 * with spurious wake-ups allowed (test model.random.safety). Without them:
 * no invalid end state, so no part is stuck for good (model.random.deadlock),
 * and no cycle, so every run ends with all five parts dried
 * (model.random.termination). No run is infinite, so neither needs a
 * fairness assumption. The model.random.reach.* tests show that the states
 * named under "Situations" below are reached.
 *
 * Seeded faults: NO_WORKER_BROADCAST drops the broadcast of the worker's
 * condition, NO_DRYER_BROADCAST that of the dryer's; with either, SPIN must
 * find a part waiting for good, an invalid end state (model.random.fault.*).
 */

#define PARTS 5
#define WORKERS 2
#define DRYER_PLACES 2

byte mutex;
short cond;
byte susara;

byte radnici[WORKERS];
short radnici_cond[WORKERS];
byte radnici_flag[WORKERS];

short painted_by[WORKERS], in_dryer, wants_dryer;
bit lost_wakeup, seen;

#include "pthread.pml"

/* Situations the checks must reach, or they would prove little: all five
   parts at worker 0, one painting and four asleep; a full dryer with the
   other three asleep on it. A coverage test builds the model with COVER
   set to one of them and expects SPIN to find the state. */
#define ONE_WORKER_FOR_ALL (radnici_flag[0] == 1 && POP(radnici_cond[0]) == 4)
#define DRYER_QUEUE (susara == DRYER_PLACES && POP(cond) == 3)

inline check_shop() {
    assert(POP(painted_by[0]) == radnici_flag[0] && radnici_flag[0] <= 1);
    assert(POP(painted_by[1]) == radnici_flag[1] && radnici_flag[1] <= 1);
    assert(susara == POP(in_dryer) && susara <= DRYER_PLACES);
    assert((wants_dryer & (painted_by[0] | painted_by[1])) == 0);
    lost_wakeup = (radnici_flag[0] == 0 && radnici_cond[0] != 0) ||
                  (radnici_flag[1] == 0 && radnici_cond[1] != 0) ||
                  (susara < DRYER_PLACES && cond != 0);
    assert(!lost_wakeup);
#ifdef COVER
    seen = COVER;
    assert(!seen)
#endif
}

proctype farbaj(byte part) {
    byte i, worker;
    if
    :: worker = 0
    :: worker = 1
    fi;

    atomic {
        lock(radnici[worker]);
        do
        :: radnici_flag[worker] > 0 ->
            cond_wait(radnici_cond[worker], radnici[worker])
        :: else -> break
        od;
        radnici_flag[worker] = 1;
        painted_by[worker] = painted_by[worker] | ME;
        unlock(radnici[worker])
    }

    /* painting */

    atomic {
        lock(radnici[worker]);
        radnici_flag[worker] = 0;
        painted_by[worker] = painted_by[worker] & ~ME;
#ifndef NO_WORKER_BROADCAST
        cond_broadcast(radnici_cond[worker], radnici[worker]);
#endif
        unlock(radnici[worker])
    }

    atomic {
        lock(mutex);
        wants_dryer = wants_dryer | ME;
        do
        :: susara == DRYER_PLACES -> cond_wait(cond, mutex)
        :: else -> break
        od;
        susara++;
        in_dryer = in_dryer | ME;
        wants_dryer = wants_dryer & ~ME;
        unlock(mutex)
    }

    /* drying */

    atomic {
        lock(mutex);
        susara--;
        in_dryer = in_dryer & ~ME;
#ifndef NO_DRYER_BROADCAST
        cond_broadcast(cond, mutex);
#endif
        unlock(mutex)
    }
}

#ifdef SPURIOUS
active proctype spurious_wakeups() {
    byte i;
end:
    do
    :: atomic { radnici_cond[0] != 0 -> wake_one(radnici_cond[0]) }
    :: atomic { radnici_cond[1] != 0 -> wake_one(radnici_cond[1]) }
    :: atomic { cond != 0 -> wake_one(cond) }
    od
}
#endif

init {
    atomic {
        run farbaj(0);
        run farbaj(1);
        run farbaj(2);
        run farbaj(3);
        run farbaj(4)
    }
}
