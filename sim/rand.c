/*
 * The program's random generator: scripted values for the threads that
 * the script covers (rand_script.h), the C library's own for the rest.
 * With one thread at a time, the order of the draws follows from the
 * schedule. Each srand is recorded, so that a reader can tell whether and
 * how often the program seeded.
 */
#include "rand_script.h"
#include "sim.h"

#include <stdio.h>
#include <stdlib.h>

/* Written once, before the program's threads exist; read-only then. */
static struct rand_script script;

const char *sim_read_rand_script(const char *text) {
    return rand_script_read(text, &script);
}

void sim_rand_born(struct thread *t) {
    if (script.groups > 0)
        t->rand_group = t->id - 1;
}

int rand(void) {
    sim_init();
    struct thread *self = sim_self();
    if (self != NULL && self->rand_group >= 0)
        return rand_script_value(&script, self->rand_group, self->draws++);
    return sim_real.rand();
}

void srand(unsigned seed) {
    sim_init();
    char text[16];
    int n = snprintf(text, sizeof text, "%u", seed);
    sim_record(sim_self(), "srand", text, (size_t)n);
    sim_real.srand(seed);
}
