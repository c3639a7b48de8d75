/*
 * Cancellation, modelled as deferred cancellation: pthread_cancel leaves a
 * request with its target, which acts on it at its next cancellation point
 * that the runtime sees, if it has cancellation enabled: a condition wait
 * (once it has its mutex again), a join, a sleep or any other wait of the
 * clock's (sim_sleep: pause, and poll and select without descriptors),
 * pthread_testcancel and the calls built on these. A target blocked at such a
 * point ends its wait there (execution.c treats the request as the wait's
 * deadline). To act, the thread calls the C library's pthread_exit with
 * PTHREAD_CANCELED, whose unwinding runs its cleanup handlers (and a C++
 * program's destructors) as steps of the thread, which then finishes at its
 * outermost frame; a join of it returns PTHREAD_CANCELED. The C library
 * never sees a cancel request, so its own cancellation points never act.
 * Asynchronous cancellation cannot be modelled: a request that would act
 * on a thread whose type is PTHREAD_CANCEL_ASYNCHRONOUS is refused.
 */
#define _GNU_SOURCE
#include "sim.h"

#include <errno.h>
#include <stdio.h>

int sim_cancel_acts(const struct thread *t) {
    return t->cancel_pending && !t->cancel_disabled && !t->unwinding;
}

void sim_cancellation_point(void) {
    struct thread *self = sim_self();
    if (!sim_cancel_acts(self))
        return;
    self->cancel_pending = 0;
    sim_exit_thread(PTHREAD_CANCELED);
}

int sim_cancellable_wait(const struct wait *w, const void *object,
                         int64_t deadline) {
    struct thread *self = sim_self();
    self->cancellable = w;
    int timed_out = sim_wait(w, object, deadline);
    self->cancellable = NULL;
    if (timed_out)
        sim_cancellation_point();
    return timed_out;
}

/* A request that would act on t at once, where it runs, whatever it does:
 * refused, by the call that would make it act. */
static void refuse_asynchronous(const struct thread *t, const char *call) {
    char what[160];
    if (!t->cancel_async || !sim_cancel_acts(t))
        return;
    snprintf(what, sizeof what,
             "%s, for a cancel that would act asynchronously "
             "(PTHREAD_CANCEL_ASYNCHRONOUS)",
             call);
    sim_unmodelled(what);
}

int pthread_cancel(pthread_t thread) {
    if (sim_outside())
        SIM_REAL(int, "pthread_cancel", (pthread_t), (thread));
    if (!sim_modelled()) {
        /* A request to a thread of the model from elsewhere would cancel
         * its real thread where it waits for its turn. */
        if (sim_exiting())
            return 0;
        sim_unmodelled("pthread_cancel from a thread that the runtime did "
                       "not start");
    }
    sim_big_lock();
    struct thread *t = sim_thread_of(thread);
    if (t == NULL) {
        sim_big_unlock();
        return ESRCH;
    }
    /* A request to a thread that has finished has nothing to act on. */
    if (t->state != FINISHED) {
        t->cancel_pending = 1;
        refuse_asynchronous(t, "pthread_cancel");
    }
    sim_reschedule();
    sim_big_unlock();
    return 0;
}

/* Sets one of the running thread's two settings of cancellation; neither
 * is a synchronisation point, for no other thread sees it. */
static void set(int *flag, int value, const char *call) {
    sim_big_lock();
    *flag = value;
    refuse_asynchronous(sim_self(), call);
    sim_big_unlock();
}

int pthread_setcancelstate(int state, int *old) {
    if (!sim_modelled())
        SIM_REAL(int, "pthread_setcancelstate", (int, int *), (state, old));
    if (state != PTHREAD_CANCEL_ENABLE && state != PTHREAD_CANCEL_DISABLE)
        return EINVAL;
    struct thread *self = sim_self();
    if (old != NULL)
        *old = self->cancel_disabled ? PTHREAD_CANCEL_DISABLE
                                     : PTHREAD_CANCEL_ENABLE;
    set(&self->cancel_disabled, state == PTHREAD_CANCEL_DISABLE,
        "pthread_setcancelstate");
    return 0;
}

int pthread_setcanceltype(int type, int *old) {
    if (!sim_modelled())
        SIM_REAL(int, "pthread_setcanceltype", (int, int *), (type, old));
    if (type != PTHREAD_CANCEL_DEFERRED && type != PTHREAD_CANCEL_ASYNCHRONOUS)
        return EINVAL;
    struct thread *self = sim_self();
    if (old != NULL)
        *old = self->cancel_async ? PTHREAD_CANCEL_ASYNCHRONOUS
                                  : PTHREAD_CANCEL_DEFERRED;
    set(&self->cancel_async, type == PTHREAD_CANCEL_ASYNCHRONOUS,
        "pthread_setcanceltype");
    return 0;
}

/* A cancellation point and nothing else; a synchronisation point that
 * yields (execution.c), so that a loop that tests for a request lets the
 * others run and make it, whatever the strategy's priorities, and a loop
 * for a request that never comes is a livelock. */
void pthread_testcancel(void) {
    static void *found;
    if (!sim_modelled()) {
        void (*real)(void);
        *(void **)&real = sim_real_call(&found, "pthread_testcancel");
        real();
        return;
    }
    sim_big_lock();
    sim_yielded(sim_self());
    sim_reschedule();
    sim_cancellation_point();
    sim_big_unlock();
}
