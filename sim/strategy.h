/*
 * The interface of a strategy: what choose.c asks of whichever one the run
 * uses. A strategy only picks; choose.c decides when there is a choice at
 * all (two options or more), writes every pick down, and turns it into the
 * schedule string. Each strategy keeps its own state, its generator
 * included, in its own file, so that one strategy's draws never move
 * another's.
 */
#ifndef PAINTSHOP_SIM_STRATEGY_H
#define PAINTSHOP_SIM_STRATEGY_H

#include "sim.h"

#pragma GCC visibility push(hidden)

struct strategy {
    /* Takes the run's settings, before the first thread is born. */
    void (*start)(const struct settings *settings);
    /* A thread is born; optional. */
    void (*thread_born)(const struct thread *t);
    /* A step of the schedule: running hands over to whichever thread comes
     * next, whether or not there is a choice; optional. */
    void (*step)(const struct thread *running);
    /* Picks one of n >= 2 options of the kind: for CHOOSE_THREAD, of the
     * enabled threads ts, listed by id, running being the option of the
     * running thread or -1 if it cannot go on; for the other kinds ts is
     * NULL and running -1. */
    int (*pick)(enum choice kind, struct thread *const *ts, int n, int running);
};

extern const struct strategy sim_random_strategy; /* strategy_random.c */
extern const struct strategy sim_pct_strategy;    /* strategy_pct.c */
extern const struct strategy sim_replay_strategy; /* strategy_replay.c */

/* The generator of the strategies that draw: splitmix64, small, fast and
 * the same on every machine. Each such strategy has one of its own. */
struct generator {
    uint64_t state;
};

static inline uint64_t generator_next(struct generator *g) {
    uint64_t z = (g->state += 0x9e3779b97f4a7c15u);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
}

static inline int generator_below(struct generator *g, int n) {
    return (int)(generator_next(g) % (uint64_t)n);
}

#pragma GCC visibility pop

#endif
