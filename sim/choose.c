/*
 * Every choice of a run is made here, and only here: which enabled thread
 * runs next (and so which contender gets a freed mutex), which waiter a
 * signal wakes, whether a wait returns at once. The run's strategy
 * (strategy.h: random, PCT or replay) makes each choice between two or more
 * options; whichever it is, the choice is written down here, and the
 * schedule string that results replays the run.
 *
 * Which thread an option stands for is the place of the thread among the
 * enabled ones, listed by id, so the string alone does not tell where the
 * running thread could have gone on but another was chosen instead: a
 * preemption. Those are written down here as well, each as the choice's
 * number (from 0) and the option that would have let the running thread go
 * on, for the record, whose readers count them and undo them when they
 * make a failing run small. So are the other choices that leave the
 * default order (the running thread going on, and where it cannot or the
 * choice is not of a thread, option 0): those where the running thread
 * could not go on and an option other than 0 was taken, or a waiter other
 * than the first woken, a spurious wake-up made. A preemption or one of
 * those, each choice off the default order is in one list or the other.
 */
#include "strategy.h"

#include <stdio.h>
#include <stdlib.h>

static const struct strategy *strategy;
static struct schedule_writer written;
static char *schedule_text;
struct preemption {
    long long choice;   /* from 0 */
    int running_option; /* the option that would have let it go on */
};
static struct preemption *preempted;
static size_t preempted_count, preempted_room;
static long long choices_made;
static char *preemptions_text;
/* The choices off the default order that are no preemption, from 0. */
static long long *departed;
static size_t departed_count, departed_room;
static char *departures_text;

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
    choices_made++;
}

/* The place of the running thread among the options, or -1 if it cannot go
 * on. */
static int place_of(const struct thread *running, struct thread **ts, int n) {
    for (int i = 0; i < n; i++)
        if (ts[i] == running)
            return i;
    return -1;
}

static void note_preemption(long long choice, int running_option) {
    if (preempted_count == preempted_room) {
        size_t room = preempted_room == 0 ? 64 : 2 * preempted_room;
        struct preemption *grown = realloc(preempted, room * sizeof *grown);
        if (grown == NULL)
            sim_out_of_memory("the preemptions");
        preempted = grown;
        preempted_room = room;
    }
    preempted[preempted_count++] = (struct preemption){choice, running_option};
}

static void note_departure(long long choice) {
    if (departed_count == departed_room) {
        size_t room = departed_room == 0 ? 64 : 2 * departed_room;
        long long *grown = realloc(departed, room * sizeof *grown);
        if (grown == NULL)
            sim_out_of_memory("the departures");
        departed = grown;
        departed_room = room;
    }
    departed[departed_count++] = choice;
}

struct thread *sim_choose_thread(struct thread *running, struct thread **ts,
                                 int n) {
    if (strategy->step != NULL)
        strategy->step(running);
    if (n == 1)
        return ts[0];
    int place = place_of(running, ts, n);
    int v = strategy->pick(CHOOSE_THREAD, ts, n, place);
    if (place >= 0 && place != v)
        note_preemption(choices_made, place);
    else if (place < 0 && v != 0)
        note_departure(choices_made);
    write_down(v);
    return ts[v];
}

int sim_choose(enum choice kind, int n) {
    if (n == 1)
        return 0;
    int v = strategy->pick(kind, NULL, n, -1);
    if (v != 0)
        note_departure(choices_made);
    write_down(v);
    return v;
}

const char *sim_schedule(void) {
    free(schedule_text);
    schedule_text = schedule_write(&written);
    return schedule_text != NULL ? schedule_text : "";
}

const char *sim_preemptions(void) {
    enum { MOST_PER_PREEMPTION = 48 }; /* two numbers, a colon, a blank */
    free(preemptions_text);
    preemptions_text = malloc(preempted_count * MOST_PER_PREEMPTION + 1);
    if (preemptions_text == NULL)
        return "";
    char *p = preemptions_text;
    *p = '\0';
    for (size_t i = 0; i < preempted_count; i++)
        p += sprintf(p, i == 0 ? "%lld:%d" : " %lld:%d", preempted[i].choice,
                     preempted[i].running_option);
    return preemptions_text;
}

const char *sim_departures(void) {
    enum { MOST_PER_DEPARTURE = 24 }; /* a number and a blank */
    free(departures_text);
    departures_text = malloc(departed_count * MOST_PER_DEPARTURE + 1);
    if (departures_text == NULL)
        return "";
    char *p = departures_text;
    *p = '\0';
    for (size_t i = 0; i < departed_count; i++)
        p += sprintf(p, i == 0 ? "%lld" : " %lld", departed[i]);
    return departures_text;
}
