/*
 * fair.pml: the synchronisation of paintshop_fair.
 *
 * Modelled: the part threads of f; per station its lock (`workersMutex`,
 * `dryerMutex`), its condition (`workersCond`, `dryerCond`), its count of
 * places taken (`workers`, two places; `dryer`, one) and its waiting times
 * (`waitingTimeWorkers`, `waitingTimeDryer`: six slots as in the program,
 * NOT_WAITING in those of parts that do not wait), with the admission test
 * `canUnlock`. The steps of a layer are the code's, in its order, at both
 * stations alike: lock, stamp the part's slot, wait while every place is
 * taken or `canUnlock` says no, take a place, clear the slot, broadcast if a
 * place is still free (the admission broadcast), unlock; after painting or
 * drying, lock, give the place back, broadcast, unlock. No part holds both
 * locks. Mutexes and condition variables are those of pthread.pml. With its
 * one place the dryer is full after every admission, so its admission
 * broadcast never fires; the model keeps it, as the code does.
 *
 * Abstracted: the sleeps (arrival, painting, drying) are delays of any
 * length, which the interleaving already gives, so every timing is among
 * the runs checked; with them go the draws of the delay and the painting
 * time. The stamps, whole seconds of a clock that never goes back, come from
 * a logical clock `now` that may or may not tick before each stamp is
 * taken, under the station's lock as in the code; so stamps of the same
 * second and of different seconds are both covered, in every order the real
 * clock allows. Only the order of the stamps and the clock is kept: after
 * each change the values are renumbered from 0 without gaps (normalise), so
 * that runs that differ only in the seconds meet in one state. Output is
 * left out.
 *
 * Reduced: four parts with 1 or 2 layers each (tests model.fair.*), and
 * five parts with one layer (model.fair.five_parts.*), instead of six parts
 * with 1 to 5 layers: five parts with two layers already take a minute, and
 * every part or layer more multiplies that many times over. Four parts fill both worker places with two more asleep, which
 * is what the stall of the admission broadcast takes (two waiters stamped
 * in different seconds, and both places coming free before either tests
 * again), and fill the dryer with three asleep; five fill both stations at
 * once with a part asleep on each. A second layer sends a part back, with a
 * fresh stamp, behind parts that have waited longer. More parts and layers
 * repeat the same steps at the same two stations; the model.fair.*reach.*
 * tests show that each station does fill up and have waiters.
 *
 * Ghost state, which the program does not have: the parts at a worker place
 * (`painting`) and in the dryer (`drying`).
 *
 * Proven, for every interleaving, whenever a lock has just been let go
 * (that is, in every state between two critical sections):
 *  - at most two parts paint and at most one dries, and `workers` and
 *    `dryer` count them; a waiting part holds no place, and a part waits
 *    for at most one station;
 *  - a free place goes only to a part that no waiting part precedes by its
 *    stamp (checked at every admission);
 *  - no part sleeps on a station's condition while that station has a free
 *    place and no part stamped earlier waits for it: the stall that the
 *    admission broadcast mends;
 * with spurious wake-ups allowed (model.fair.safety). Without them: no
 * invalid end state, so no part is stuck for good (model.fair.deadlock),
 * and no cycle, so every run ends with all parts out of the shop
 * (model.fair.termination). No run is infinite, so no fairness assumption
 * is needed.
 *
 * Seeded faults: NO_ADMISSION_BROADCAST drops the admission broadcast, and
 * SPIN must find the stall, a part asleep beside a free worker place while
 * no earlier-stamped part waits (model.fair.fault.no_admission_broadcast).
 * NO_RELEASE_BROADCAST drops the broadcast made when a worker place is
 * given back, which must leave a part waiting for good, an invalid end
 * state (model.fair.fault.no_release_broadcast).
 */

#ifndef PARTS
#define PARTS 4
#endif
#ifndef LAYERS
#define LAYERS 2
#endif
#define SLOTS 6 /* the program's six parts */
#define WORKER_PLACES 2
#define DRYER_PLACES 1
#define NOT_WAITING -1

byte workersMutex, dryerMutex;
short workersCond, dryerCond;
byte workers, dryer;
short waitingTimeWorkers[SLOTS] = NOT_WAITING;
short waitingTimeDryer[SLOTS] = NOT_WAITING;
byte now;

short painting, drying;
bit stalled, seen;

#include "pthread.pml"

/* Whether part p may take a free place: no waiting part has an earlier
   stamp in t. */
#define EARLIER(t, j, p) (t[j] != NOT_WAITING && t[j] < t[p])
#define canUnlock(p, t)                                                    \
    (!(EARLIER(t, 0, p) || EARLIER(t, 1, p) || EARLIER(t, 2, p) ||        \
       EARLIER(t, 3, p) || EARLIER(t, 4, p) || EARLIER(t, 5, p)))

/* Part j sleeps on c although a place is free and no part waits that was
   stamped before it. */
#define STALLED(j, t, c, free) (BIT(c, j) && (free) && canUnlock(j, t))

/* Situations the checks must reach, or they would prove little: both
   worker places taken with two parts asleep; the dryer taken with three
   asleep; both stations full at once with a part asleep on each (five
   parts); part i asleep beside a free worker place, held back by an earlier
   stamp; parts i-1 and i asleep on the full workers, stamped in the same
   second, or in different ones. A coverage test builds the model with
   COVER set to one of them and expects SPIN to find the state. */
#define WORKERS_QUEUE (workers == WORKER_PLACES && POP(workersCond) == 2)
#define DRYER_QUEUE (dryer == DRYER_PLACES && POP(dryerCond) == 3)
#define BOTH_QUEUES                                                         \
    (workers == WORKER_PLACES && workersCond != 0 &&                       \
     dryer == DRYER_PLACES && dryerCond != 0)
