/*
 * endless.pml: the synchronisation of paintshop_endless.
 *
 * Modelled: the part threads of farbaj, each cycling for ever; the one lock
 * `mutex`; the count of busy workers `brojZauzetihRadnika` (two workers)
 * with its condition `condCekajRadnika`; the count of parts in the dryer
 * `brojDelovaUSusari` (three places) with `condCekajMestoUSusari`. The steps
 * of a layer are the code's, in its order: lock, wait while both workers
 * are busy, count in, unlock; after painting, lock, count out, broadcast the
 * workers' condition, unlock; lock again, wait while the dryer is full,
 * count in, unlock; after drying, lock, count out, broadcast the dryer's
 * condition, unlock. Mutex and condition variables are those of
 * pthread.pml.
 *
 * Abstracted: the sleeps (arrival, painting, drying) are delays of any
 * length, which the interleaving already gives, so every timing is among
 * the runs checked. A cycle of the program is its arrival sleep and then
 * one pass through the two stations per layer, and a new cycle follows the
 * last layer at once; so the draws only set sleep lengths and how many
 * passes lie between two arrival sleeps, and a part thread is, to the
 * stations, an endless series of passes. The model runs that series. The
 * output lines are left out.
 *
 * Reduced: seven part threads instead of ten. Each part more multiplies the
 * states by about seven: eight parts already take half a minute, and ten
 * would need over a hundred million states. Seven fill both workers and
 * the dryer at the same time with a part waiting at each
 * (model.endless.reach.both_queues shows that state reached); every part
 * runs the same steps, so more parts add more waiters of the same kind.
 *
 * Ghost state, which the program does not have: the parts that hold a
 * worker (`painting`) and a dryer place (`drying`).
 *
 * Proven, for every interleaving, whenever `mutex` has just been let go
 * (that is, in every state between two critical sections):
 *  - at most two parts paint and at most three dry, and the two counts say
 *    how many; no part holds a worker and a dryer place at once;
 *  - no wake-up is lost: nobody sleeps on the workers' condition while a
 *    worker is free, nor on the dryer's while a place is free;
 * with spurious wake-ups allowed (test model.endless.safety). Without them:
 *  - no invalid end state: the shop never stops (model.endless.deadlock);
 *  - no non-progress cycle: in every infinite run parts go on leaving the
 *    dryer, with no fairness assumption at all (model.endless.progress);
 *  - no part sleeps on a condition for good: part 0 is always woken again
 *    (model.endless.no_sleep_for_good, checked without any fairness
 *    assumption; every part runs the same code, so part 0 stands for all).
 * Not a property of this shop: that every part is served. Waiters are not
 * queued, and even under weak fairness (a process that can move for ever
 * does move) SPIN finds a run in which part 0 is woken again and again but
 * finds the station taken each time, while the others go round
 * (model.endless.starvation_possible expects that run).
 *
 * Seeded faults: NO_WORKER_BROADCAST drops the broadcast of the workers'
 * condition, NO_DRYER_BROADCAST that of the dryer's. The shop as a whole
 * does not stop then (the parts that hold the stations keep going round),
 * so there is no invalid end state; SPIN must instead find a run, weakly
 * fair, in which a part sleeps for good: an acceptance cycle of
 * no_sleep_for_good (model.endless.fault.*).
 */

#ifndef PARTS
#define PARTS 7
#endif
#define WORKER_PLACES 2
#define DRYER_PLACES 3

byte mutex;
short condCekajRadnika, condCekajMestoUSusari;
byte brojZauzetihRadnika, brojDelovaUSusari;

short painting, drying;
bit lost_wakeup, seen;

#include "pthread.pml"

/* A situation the checks must reach, or they would prove little: both
   stations full at once, with a part asleep on each. A coverage test builds
   the model with COVER set to it and expects SPIN to find the state. */
#define BOTH_QUEUES                                                         \
    (brojZauzetihRadnika == WORKER_PLACES && condCekajRadnika != 0 &&      \
     brojDelovaUSusari == DRYER_PLACES && condCekajMestoUSusari != 0)

inline check_shop() {
    assert(brojZauzetihRadnika == POP(painting) &&
           brojZauzetihRadnika <= WORKER_PLACES);
    assert(brojDelovaUSusari == POP(drying) &&
           brojDelovaUSusari <= DRYER_PLACES);
    assert((painting & drying) == 0);
    lost_wakeup =
        (brojZauzetihRadnika < WORKER_PLACES && condCekajRadnika != 0) ||
        (brojDelovaUSusari < DRYER_PLACES && condCekajMestoUSusari != 0);
    assert(!lost_wakeup);
#ifdef COVER
    seen = COVER;
    assert(!seen)
#endif
}

proctype farbaj(byte part) {
    byte i;
    do
    :: atomic {
            lock(mutex);
            do
            :: brojZauzetihRadnika == WORKER_PLACES ->
                cond_wait(condCekajRadnika, mutex)
            :: else -> break
            od;
            brojZauzetihRadnika++;
            painting = painting | ME;
            unlock(mutex)
        }

        /* painting */

        atomic {
            lock(mutex);
            brojZauzetihRadnika--;
            painting = painting & ~ME;
#ifndef NO_WORKER_BROADCAST
            cond_broadcast(condCekajRadnika, mutex);
#endif
            unlock(mutex)
        }

        atomic {
            lock(mutex);
            do
            :: brojDelovaUSusari == DRYER_PLACES ->
                cond_wait(condCekajMestoUSusari, mutex)
            :: else -> break
            od;
            brojDelovaUSusari++;
            drying = drying | ME;
            unlock(mutex)
        }

        /* drying */

progress:
        atomic {
            lock(mutex);
            brojDelovaUSusari--;
            drying = drying & ~ME;
#ifndef NO_DRYER_BROADCAST
            cond_broadcast(condCekajMestoUSusari, mutex);
#endif
            unlock(mutex)
        }
    od
}

#ifdef SPURIOUS
active proctype spurious_wakeups() {
    byte i;
end:
    do
    :: atomic { condCekajRadnika != 0 -> wake_one(condCekajRadnika) }
    :: atomic { condCekajMestoUSusari != 0 -> wake_one(condCekajMestoUSusari) }
    od
}
#endif

init {
    byte i;
    atomic {
        do
        :: i == PARTS -> break
        :: i < PARTS -> run farbaj(i); i++
        od;
        i = 0
    }
}

/* Part 0 asleep on a condition variable; part 0 at a worker. */
#define asleep0 BIT(condCekajRadnika | condCekajMestoUSusari, 0)
#define painting0 BIT(painting, 0)

#if defined(NO_SLEEP_FOR_GOOD)
ltl no_sleep_for_good { [] <> !asleep0 }
#elif defined(SERVED)
ltl served { [] <> painting0 }
#endif
