/*
 * What the read-write locks, barriers, spin locks and onces share: their
 * model objects, kept by the address of the program's object, so that one
 * initialised statically is met by its first use; the threads that wait on
 * one of them; the report of a misuse; and the way each call is made,
 * in the model or by the C library.
 */
#define _GNU_SOURCE
#include "sim.h"

#include <stdio.h>
#include <stdlib.h>

/* The program's address that an object stands for: its first member. */
static const void *address_of(const void *item) {
    return *(const void *const *)item;
}

static int find(const struct objects *set, const void *addr) {
    for (int i = 0; i < set->count; i++)
        if (address_of(set->items[i]) == addr)
            return i;
    return -1;
}

void *sim_find_object(const struct objects *set, const void *addr) {
    int i = find(set, addr);
    return i >= 0 ? set->items[i] : NULL;
}

void *sim_add_object(struct objects *set, const void *addr, size_t size,
                     const char *what) {
    if (set->count == set->room) {
        set->room = set->room == 0 ? 16 : 2 * set->room;
        void **grown = realloc(set->items, (size_t)set->room * sizeof *grown);
        if (grown == NULL)
            sim_out_of_memory(what);
        set->items = grown;
    }
    void *item = calloc(1, size);
    if (item == NULL)
        sim_out_of_memory(what);
    *(const void **)item = addr;
    set->items[set->count++] = item;
    return item;
}

void sim_forget_object(struct objects *set, const void *addr) {
    int i = find(set, addr);
    if (i < 0)
        return;
    free(set->items[i]);
    set->items[i] = set->items[--set->count];
}

int sim_waiters(const struct wait *w, const void *object,
                struct thread **into) {
    int n = 0;
    for (int i = 0; i < sim_thread_count; i++) {
        struct thread *t = sim_threads[i];
        if (t->state != BLOCKED || t->wait != w || t->object != object)
            continue;
        if (into != NULL)
            into[n] = t;
        n++;
    }
    return n;
}

void sim_describe_wait(char *buf, size_t n, const char *format,
                       const void *addr, size_t size, const struct thread *t) {
    char name[128], thread[32];
    snprintf(buf, n, format, sim_object_name(addr, size, name, sizeof name),
             sim_thread_name(t, "thread ", thread, sizeof thread));
}

_Noreturn void sim_misuse_of_object(const void *addr, size_t size,
                                    const char *format) {
    char name[128];
    sim_misuse(format, sim_object_name(addr, size, name, sizeof name));
}

enum sim_route sim_route(const char *call) {
    if (sim_outside())
        return SIM_BY_LIBRARY;
    if (sim_modelled() && sim_self()->state == FINISHED) {
        /* The thread has given up its turn: the run is ended with the
         * model held still, whichever thread runs. */
        char what[128];
        snprintf(what, sizeof what, "%s in a thread that has finished", call);
        sim_big_lock();
        sim_unmodelled(what);
    }
    if (sim_modelled())
        return SIM_IN_MODEL;
    return sim_exiting() ? SIM_NOT_AT_ALL : SIM_BY_LIBRARY;
}
