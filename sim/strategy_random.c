/*
 * The random strategy: every choice uniform among its options, drawn from
 * a generator seeded with the run's seed and used for nothing else, so
 * that a seed's schedule depends on the choices alone.
 */
#include "strategy.h"

static struct generator generator;

static void random_start(const struct settings *settings) {
    generator.state = settings->seed;
}

static int random_pick(enum choice kind, struct thread *const *ts, int n,
                       int running) {
    (void)kind;
    (void)ts;
    (void)running;
    return generator_below(&generator, n);
}

const struct strategy sim_random_strategy = {
    .start = random_start,
    .pick = random_pick,
};
