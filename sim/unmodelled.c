/*
 * The calls of the pthread family that the runtime does not model, made by
 * UNMODELLED. Run unserialised, they would escape the schedule, so none of
 * them runs: each ends the run with a report that names it. Where the
 * runtime steps aside, each is the C library's own. A primitive that comes
 * to be modelled leaves this list for a file of its own; with cancellation
 * and detached threads modelled, the list is empty, and what is refused is
 * refused where its family is modelled (a robust mutex, an asynchronous
 * cancel).
 */
#define _GNU_SOURCE
#include "sim.h"

#include <dlfcn.h>
#include <time.h>

void *sim_real_call(void **found, const char *name) {
    if (*found == NULL)
        *found = dlsym(RTLD_NEXT, name);
    if (*found == NULL)
        sim_missing_calls();
    return *found;
}

#define UNMODELLED(ret, name, params, args)                                    \
    ret name params {                                                          \
        static void *found;                                                    \
        if (!sim_outside())                                                    \
            sim_unmodelled(#name);                                             \
        ret(*real) params;                                                     \
        *(void **)&real = sim_real_call(&found, #name);                        \
        return real args;                                                      \
    }
