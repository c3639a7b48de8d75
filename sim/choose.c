/*
 * Every choice of a run is made here, and only here: which enabled thread
 * runs next (and so which contender gets a freed mutex), which waiter a
 * signal wakes, whether a wait returns at once. The run's strategy
 * (strategy.h: random, PCT or replay) makes each choice between two or more
 * options; whichever it is, the choice is written down here, and the
 * schedule string that results replays the run.
 */
#include "strategy.h"

#include <stdlib.h>

static const struct strategy *strategy;
static struct schedule_writer written;
static char *schedule_text;

void sim_choose_init(void) {
    if (sim_settings.replay != NULL)
        strategy = &sim_replay_strategy;
    else if (sim_settings.pct_depth > 0)
        strategy = &sim_pct_strategy;
    else
        strategy = &sim_random_strategy;
    strategy->start(&sim_settings);
}

void sim_thread_born(struct thread *t) {
    if (strategy->thread_born != NULL)
        strategy->thread_born(t);
}

static void write_down(int option) {
    if (!schedule_add(&written, option))
        sim_out_of_memory("the schedule");
}

struct thread *sim_choose_thread(struct thread *running, struct thread **ts,
                                 int n) {
    if (strategy->step != NULL)
        strategy->step(running);
    if (n == 1)
        return ts[0];
    int v = strategy->pick(CHOOSE_THREAD, ts, n);
    write_down(v);
    return ts[v];
}

int sim_choose(enum choice kind, int n) {
    if (n == 1)
        return 0;
    int v = strategy->pick(kind, NULL, n);
    write_down(v);
    return v;
}

const char *sim_schedule(void) {
    free(schedule_text);
    schedule_text = schedule_write(&written);
    return schedule_text != NULL ? schedule_text : "";
}
