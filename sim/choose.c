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

/* A list of count items of size bytes, with room for *room, made to hold
 * one more: it doubles, so that a long run adds to it in constant time. */
static void *room_for_one(void *items, size_t count, size_t *room, size_t size,
                          const char *what) {
    if (count < *room)
        return items;
    size_t more = *room == 0 ? 64 : 2 * *room;
    void *grown = realloc(items, more * size);
    if (grown == NULL)
        sim_out_of_memory(what);
    *room = more;
    return grown;
}

static void note_preemption(long long choice, int running_option) {
    preempted = room_for_one(preempted, preempted_count, &preempted_room,
                             sizeof *preempted, "the preemptions");
    preempted[preempted_count++] = (struct preemption){choice, running_option};
}

static void note_departure(long long choice) {
    departed = room_for_one(departed, departed_count, &departed_room,
                            sizeof *departed, "the departures");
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

/* A list's text, in place of the last one: room for count items of at
 * most most_each characters, empty; NULL if there is no room. */
static char *text_of(char **text, size_t count, size_t most_each) {
    free(*text);
    *text = malloc(count * most_each + 1);
    if (*text != NULL)
        **text = '\0';
    return *text;
}

const char *sim_preemptions(void) {
    enum { MOST_PER_PREEMPTION = 48 }; /* two numbers, a colon, a blank */
    char *p = text_of(&preemptions_text, preempted_count, MOST_PER_PREEMPTION);
    if (p == NULL)
        return "";
    for (size_t i = 0; i < preempted_count; i++)
        p += sprintf(p, i == 0 ? "%lld:%d" : " %lld:%d", preempted[i].choice,
                     preempted[i].running_option);
    return preemptions_text;
}

const char *sim_departures(void) {
    enum { MOST_PER_DEPARTURE = 24 }; /* a number and a blank */
    char *p = text_of(&departures_text, departed_count, MOST_PER_DEPARTURE);
    if (p == NULL)
        return "";
    for (size_t i = 0; i < departed_count; i++)
        p += sprintf(p, i == 0 ? "%lld" : " %lld", departed[i]);
    return departures_text;
}
