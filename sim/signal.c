/*
 * The signals that a program sends itself: pthread_kill to one of its
 * threads, raise to the calling thread, and kill to its own process. Sent
 * by the kernel, such a signal would run its handler in whichever thread
 * it reached, beside the thread that has the turn; in the model it is a
 * step, and it is delivered as a timer's signal is (timer.c): at once for
 * the sender itself, when it leaves the runtime, and for another thread
 * when that thread next leaves the runtime with its turn, a sleep of its
 * ending early. A signal to another process, or to a process group, goes
 * to the kernel, and so does everything where the runtime steps aside.
 * sigqueue to the process itself, whose value the model would not carry,
 * is refused.
 */
#define _GNU_SOURCE
#include "sim.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

int sim_real_raise(int signo) {
    static int (*real)(int);
    if (real == NULL)
        *(void **)&real = sim_next_definition("raise", NULL);
    return real(signo);
}

/* Whether a signal that the program sends goes through the model. Once
 * the run's own end has come by a signal (the stop's, or a timer's that
 * ends the process), what the program does with it is no step of the run:
 * a handler that raises the signal again, to die of it, dies of it. */
static int modelled(void) {
    return !sim_stop_sent() && sim_modelled();
}

static int valid_signal(int signo) {
    return signo >= 1 && signo <= SIGRTMAX;
}

/* The step of a signal sent to a thread (to) or to the process (NULL). */
static void send(struct thread *to, int signo) {
    sim_big_lock();
    sim_send_signal(to, signo);
    sim_reschedule();
    sim_big_unlock();
}

int pthread_kill(pthread_t thread, int signo) {
    if (!modelled())
        SIM_REAL(int, "pthread_kill", (pthread_t, int), (thread, signo));
    if (signo != 0 && !valid_signal(signo))
        return EINVAL;
    sim_big_lock();
    struct thread *to = sim_thread_of(thread);
    sim_big_unlock();
    /* A thread that has ended but is not yet joined still has its handle:
     * the C library says 0 and sends nothing. */
    if (to == NULL)
        return ESRCH;
    if (signo != 0 && to->state != FINISHED)
        send(to, signo);
    return 0;
}

int raise(int signo) {
    if (!modelled())
        return sim_real_raise(signo);
    if (!valid_signal(signo)) {
        errno = EINVAL;
        return -1;
    }
    send(sim_self(), signo);
    return 0;
}

int kill(pid_t pid, int signo) {
    if (!modelled() || pid != getpid() || signo == 0)
        SIM_REAL(int, "kill", (pid_t, int), (pid, signo));
    if (!valid_signal(signo)) {
        errno = EINVAL;
        return -1;
    }
    send(NULL, signo);
    return 0;
}

int sigqueue(pid_t pid, int signo, const union sigval value) {
    if (!modelled() || pid != getpid() || signo == 0)
        SIM_REAL(int, "sigqueue", (pid_t, int, const union sigval),
                 (pid, signo, value));
    sim_unmodelled("sigqueue to its own process");
}
