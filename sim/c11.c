/*
 * The C11 threads of <threads.h>, modelled through the runtime's own
 * pthread calls. The C library builds them on its pthread functions, but
 * calls those inside itself, never through the symbols that the runtime
 * takes over; so every one of them is taken over here and made the
 * runtime's call, with C11's results. mtx_t and cnd_t are the C library's
 * pthread_mutex_t and pthread_cond_t by their layout, thrd_t is pthread_t
 * and once_flag pthread_once_t. thrd_current and thrd_equal stay the C
 * library's, and thrd_yield is the execution's (execution.c). Where the
 * runtime steps aside, the pthread calls are the C library's own, and so
 * are these.
 */
#define _GNU_SOURCE
#include "sim.h"

#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <threads.h>

_Static_assert(sizeof(mtx_t) == sizeof(pthread_mutex_t),
               "mtx_t is a pthread_mutex_t");
_Static_assert(sizeof(cnd_t) == sizeof(pthread_cond_t),
               "cnd_t is a pthread_cond_t");
_Static_assert(sizeof(once_flag) == sizeof(pthread_once_t),
               "once_flag is a pthread_once_t");

/* A pthread call's status as C11 has it, as the C library maps it. */
static int result(int rc) {
    switch (rc) {
    case 0:
        return thrd_success;
    case ENOMEM:
        return thrd_nomem;
    case ETIMEDOUT:
        return thrd_timedout;
    case EBUSY:
        return thrd_busy;
    default:
        return thrd_error;
    }
}

/* A C11 thread's start returns an int, which its joiner takes back from
 * the pthread result. */
struct start {
    thrd_start_t func;
    void *arg;
};

static void *start(void *arg) {
    struct start s = *(struct start *)arg;
    free(arg);
    return (void *)(intptr_t)s.func(s.arg);
}

int thrd_create(thrd_t *thr, thrd_start_t func, void *arg) {
    struct start *s = malloc(sizeof *s);
    if (s == NULL)
        return thrd_nomem;
    *s = (struct start){func, arg};
    pthread_t thread;
    int rc = pthread_create(&thread, NULL, start, s);
    if (rc != 0) {
        free(s);
        return result(rc);
    }
    *thr = thread;
    return thrd_success;
}

int thrd_join(thrd_t thr, int *res) {
    void *value;
    int rc = pthread_join(thr, &value);
    if (rc == 0 && res != NULL)
        *res = (int)(intptr_t)value;
    return rc == 0 ? thrd_success : thrd_error;
}

void thrd_exit(int res) {
    pthread_exit((void *)(intptr_t)res);
}

int thrd_detach(thrd_t thr) {
    return pthread_detach(thr) == 0 ? thrd_success : thrd_error;
}

/* A relative sleep on the calendar clock, the virtual one: 0 when it is
 * over, -1 if a signal ended it early, below -1 for an error. */
int thrd_sleep(const struct timespec *duration, struct timespec *remaining) {
    if (duration->tv_sec < 0)
        return -2;
    switch (clock_nanosleep(CLOCK_REALTIME, 0, duration, remaining)) {
    case 0:
        return 0;
    case EINTR:
        return -1;
    default:
        return -2;
    }
}

/* The mutex types combine mtx_plain or mtx_timed with mtx_recursive; a
 * timed mutex is a normal one, as every modelled mutex can be timed. */
int mtx_init(mtx_t *mutex, int type) {
    pthread_mutexattr_t attr;
    switch (type) {
    case mtx_plain:
    case mtx_timed:
    case mtx_plain | mtx_recursive:
    case mtx_timed | mtx_recursive:
        break;
    default:
        return thrd_error;
    }
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, type & mtx_recursive
                                         ? PTHREAD_MUTEX_RECURSIVE
                                         : PTHREAD_MUTEX_NORMAL);
    int rc = pthread_mutex_init((pthread_mutex_t *)mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    return result(rc);
}

int mtx_lock(mtx_t *mutex) {
    return result(pthread_mutex_lock((pthread_mutex_t *)mutex));
}

int mtx_trylock(mtx_t *mutex) {
    return result(pthread_mutex_trylock((pthread_mutex_t *)mutex));
}

/* TIME_UTC is the calendar clock. */
int mtx_timedlock(mtx_t *restrict mutex,
                  const struct timespec *restrict time_point) {
    return result(
        pthread_mutex_timedlock((pthread_mutex_t *)mutex, time_point));
}

int mtx_unlock(mtx_t *mutex) {
    return result(pthread_mutex_unlock((pthread_mutex_t *)mutex));
}

void mtx_destroy(mtx_t *mutex) {
    pthread_mutex_destroy((pthread_mutex_t *)mutex);
}

int cnd_init(cnd_t *cond) {
    return result(pthread_cond_init((pthread_cond_t *)cond, NULL));
}

int cnd_signal(cnd_t *cond) {
    return result(pthread_cond_signal((pthread_cond_t *)cond));
}

int cnd_broadcast(cnd_t *cond) {
    return result(pthread_cond_broadcast((pthread_cond_t *)cond));
}

int cnd_wait(cnd_t *cond, mtx_t *mutex) {
    return result(
        pthread_cond_wait((pthread_cond_t *)cond, (pthread_mutex_t *)mutex));
}

int cnd_timedwait(cnd_t *restrict cond, mtx_t *restrict mutex,
                  const struct timespec *restrict time_point) {
    return result(pthread_cond_timedwait((pthread_cond_t *)cond,
                                         (pthread_mutex_t *)mutex, time_point));
}

void cnd_destroy(cnd_t *cond) {
    pthread_cond_destroy((pthread_cond_t *)cond);
}

/* Through the runtime's pthread_once, where it models it. */
void call_once(once_flag *flag, void (*func)(void)) {
    pthread_once((pthread_once_t *)&flag->__data, func);
}

/* The C library reads its clock without passing through clock_gettime's
 * symbol. */
int timespec_get(struct timespec *ts, int base) {
    if (base != TIME_UTC)
        return 0;
    return clock_gettime(CLOCK_REALTIME, ts) == 0 ? base : 0;
}
