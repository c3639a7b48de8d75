/*
 * poll, ppoll, select and pselect, as far as they wait for time alone.
 * With no descriptor to watch (none, or every one negative for poll, or
 * every set empty or absent for select), they are sleeps: on the virtual
 * clock for their timeout, for ever without one, and a signal from a timer
 * ends them early with EINTR. With descriptors and a zero timeout, they
 * look without waiting, and the C library's call looks. With descriptors
 * and a timeout, or none, they would wait on the real clock for data that
 * the runtime cannot foresee: that is refused by name. A signal mask that
 * ppoll or pselect would put in place for the sleep is refused too, as the
 * timers' signals do not heed it. Where the runtime steps aside, every
 * call is the C library's own.
 */
#define _GNU_SOURCE
#include "sim.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <sys/select.h>

static int watches_poll(const struct pollfd *fds, nfds_t n) {
    for (nfds_t i = 0; i < n; i++)
        if (fds[i].fd >= 0)
            return 1;
    return 0;
}

static int watches_select(int n, const fd_set *r, const fd_set *w,
                          const fd_set *e) {
    for (int fd = 0; fd < n && fd < FD_SETSIZE; fd++)
        if ((r != NULL && FD_ISSET(fd, r)) || (w != NULL && FD_ISSET(fd, w)) ||
            (e != NULL && FD_ISSET(fd, e)))
            return 1;
    return 0;
}

/* The call would wait for descriptors: refused, with or without an end. */
static _Noreturn void refuse_waiting(const char *call, int timeout) {
    static char name[64];
    snprintf(name, sizeof name, "%s with descriptors and %s", call,
             timeout ? "a timeout" : "no timeout");
    sim_unmodelled(name);
}

static _Noreturn void refuse_mask(const char *call) {
    static char name[64];
    snprintf(name, sizeof name, "%s with a signal mask", call);
    sim_unmodelled(name);
}

/* The sleep of a call without descriptors: 0 when its time is up, -1 and
 * EINTR when a signal ended it first, with the time left in *left. */
static int sleep_without_descriptors(int64_t ns, const char *forever,
                                     int64_t *left) {
    int64_t rest = ns > 0 ? sim_sleep(ns, forever) : 0;
    if (left != NULL)
        *left = rest;
    if (rest > 0) {
        errno = EINTR;
        return -1;
    }
    return 0;
}

static void clear_events(struct pollfd *fds, nfds_t n) {
    for (nfds_t i = 0; i < n; i++)
        fds[i].revents = 0;
}

int poll(struct pollfd *fds, nfds_t n, int timeout) {
    if (sim_outside() || (n > 0 && fds == NULL))
        SIM_REAL(int, "poll", (struct pollfd *, nfds_t, int),
                 (fds, n, timeout));
    if (watches_poll(fds, n)) {
        if (timeout != 0)
            refuse_waiting("poll", timeout > 0);
        SIM_REAL(int, "poll", (struct pollfd *, nfds_t, int),
                 (fds, n, timeout));
    }
    clear_events(fds, n);
    return sleep_without_descriptors(
        timeout < 0 ? SIM_NEVER : (int64_t)timeout * 1000000,
        "poll with no descriptors and no timeout", NULL);
}

static int valid_timespec(const struct timespec *ts) {
    return ts->tv_sec >= 0 && ts->tv_nsec >= 0 && ts->tv_nsec < 1000000000;
}

static int64_t timespec_ns(const struct timespec *ts) {
    return (int64_t)ts->tv_sec * 1000000000 + ts->tv_nsec;
}

int ppoll(struct pollfd *fds, nfds_t n, const struct timespec *timeout,
          const sigset_t *mask) {
    if (sim_outside() || (n > 0 && fds == NULL) ||
        (timeout != NULL && !valid_timespec(timeout)))
        SIM_REAL(int, "ppoll",
                 (struct pollfd *, nfds_t, const struct timespec *,
                  const sigset_t *),
                 (fds, n, timeout, mask));
    int64_t ns = timeout == NULL ? SIM_NEVER : timespec_ns(timeout);
    if (watches_poll(fds, n)) {
        if (ns != 0)
            refuse_waiting("ppoll", timeout != NULL);
        SIM_REAL(int, "ppoll",
                 (struct pollfd *, nfds_t, const struct timespec *,
                  const sigset_t *),
                 (fds, n, timeout, mask));
    }
    if (mask != NULL && ns != 0)
        refuse_mask("ppoll");
    clear_events(fds, n);
    return sleep_without_descriptors(
        ns, "ppoll with no descriptors and no timeout", NULL);
}

static int valid_timeval(const struct timeval *tv) {
    return tv->tv_sec >= 0 && tv->tv_usec >= 0 && tv->tv_usec < 1000000;
}

/* select leaves the time that was left in its timeout, as Linux does. */
int select(int n, fd_set *restrict r, fd_set *restrict w, fd_set *restrict e,
           struct timeval *restrict timeout) {
    if (sim_outside() || n < 0 || (timeout != NULL && !valid_timeval(timeout)))
        SIM_REAL(int, "select",
                 (int, fd_set *, fd_set *, fd_set *, struct timeval *),
                 (n, r, w, e, timeout));
    int64_t ns = timeout == NULL ? SIM_NEVER
                                 : (int64_t)timeout->tv_sec * 1000000000 +
                                       (int64_t)timeout->tv_usec * 1000;
    if (watches_select(n, r, w, e)) {
        if (ns != 0)
            refuse_waiting("select", timeout != NULL);
        SIM_REAL(int, "select",
                 (int, fd_set *, fd_set *, fd_set *, struct timeval *),
                 (n, r, w, e, timeout));
    }
    int64_t left;
    int rc = sleep_without_descriptors(
        ns, "select with no descriptors and no timeout", &left);
    if (timeout != NULL) {
        timeout->tv_sec = (time_t)(left / 1000000000);
        timeout->tv_usec = (suseconds_t)(left % 1000000000 / 1000);
    }
    return rc;
}

int pselect(int n, fd_set *restrict r, fd_set *restrict w, fd_set *restrict e,
            const struct timespec *restrict timeout,
            const sigset_t *restrict mask) {
    if (sim_outside() || n < 0 || (timeout != NULL && !valid_timespec(timeout)))
        SIM_REAL(int, "pselect",
                 (int, fd_set *, fd_set *, fd_set *, const struct timespec *,
                  const sigset_t *),
                 (n, r, w, e, timeout, mask));
    int64_t ns = timeout == NULL ? SIM_NEVER : timespec_ns(timeout);
    if (watches_select(n, r, w, e)) {
        if (ns != 0)
            refuse_waiting("pselect", timeout != NULL);
        SIM_REAL(int, "pselect",
                 (int, fd_set *, fd_set *, fd_set *, const struct timespec *,
                  const sigset_t *),
                 (n, r, w, e, timeout, mask));
    }
    if (mask != NULL && ns != 0)
        refuse_mask("pselect");
    return sleep_without_descriptors(
        ns, "pselect with no descriptors and no timeout", NULL);
}
