/*
 * pthread_once, modelled. The model keeps each once by the address of its
 * control, met by its first use (PTHREAD_ONCE_INIT): not done, being run
 * by one thread, or done. The first caller runs the init routine as itself,
 * with big let go, so that every synchronisation in the routine is modelled
 * as any other; a caller that comes while it runs waits in the model until
 * it is done; a later caller returns at once. Every call is a
 * synchronisation point, and so is the routine's end, where those that
 * waited may go on. A routine that calls pthread_once on its own control
 * waits for itself, which is a deadlock, as POSIX allows. A thread that
 * ends inside the routine (pthread_exit, or a cancellation, which unwinds
 * through pthread_exit) leaves the once as if it had never been called
 * (sim_once_abandoned): a caller that waited, or the next one, runs the
 * routine. Where the runtime steps aside, the C library's call runs it;
 * a once that the model has run is left done for it too.
 *
 * The unwinder (libgcc_s), which walks a thread's stack for the C
 * library's thread exit and cancellation, for C++ exceptions and for
 * backtrace, calls pthread_once for tables of its own. That is none of the
 * program's synchronisation, and it comes where the model must not take a
 * step: in a thread that has finished, or in the watchdog's signal
 * handler. So its calls go to the C library.
 */
#define _GNU_SOURCE
#include "sim.h"

#include <dlfcn.h>
#include <stdint.h>

enum once_state { NOT_DONE, RUNNING, DONE };

struct once {
    const void *addr; /* the program's pthread_once_t */
    enum once_state state;
    struct thread *runner; /* RUNNING: the thread in the routine */
};

static struct objects onces; /* with big; never forgotten, as a once has
                                no destroy */

static int not_running(const struct thread *t) {
    return ((const struct once *)t->object)->state != RUNNING;
}

static void describe_once(const struct thread *t, char *buf, size_t size) {
    const struct once *o = t->object;
    sim_describe_wait(buf, size, "waits for %s to be run by %s", o->addr,
                      sizeof(pthread_once_t), o->runner);
}

static const struct wait once_wait = {
    .ready = not_running,
    .describe = describe_once,
};

static struct once *used_once(const void *addr) {
    struct once *o = sim_find_object(&onces, addr);
    return o != NULL ? o : sim_add_object(&onces, addr, sizeof *o, "a once");
}

/* Where the unwinder lies in memory, once a call has come from it; with
 * high 0 until then. Read in a signal handler, and so atomically. */
static uintptr_t unwinder_low, unwinder_high;

/* Whether the loaded object that holds caller is the unwinder: it defines
 * the unwinder's entry point itself. Not in a signal handler, which only
 * ever calls once the unwinder's place is known. */
static int is_unwinder(const void *caller) {
    Dl_info info;
    if (dladdr(caller, &info) == 0 || info.dli_fname == NULL)
        return 0;
    void *object = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    if (object == NULL)
        return 0;
    void *entry = dlsym(object, "_Unwind_RaiseException");
    dlclose(object);
    Dl_info where;
    return entry != NULL && dladdr(entry, &where) != 0 &&
           where.dli_fbase == info.dli_fbase;
}

static int from_unwinder(const void *caller) {
    uintptr_t at = (uintptr_t)caller;
    if (__atomic_load_n(&unwinder_high, __ATOMIC_ACQUIRE) != 0)
        return at >= __atomic_load_n(&unwinder_low, __ATOMIC_RELAXED) &&
               at < __atomic_load_n(&unwinder_high, __ATOMIC_RELAXED);
    if (!is_unwinder(caller))
        return 0;
    uintptr_t low, high;
    sim_loaded_range(caller, &low, &high);
    __atomic_store_n(&unwinder_low, low, __ATOMIC_RELAXED);
    __atomic_store_n(&unwinder_high, high, __ATOMIC_RELEASE);
    return 1;
}

static void nothing(void) {}

void sim_once_abandoned(const struct thread *t) {
    for (int i = 0; i < onces.count; i++) {
        struct once *o = onces.items[i];
        if (o->state == RUNNING && o->runner == t) {
            o->state = NOT_DONE;
            o->runner = NULL;
        }
    }
}

int pthread_once(pthread_once_t *control, void (*init)(void)) {
    if (from_unwinder(__builtin_return_address(0)))
        return SIM_LIBRARY_CALL(pthread_once, control, init);
    switch (sim_route("pthread_once")) {
    case SIM_BY_LIBRARY:
        return SIM_LIBRARY_CALL(pthread_once, control, init);
    case SIM_NOT_AT_ALL: {
        /* The process exits, with one thread left: the routine runs
         * unless the model has run it. */
        sim_big_lock();
        struct once *o = used_once(control);
        int run = o->state == NOT_DONE;
        o->state = DONE;
        sim_big_unlock();
        if (run)
            init();
        return 0;
    }
    case SIM_IN_MODEL:
        break;
    }
    sim_big_lock();
    sim_reschedule();
    struct once *o = used_once(control);
    /* A routine abandoned by the thread that ran it leaves the once not
     * done: a waiter looks again, and may be the one to run it. */
    while (o->state == RUNNING)
        sim_wait(&once_wait, o, SIM_NEVER);
    /* What the routine did comes before every return after its end. */
    if (o->state == DONE) {
        sim_hb_acquire(control);
        sim_big_unlock();
        return 0;
    }
    o->state = RUNNING;
    o->runner = sim_self();
    sim_big_unlock();
    init();
    SIM_LIBRARY_CALL(pthread_once, control, nothing);
    sim_big_lock();
    sim_hb_release(control);
    o->state = DONE;
    o->runner = NULL;
    sim_reschedule();
    sim_big_unlock();
    return 0;
}
