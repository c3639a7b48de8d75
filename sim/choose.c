/*
 * Every choice of a run is made here, and only here: which enabled thread
 * runs next, which waiter a signal wakes, whether a wait returns at once.
 * A strategy makes the choices; whichever it is, each choice between two or
 * more options is written down, and the schedule string that results
 * replays the run.
 *
 * The strategies: seeded uniform random; PCT (each thread a random
 * priority, the highest enabled one runs, and at d - 1 random steps the
 * running thread drops below all others); and replay of a schedule string.
 *
 * A schedule string has one letter per choice, 'a' to 'z' for options 0 to
 * 25 and 'A' to 'Z' for 26 to 51; a letter followed by a decimal count
 * stands for that many equal choices.
 */
#include "sim.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { MOST_OPTIONS = 52 };

/* The strategy's interface: it picks among n >= 2 options. */
struct strategy {
    int (*pick_thread)(struct thread **ts, int n);
    int (*pick)(enum choice kind, int n);
};

static const struct strategy *strategy;

/* splitmix64: small, fast, and the same on every machine. */
static uint64_t rng_state;

static uint64_t next_random(void) {
    uint64_t z = (rng_state += 0x9e3779b97f4a7c15u);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
}

static int random_below(int n) {
    return (int)(next_random() % (uint64_t)n);
}

static int random_pick_thread(struct thread **ts, int n) {
    (void)ts;
    return random_below(n);
}

static int random_pick(enum choice kind, int n) {
    (void)kind;
    return random_below(n);
}

static const struct strategy random_strategy = {random_pick_thread,
                                                random_pick};

/* PCT: the enabled thread of the highest priority runs. New threads get a
 * random priority above depth; at the i-th change point the running thread
 * gets priority depth - 1 - i, below every priority given at birth. */
static int64_t steps;
static int64_t *change_points; /* depth - 1 of them, in steps */

static int pct_pick_thread(struct thread **ts, int n) {
    int best = 0;
    for (int i = 1; i < n; i++)
        if (ts[i]->priority > ts[best]->priority)
            best = i;
    return best;
}

static const struct strategy pct_strategy = {pct_pick_thread, random_pick};

/* Replay: every choice is read from the string. */
static const char *replay_at;
static long replay_left; /* choices left in the current letter's run */
static int replay_value;

static int replay_next(int n) {
    if (replay_left == 0) {
        char c = *replay_at;
        if (c >= 'a' && c <= 'z')
            replay_value = c - 'a';
        else if (c >= 'A' && c <= 'Z')
            replay_value = c - 'A' + 26;
        else {
            sim_say("replay: the schedule string %s",
                    c == '\0' ? "ends before the run"
                              : "has a character that is not a choice");
            sim_end_run(EXIT_DIVERGED);
        }
        replay_at++;
        char *end;
        replay_left = strtol(replay_at, &end, 10);
        if (end == replay_at)
            replay_left = 1;
        replay_at = end;
    }
    if (replay_value >= n) {
        sim_say("replay: the schedule string asks for option %d of %d",
                replay_value + 1, n);
        sim_end_run(EXIT_DIVERGED);
    }
    replay_left--;
    return replay_value;
}

static int replay_pick_thread(struct thread **ts, int n) {
    (void)ts;
    return replay_next(n);
}

static int replay_pick(enum choice kind, int n) {
    (void)kind;
    return replay_next(n);
}

static const struct strategy replay_strategy = {replay_pick_thread,
                                                replay_pick};

/* The choices made so far, as runs of equal values. */
struct run {
    int value;
    long count;
};
static struct run *runs;
static size_t run_count, run_room;
static char *schedule_text;

static void write_down(int value) {
    if (run_count > 0 && runs[run_count - 1].value == value) {
        runs[run_count - 1].count++;
        return;
    }
    if (run_count == run_room) {
        run_room = run_room == 0 ? 256 : 2 * run_room;
        runs = realloc(runs, run_room * sizeof *runs);
        if (runs == NULL) {
            sim_say("out of memory for the schedule");
            sim_end_run(EXIT_BAD_SETTING);
        }
    }
    runs[run_count++] = (struct run){value, 1};
}

const char *sim_schedule(void) {
    /* A letter and at most 20 digits per run. */
    free(schedule_text);
    schedule_text = malloc(run_count * 21 + 1);
    if (schedule_text == NULL)
        return "";
    char *p = schedule_text;
    for (size_t i = 0; i < run_count; i++) {
        int v = runs[i].value;
        *p++ = (char)(v < 26 ? 'a' + v : 'A' + v - 26);
        if (runs[i].count > 1)
            p += sprintf(p, "%ld", runs[i].count);
    }
    *p = '\0';
    return schedule_text;
}

void sim_choose_init(void) {
    rng_state = sim_settings.seed;
    if (sim_settings.replay != NULL) {
        strategy = &replay_strategy;
        replay_at = sim_settings.replay;
    } else if (sim_settings.pct_depth > 0) {
        strategy = &pct_strategy;
        int changes = sim_settings.pct_depth - 1;
        change_points = calloc((size_t)changes + 1, sizeof *change_points);
        for (int i = 0; i < changes; i++)
            change_points[i] =
                1 + (int64_t)(next_random() % (uint64_t)sim_settings.pct_steps);
    } else {
        strategy = &random_strategy;
    }
}

void sim_thread_born(struct thread *t) {
    /* Random priorities above all those of the change points. Distinct
     * with overwhelming odds; a tie goes to the thread listed first. */
    t->priority = sim_settings.pct_depth + (int64_t)(next_random() >> 2);
}

static int check_options(int n) {
    if (n > MOST_OPTIONS) {
        sim_say("a choice among %d options; at most %d can be written down", n,
                MOST_OPTIONS);
        sim_end_run(EXIT_UNMODELLED);
    }
    return n;
}

struct thread *sim_choose_thread(struct thread *running, struct thread **ts,
                                 int n) {
    if (strategy == &pct_strategy && running != NULL) {
        steps++;
        for (int i = 0; i < sim_settings.pct_depth - 1; i++)
            if (change_points[i] == steps)
                running->priority = sim_settings.pct_depth - 1 - i;
    }
    if (n == 1)
        return ts[0];
    int v = strategy->pick_thread(ts, check_options(n));
    write_down(v);
    return ts[v];
}

int sim_choose(enum choice kind, int n) {
    if (n == 1)
        return 0;
    int v = strategy->pick(kind, check_options(n));
    write_down(v);
    return v;
}