#define HELD_BACK (BIT(workersCond, i) && workers < WORKER_PLACES)
#define ASLEEP_PAIR                                                         \
    (i > 0 && workers == WORKER_PLACES && BIT(workersCond, i) &&           \
     BIT(workersCond, i - 1))
#define SAME_SECOND                                                         \
    (ASLEEP_PAIR && waitingTimeWorkers[i] == waitingTimeWorkers[i - 1])
#define DIFFERENT_SECONDS                                                   \
    (ASLEEP_PAIR && waitingTimeWorkers[i] != waitingTimeWorkers[i - 1])

inline check_shop() {
    assert(workers == POP(painting) && workers <= WORKER_PLACES);
    assert(dryer == POP(drying) && dryer <= DRYER_PLACES);
    i = 0;
    do
    :: i == SLOTS -> break
    :: i < SLOTS ->
        assert(waitingTimeWorkers[i] == NOT_WAITING ||
               waitingTimeDryer[i] == NOT_WAITING);
        assert(waitingTimeWorkers[i] == NOT_WAITING ||
               !BIT(painting | drying, i));
        assert(waitingTimeDryer[i] == NOT_WAITING ||
               !BIT(painting | drying, i));
        assert(!BIT(workersCond, i) || waitingTimeWorkers[i] != NOT_WAITING);
        assert(!BIT(dryerCond, i) || waitingTimeDryer[i] != NOT_WAITING);
        stalled =
            (STALLED(i, waitingTimeWorkers, workersCond,
                     workers < WORKER_PLACES) ||
             STALLED(i, waitingTimeDryer, dryerCond, dryer < DRYER_PLACES));
        assert(!stalled);
#ifdef COVER
        seen = COVER;
        assert(!seen);
#endif
        i++
    od;
    i = 0
}

/* Renumbers the stamps and the clock from 0 without gaps, keeping their
   order: v runs up the values below the clock, and a value that no slot
   holds is closed up by moving every larger one down. */
inline normalise() {
    v = 0;
    do
    :: v >= now -> break
    :: v < now ->
        i = 0;
        do
        :: i == SLOTS -> break
        :: i < SLOTS && waitingTimeWorkers[i] != v &&
           waitingTimeDryer[i] != v -> i++
        :: i < SLOTS && (waitingTimeWorkers[i] == v ||
                         waitingTimeDryer[i] == v) -> break
        od;
        if
        :: i < SLOTS -> v++ /* v is held */
        :: i == SLOTS ->
            i = 0;
            do
            :: i == SLOTS -> break
            :: i < SLOTS ->
                if
                :: waitingTimeWorkers[i] > v -> waitingTimeWorkers[i]--
                :: else
                fi;
                if
                :: waitingTimeDryer[i] > v -> waitingTimeDryer[i]--
                :: else
                fi;
                i++
            od;
            now--
        fi
    od;
    i = 0;
    v = 0
}

/* The second at which a wait begins: the clock may have ticked since the
   last stamp, or not. */
inline stamp(slot) {
    if
    :: skip
    :: now++
    fi;
    slot = now;
    normalise()
}

proctype f(byte part) {
    byte i, v, layers;
    select(layers : 1 .. LAYERS);
    do
    :: atomic {
            layers > 0 ->
            lock(workersMutex);
            stamp(waitingTimeWorkers[part]);
            do
            :: workers == WORKER_PLACES ||
               !canUnlock(part, waitingTimeWorkers) ->
                cond_wait(workersCond, workersMutex)
            :: else -> break
            od;
            assert(workers < WORKER_PLACES &&
                   canUnlock(part, waitingTimeWorkers));
            workers++;
            painting = painting | ME;
            waitingTimeWorkers[part] = NOT_WAITING;
            normalise();
#ifndef NO_ADMISSION_BROADCAST
            if
            :: workers < WORKER_PLACES ->
                cond_broadcast(workersCond, workersMutex)
            :: else
            fi;
#endif
            unlock(workersMutex)
        }

        /* painting */

        atomic {
            lock(workersMutex);
            workers--;
            painting = painting & ~ME;
#ifndef NO_RELEASE_BROADCAST
            cond_broadcast(workersCond, workersMutex);
#endif
            unlock(workersMutex)
        }

        atomic {
            lock(dryerMutex);
            stamp(waitingTimeDryer[part]);
            do
            :: dryer == DRYER_PLACES || !canUnlock(part, waitingTimeDryer) ->
                cond_wait(dryerCond, dryerMutex)
            :: else -> break
            od;
            assert(dryer < DRYER_PLACES && canUnlock(part, waitingTimeDryer));
            dryer++;
            drying = drying | ME;
            waitingTimeDryer[part] = NOT_WAITING;
            normalise();
#ifndef NO_ADMISSION_BROADCAST
            /* with one place the dryer is full now, so this never wakes */
            if
            :: dryer < DRYER_PLACES -> cond_broadcast(dryerCond, dryerMutex)
            :: else
            fi;
#endif
            unlock(dryerMutex)
        }

        /* drying */

        atomic {
            lock(dryerMutex);
            dryer--;
            drying = drying & ~ME;
            cond_broadcast(dryerCond, dryerMutex);
            unlock(dryerMutex);
            layers--
        }
    :: layers == 0 -> break
    od
}

#ifdef SPURIOUS
active proctype spurious_wakeups() {
    byte i;
end:
    do
    :: atomic { workersCond != 0 -> wake_one(workersCond) }
    :: atomic { dryerCond != 0 -> wake_one(dryerCond) }
    od
}
#endif

init {
    byte i;
    atomic {
        do
        :: i == PARTS -> break
        :: i < PARTS -> run f(i); i++
        od;
        i = 0
    }
}
