/*
 * PCT, probabilistic concurrency testing of depth d: each thread gets a
 * random priority at birth, the enabled thread of the highest priority
 * runs, and at d - 1 random steps, the change points, the running thread
 * drops below all others. New threads get priorities above d; at the i-th
 * change point the running thread gets d - 1 - i, below every priority
 * given at birth. The other choices (which waiter a signal wakes, whether a
 * wait returns at once) are uniform. All of it comes from a generator of
 * its own, seeded with the run's seed.
 *
 * With an estimate of K steps for the length of the run, each change point
 * is drawn uniformly from the steps 1 to K before the run starts, and then
 * the priorities and the other choices in the order they are made.
 *
 * Without one, the change points are placed as the run goes, since a short
 * run would rarely reach a change point drawn from a fixed estimate that
 * is too long. The steps are taken in windows of 2, 2, 4, 8, 16 and so on,
 * each window as long as all the steps before it; as each window begins,
 * every change point not yet placed falls into it with probability one
 * half, at a step drawn uniformly within it. A run of L steps then holds
 * each change point with a probability of about 1 - 1/L, the earlier steps
 * more likely than the later ones, and a longer run spreads them further.
 * The draws of a window are made when its first step comes, among the
 * draws of the priorities and of the other choices.
 */
#include "strategy.h"

#include <stdlib.h>

static struct generator generator;
static int depth;
static int64_t steps;          /* steps of the schedule so far */
static int64_t *change_points; /* depth - 1 of them, in steps; 0: not yet
                                  placed */
static int64_t *priorities;    /* by thread id */
static int thread_room;
static int adapting;       /* no estimate of the steps was given */
static int64_t window_end; /* the last step of the current window */

static void pct_start(const struct settings *settings) {
    generator.state = settings->seed;
    depth = settings->pct_depth;
    int changes = depth - 1;
    change_points = calloc((size_t)changes + 1, sizeof *change_points);
    if (change_points == NULL)
        sim_out_of_memory("the change points");
    adapting = settings->pct_steps == 0;
    if (!adapting)
        for (int i = 0; i < changes; i++)
            change_points[i] = 1 + (int64_t)(generator_next(&generator) %
                                             (uint64_t)settings->pct_steps);
}

/* The next window begins: each change point not yet placed falls into it
 * with probability one half. */
static void open_window(void) {
    if (window_end > INT64_MAX / 2)
        return; /* no run comes this far */
    int64_t first = window_end + 1;
    int64_t length = window_end < 2 ? 2 : window_end;
    window_end += length;
    for (int i = 0; i < depth - 1; i++)
        if (change_points[i] == 0 && generator_next(&generator) >> 63 != 0)
            change_points[i] = first + (int64_t)(generator_next(&generator) %
                                                 (uint64_t)length);
}

static void pct_thread_born(const struct thread *t) {
    if (t->id >= thread_room) {
        int room = thread_room == 0 ? 16 : 2 * thread_room;
        int64_t *grown = realloc(priorities, (size_t)room * sizeof *grown);
        if (grown == NULL)
            sim_out_of_memory("a thread's priority");
        priorities = grown;
        thread_room = room;
    }
    /* Random priorities above all those of the change points. Distinct
     * with overwhelming odds; a tie goes to the thread listed first. */
    priorities[t->id] = depth + (int64_t)(generator_next(&generator) >> 2);
}

static void pct_step(const struct thread *running) {
    if (running == NULL)
        return;
    steps++;
    if (adapting && steps > window_end)
        open_window();
    for (int i = 0; i < depth - 1; i++)
        if (change_points[i] == steps)
            priorities[running->id] = depth - 1 - i;
}

/* The thread of the highest priority; any other choice at random. */
static int pct_pick(enum choice kind, struct thread *const *ts, int n,
                    int running) {
    (void)running;
    if (kind != CHOOSE_THREAD)
        return generator_below(&generator, n);
    int best = 0;
    for (int i = 1; i < n; i++)
        if (priorities[ts[i]->id] > priorities[ts[best]->id])
            best = i;
    return best;
}

const struct strategy sim_pct_strategy = {
    .start = pct_start,
    .thread_born = pct_thread_born,
    .step = pct_step,
    .pick = pct_pick,
};
