/*
 * parity.pml: the synchronisation of paintshop_parity.
 *
 * Modelled: the five part threads, worker1 for parts 0, 2 and 4 and worker2
 * for parts 1 and 3, each with 1 to 3 layers; the one lock `mutex`; the
 * flags `worker1_busy` and `worker2_busy` with their conditions
 * `cond_worker1` and `cond_worker2`; the dryer count `susara` with
 * `cond_susara`. The steps of a layer are the code's, in its order: lock,
 * wait while the worker is busy, mark it busy, unlock; lock, wait while the
 * dryer is full (still holding the worker), mark the worker free, count
 * into the dryer, signal the worker's condition, unlock; lock, count out,
 * broadcast the dryer's condition, unlock. Mutex and condition variables
 * are those of pthread.pml: a signal wakes one sleeper, any one, a
 * broadcast all of them.
 *
 * Abstracted: the sleeps (arrival, painting, drying) are delays of any
 * length, which the interleaving of the processes already gives, so every
 * timing of the real program is among the runs checked; the draws of the
 * delay and the painting time only set those lengths and are left out. The
 * layer count is drawn freely from 1 to 3, and counted down (the program
 * counts up; the stations cannot tell). The output lines are left out.
 * Nothing is reduced: five parts, two workers, two dryer places.
 *
 * Ghost state, which the program does not have: the parts that hold a
 * worker (`holding`), that are in the dryer (`in_dryer`), and that have
 * locked for a worker or the dryer and not yet passed the wait
 * (`wants_worker`, `wants_dryer`).
 *
 * Proven, for every interleaving, whenever `mutex` has just been let go
 * (that is, in every state between two critical sections):
 *  - one part at most holds each worker, and a worker's flag is 1 exactly
 *    while one part holds it;
 *  - the dryer holds at most two parts, and `susara` counts them;
 *  - a part that waits for the dryer holds its worker, and a part in the
 *    dryer holds none: a worker is held until its part has a dryer place;
 *  - no wake-up is lost: if a part sleeps on a free worker's condition, or
 *    on the dryer's while a place is free, a part that was woken for that
 *    station is on its way to test it again;
 * with spurious wake-ups allowed (test model.parity.safety). Without them:
 * no invalid end state, so no part is stuck for good (model.parity.deadlock),
 * and no cycle at all, so every run ends with all five parts done
 * (model.parity.termination). No run is infinite, so neither needs a
 * fairness assumption. The model.parity.reach.* tests show that the states
 * named under "Situations" below are reached.
 *
 * Seeded faults: NO_WORKER_SIGNAL drops the signal of the worker's
 * condition, NO_DRYER_BROADCAST the broadcast of the dryer's; with either,
 * SPIN must find a part waiting for good, an invalid end state
 * (model.parity.fault.*).
 */

#define PARTS 5
#define LAYERS 3
#define DRYER_PLACES 2
#define EVEN 21 /* parts 0, 2, 4: worker 1 */
#define ODD 10  /* parts 1, 3: worker 2 */

byte mutex;
short cond_worker1, cond_worker2, cond_susara;
bit worker1_busy, worker2_busy;
byte susara;

short holding, in_dryer, wants_worker, wants_dryer;
bit lost_wakeup, seen;

#include "pthread.pml"

/* Situations the checks must reach, or they would prove little: each
   worker busy with parts asleep on it (both other even parts on worker 1);
   a full dryer with a part of each worker asleep on it, each still holding
   its worker; a part asleep on a worker whose holder has painted and sleeps
   on the full dryer. A coverage test builds the model with COVER set to one
   of them and expects SPIN to reach it. */
#define WORKER_QUEUES (POP(cond_worker1) == 2 && cond_worker2 != 0)
#define DRYER_QUEUE (susara == DRYER_PLACES && POP(cond_susara) == 2)
#define BLOCKED_BEHIND_DRYER                                                \
    ((cond_worker1 != 0 && (holding & EVEN & cond_susara) != 0) ||         \
     (cond_worker2 != 0 && (holding & ODD & cond_susara) != 0))

inline check_shop() {
    assert(POP(holding & EVEN) == worker1_busy);
    assert(POP(holding & ODD) == worker2_busy);
    assert(susara == POP(in_dryer) && susara <= DRYER_PLACES);
    assert((wants_dryer & ~holding) == 0);
    assert((in_dryer & holding) == 0);
    lost_wakeup =
        (!worker1_busy && cond_worker1 != 0 &&
         (wants_worker & EVEN & ~cond_worker1) == 0) ||
        (!worker2_busy && cond_worker2 != 0 &&
         (wants_worker & ODD & ~cond_worker2) == 0) ||
        (susara < DRYER_PLACES && cond_susara != 0 &&
         (wants_dryer & ~cond_susara) == 0);
    assert(!lost_wakeup);
#ifdef COVER
    seen = COVER;
    assert(!seen)
#endif
}

/* The life of one part at its own worker: busy is that worker's flag,
   cond its condition variable. */
inline paint(busy, cond) {
    byte layers;
    if
    :: layers = 1
    :: layers = 2
    :: layers = 3
    fi;
    do
    :: atomic {
            layers > 0 ->
            lock(mutex);
            wants_worker = wants_worker | ME;
            do
            :: busy != 0 -> cond_wait(cond, mutex)
            :: else -> break
            od;
            busy = 1;
            holding = holding | ME;
            wants_worker = wants_worker & ~ME;
            unlock(mutex)
        }

        /* painting */

        atomic {
            lock(mutex);
            wants_dryer = wants_dryer | ME;
            do
            :: susara >= DRYER_PLACES -> cond_wait(cond_susara, mutex)
            :: else -> break
            od;
            /* the dryer place and the worker change hands in one step */
            assert(busy == 1 && BIT(holding, part));
            busy = 0;
            holding = holding & ~ME;
            susara++;
            in_dryer = in_dryer | ME;
            wants_dryer = wants_dryer & ~ME;
#ifndef NO_WORKER_SIGNAL
            cond_signal(cond, mutex);
#endif
            unlock(mutex)
        }

        /* drying */

        atomic {
            lock(mutex);
            susara--;
            in_dryer = in_dryer & ~ME;
#ifndef NO_DRYER_BROADCAST
            cond_broadcast(cond_susara, mutex);
#endif
            unlock(mutex);
            layers--
        }
    :: layers == 0 -> break
    od
}

proctype worker1(byte part) {
    byte i;
    paint(worker1_busy, cond_worker1)
}

proctype worker2(byte part) {
    byte i;
    paint(worker2_busy, cond_worker2)
}

#ifdef SPURIOUS
active proctype spurious_wakeups() {
    byte i;
end:
    do
    :: atomic { cond_worker1 != 0 -> wake_one(cond_worker1) }
    :: atomic { cond_worker2 != 0 -> wake_one(cond_worker2) }
    :: atomic { cond_susara != 0 -> wake_one(cond_susara) }
    od
}
#endif

/* main: the parts start in index order, each at its own worker. */
init {
    atomic {
        run worker1(0);
        run worker2(1);
        run worker1(2);
        run worker2(3);
        run worker1(4)
    }
}
