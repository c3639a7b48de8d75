/*
 * The C library's syscall function, which C++'s library and programs that
 * go round the C library call. A system call that reads or waits for time,
 * or that starts, yields or ends a thread, goes to the runtime's own call
 * of the same meaning, and the futex to its model (futex.c), with
 * syscall's convention for the result (-1 and errno for a failure); one
 * that would wait for time or for a signal in a way that the runtime does
 * not model, set a clock or a timer that it does
 * not keep, or make a thread or a process behind its back, is refused by
 * name, as "the NAME system call". Every other call, and every call where
 * the runtime steps aside, is the C library's own, with all six arguments.
 */
#define _GNU_SOURCE
#include "sim.h"

#include <errno.h>
#include <poll.h>
#include <sched.h>
#include <stdarg.h>
#include <stdlib.h>
#include <sys/select.h>
#include <sys/syscall.h>
#include <sys/time.h>

/* The system calls that are refused, by their names. */
#define REFUSED(name)                                                          \
    { SYS_##name, "the " #name " system call" }
static const struct {
    long number;
    const char *name;
} refused[] = {
    /* Waits for time, a signal or descriptors. */
    REFUSED(ppoll),
    REFUSED(pselect6),
#ifdef SYS_epoll_wait
    REFUSED(epoll_wait),
#endif
    REFUSED(epoll_pwait),
#ifdef SYS_epoll_pwait2
    REFUSED(epoll_pwait2),
#endif
    REFUSED(rt_sigsuspend),
    REFUSED(rt_sigtimedwait),
    REFUSED(semtimedop),
    REFUSED(mq_timedsend),
    REFUSED(mq_timedreceive),
    REFUSED(io_getevents),
#ifdef SYS_io_pgetevents
    REFUSED(io_pgetevents),
#endif
    REFUSED(recvmmsg),
#ifdef SYS_futex_waitv
    REFUSED(futex_waitv),
#endif
    /* Timers and clocks that the runtime does not keep. */
    REFUSED(timer_create),
    REFUSED(timer_settime),
    REFUSED(timer_gettime),
    REFUSED(timer_getoverrun),
    REFUSED(timer_delete),
    REFUSED(timerfd_create),
    REFUSED(timerfd_settime),
    REFUSED(timerfd_gettime),
    REFUSED(clock_settime),
    REFUSED(clock_adjtime),
    REFUSED(settimeofday),
    REFUSED(adjtimex),
    /* Threads and processes that the runtime would not know of. */
    REFUSED(clone),
#ifdef SYS_clone3
    REFUSED(clone3),
#endif
#ifdef SYS_fork
    REFUSED(fork),
#endif
#ifdef SYS_vfork
    REFUSED(vfork),
#endif
};

/* The C library's convention for a call that returns an error number. */
static long as_syscall(int error) {
    if (error == 0)
        return 0;
    errno = error;
    return -1;
}

/* The argument words as the calls take them. Converting a word to a
 * pointer is what the kernel does with it too. */
#define PTR(i) ((void *)(uintptr_t)a[i])

/* The calls that the runtime models, by their own definitions; 1 if the
 * number is one of them, with the result in *result. */
static int modelled(long number, const long a[6], long *result) {
    switch (number) {
    case SYS_clock_gettime:
        *result = clock_gettime((clockid_t)a[0], PTR(1));
        return 1;
    case SYS_clock_getres:
        *result = clock_getres((clockid_t)a[0], PTR(1));
        return 1;
    case SYS_gettimeofday:
        *result = gettimeofday(PTR(0), PTR(1));
        return 1;
#ifdef SYS_time
    case SYS_time:
        *result = (long)time(PTR(0));
        return 1;
#endif
    case SYS_nanosleep:
        *result = nanosleep(PTR(0), PTR(1));
        return 1;
    case SYS_clock_nanosleep:
        *result = as_syscall(
            clock_nanosleep((clockid_t)a[0], (int)a[1], PTR(2), PTR(3)));
        return 1;
#ifdef SYS_poll
    case SYS_poll:
        *result = poll(PTR(0), (nfds_t)a[1], (int)a[2]);
        return 1;
#endif
#ifdef SYS_select
    case SYS_select:
        *result = select((int)a[0], PTR(1), PTR(2), PTR(3), PTR(4));
        return 1;
#endif
#ifdef SYS_pause
    case SYS_pause:
        *result = pause();
        return 1;
#endif
#ifdef SYS_alarm
    case SYS_alarm:
        *result = (long)alarm((unsigned)a[0]);
        return 1;
#endif
    case SYS_setitimer:
        *result = setitimer((__itimer_which_t)a[0], PTR(1), PTR(2));
        return 1;
    case SYS_getitimer:
        *result = getitimer((__itimer_which_t)a[0], PTR(1));
        return 1;
    case SYS_sched_yield:
        *result = sched_yield();
        return 1;
    case SYS_futex:
        *result = sim_futex(PTR(0), (int)a[1], (uint32_t)a[2], PTR(3), PTR(4),
                            (uint32_t)a[5]);
        return 1;
    case SYS_exit:
        /* The calling thread ends, as by its return. */
        pthread_exit(NULL);
    case SYS_exit_group:
        _exit((int)a[0]);
    default:
        return 0;
    }
}

/* The C library's syscall takes six argument words whatever the call, as
 * the calling convention gives every one of them a place; so does this. */
long syscall(long number, ...) {
    long a[6];
    va_list args;
    va_start(args, number);
    for (int i = 0; i < 6; i++)
        a[i] = va_arg(args, long);
    va_end(args);
    if (!sim_outside()) {
        long result;
        if (modelled(number, a, &result))
            return result;
        for (size_t i = 0; i < sizeof refused / sizeof refused[0]; i++)
            if (refused[i].number == number)
                sim_unmodelled(refused[i].name);
    }
    SIM_REAL(long, "syscall", (long, ...),
             (number, a[0], a[1], a[2], a[3], a[4], a[5]));
}
