/*
 * The execution: the program's threads, run one at a time. Each thread is a
 * real thread that waits at a gate of its own until the runtime lets it
 * run; at every synchronisation point the running thread changes the
 * model's state and then lets the strategy choose which enabled thread
 * runs next. When no thread can run, the clock moves on to the earliest
 * wake-up (clock.c). A thread that yields gives way to every thread that
 * has not, and once all that can run have yielded, the clock moves on as if
 * none could, so that a spin that yields waits for a sleeper as it would on
 * a real machine.
 *
 * The runtime steps aside in the child of a fork, which runs on its own,
 * and in any process that the simulated one starts: every call there goes
 * to the C library.
 *
 * Here too are the calls that start and end threads and the process, and
 * the runtime's start: it finds the C library's own definitions of what it
 * takes over, and reads its settings. The runtime's own lock and the gates
 * are real pthread objects, reached through those definitions.
 */
#define _GNU_SOURCE
#include "sim.h"

#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

struct real_calls sim_real;
struct thread **sim_threads;
int sim_thread_count;
struct thread **sim_choosable;

/* The runtime's lock: every change of the model is made with it held. */
static pthread_mutex_t big = PTHREAD_MUTEX_INITIALIZER;
static struct thread *current; /* the one thread that may run; with big */
static int live_threads;       /* not yet finished; with big */
static long creates;           /* calls of pthread_create; with big */
static unsigned long steps;    /* hand-overs so far; written with big */
static unsigned long idle;     /* of those, the ones that followed a yield
                                  and nothing else; written with big */
static int initialised;
static volatile int exiting;
static volatile int outside;

/* The thread's own, read at every call: the runtime is only ever preloaded,
 * so its thread-local storage is in the initial block, and reached without
 * a call. */
static __thread struct thread *self __attribute__((tls_model("initial-exec")));

struct thread *sim_self(void) {
    return self;
}

void sim_big_lock(void) {
    sim_real.lock(&big);
}

/* A thread that leaves the runtime with its turn takes the signals that
 * timers sent it on the way, with big released: their handlers may make
 * modelled calls. */
void sim_big_unlock(void) {
    sim_real.unlock(&big);
    if (self != NULL && sim_current() == self && self->signals != 0)
        sim_deliver_signals();
}

int sim_exiting(void) {
    return exiting;
}

int sim_outside(void) {
    return outside;
}

struct thread *sim_current(void) {
    return __atomic_load_n(&current, __ATOMIC_ACQUIRE);
}

unsigned long sim_steps(void) {
    return __atomic_load_n(&steps, __ATOMIC_ACQUIRE);
}

unsigned long sim_busy_steps(void) {
    return __atomic_load_n(&steps, __ATOMIC_ACQUIRE) -
           __atomic_load_n(&idle, __ATOMIC_ACQUIRE);
}

void sim_stand_in(struct thread *t) {
    self = t;
}

int sim_modelled(void) {
    sim_init();
    if (self == NULL || exiting)
        return 0;
    /* A call after the stop is a step that the run has no time for. */
    if (sim_stop_sent())
        sim_ran_on();
    return 1;
}

void *sim_next_definition(const char *name, const char *version) {
    void *f = version != NULL ? dlvsym(RTLD_NEXT, name, version) : NULL;
    if (f == NULL)
        f = dlsym(RTLD_NEXT, name);
    if (f == NULL)
        sim_missing_calls();
    return f;
}

/* The POSIX way to turn dlsym's result into a function pointer. */
#define FIND(field, name, version)                                             \
    (*(void **)&sim_real.field = sim_next_definition(name, version))

static struct thread *new_thread(void) {
    struct thread *t = calloc(1, sizeof *t);
    struct thread **grown =
        realloc(sim_threads, (size_t)(sim_thread_count + 1) * sizeof *grown);
    struct thread **room =
        realloc(sim_choosable, (size_t)(sim_thread_count + 1) * sizeof *room);
    if (t == NULL || grown == NULL || room == NULL)
        sim_out_of_memory("a thread");
    sim_threads = grown;
    sim_choosable = room;
    t->id = sim_thread_count;
    t->state = RUNNABLE;
    t->deadline = SIM_NEVER;
    t->rand_group = -1;
    sim_real.cond_init(&t->gate, NULL);
    sim_thread_born(t);
    sim_threads[sim_thread_count++] = t;
    live_threads++;
    return t;
}

/* Whether a kernel thread id is one of the runtime's threads'. */
static int known_thread(pid_t tid) {
    if (tid == sim_watchdog_thread())
        return 1;
    for (int i = 0; i < sim_thread_count; i++)
        if (__atomic_load_n(&sim_threads[i]->tid, __ATOMIC_ACQUIRE) == tid)
            return 1;
    return 0;
}

/* A thread that the runtime never saw start, one made by clone(2) rather
 * than by pthread_create, or by the C library inside itself, runs beside
 * the thread that has the turn, and none of its steps is the model's: the
 * run would be no check at all. The kernel's list of the process's
 * threads is held against the runtime's own at every thread creation and
 * at the end of the run, which is cheap, and one too many ends the run.
 * A thread that has been created but has not yet begun has no id to be
 * known by; those are counted first, so that one that begins meanwhile is
 * counted, or known, or both, and never taken for one unseen. With big
 * held, or at the end. */
static void check_threads_seen(void) {
    int not_begun = sim_watchdog_thread() == 0;
    for (int i = 0; i < sim_thread_count; i++)
        not_begun +=
            sim_threads[i]->state != FINISHED &&
            __atomic_load_n(&sim_threads[i]->tid, __ATOMIC_ACQUIRE) == 0;
    DIR *tasks = opendir("/proc/self/task");
    /* Without /proc there is no list to hold them against. */
    if (tasks == NULL)
        return;
    int unknown = 0;
    pid_t last = 0;
    for (struct dirent *e; (e = readdir(tasks)) != NULL;) {
        pid_t tid = (pid_t)atol(e->d_name);
        if (tid > 0 && !known_thread(tid)) {
            unknown++;
            last = tid;
        }
    }
    closedir(tasks);
    if (unknown > not_begun)
        sim_unseen_thread(last);
}

/* At the end, the thread that exits has the turn and no other creates a
 * thread: the check needs no lock, which the exit may have been called
 * with. */
static void record_end_at_exit(void) {
    exiting = 1;
    if (!outside)
        check_threads_seen();
    sim_record_end();
}

/* The child of a fork has only the thread that forked, and none of the
 * others that the model would hand the turn to: it runs on its own, on the
 * real clock, and writes nothing to the parent's record. */
static void step_aside(void) {
    if (sim_forking_schedule())
        return;
    outside = 1;
    self = NULL;
}

static pid_t kernel_thread_id(void) {
    return (pid_t)syscall(SYS_gettid);
}

void sim_init(void) {
    if (initialised)
        return;
    initialised = 1;
    sim_find_allocator();
    FIND(create, "pthread_create", NULL);
    FIND(join, "pthread_join", NULL);
    FIND(exit, "pthread_exit", NULL);
    FIND(lock, "pthread_mutex_lock", NULL);
    FIND(unlock, "pthread_mutex_unlock", NULL);
    /* The condition calls have an older version as well; these are the
     * ones a program built today calls. */
    FIND(cond_init, "pthread_cond_init", "GLIBC_2.3.2");
    FIND(cond_wait, "pthread_cond_wait", "GLIBC_2.3.2");
    FIND(cond_signal, "pthread_cond_signal", "GLIBC_2.3.2");
    FIND(rand, "rand", NULL);
    FIND(srand, "srand", NULL);
    FIND(process_exit, "exit", NULL);
    FIND(quick_exit, "_exit", NULL);
    FIND(start_main, "__libc_start_main", NULL);
    FIND(yield, "sched_yield", NULL);
    FIND(trylock, "pthread_mutex_trylock", NULL);
    FIND(mutex_init, "pthread_mutex_init", NULL);
    FIND(mutex_destroy, "pthread_mutex_destroy", NULL);
    FIND(cond_destroy, "pthread_cond_destroy", "GLIBC_2.3.2");
    FIND(cond_broadcast, "pthread_cond_broadcast", "GLIBC_2.3.2");
    FIND(clock_gettime, "clock_gettime", NULL);
    FIND(nanosleep, "nanosleep", NULL);
    FIND(clock_nanosleep, "clock_nanosleep", NULL);
    FIND(sleep, "sleep", NULL);
    FIND(usleep, "usleep", NULL);
    FIND(time, "time", NULL);
    FIND(gettimeofday, "gettimeofday", NULL);
    sim_read_settings();
    /* A program that the simulated one executes inherits the runtime with
     * the environment, but it is not the process that paintshop_sim
     * started: it runs as it would without the runtime. */
    if (sim_settings.process != 0 && sim_settings.process != getpid()) {
        outside = 1;
        return;
    }
    sim_serve_init();
    sim_choose_init();
    sim_record_open();
    sim_clock_start();
    self = current = new_thread();
    self->handle = pthread_self();
    self->tid = kernel_thread_id();
    atexit(record_end_at_exit);
    pthread_atfork(NULL, NULL, step_aside);
    /* A server's schedules take theirs, each in its own process. */
    if (!sim_serving()) {
        sim_take_process();
        sim_watchdog_start();
    }
}

__attribute__((constructor)) static void at_load(void) {
    sim_init();
}

/* Whether t may run now: it may go on with what it waits for, or its
 * deadline has come. */
static int enabled(const struct thread *t) {
    switch (t->state) {
    case RUNNABLE:
        return 1;
    case BLOCKED:
        if (t->wait->ready(t))
            return 1;
        /* A cancel request ends a wait at a cancellation point as its
         * deadline would: end_wait then times it out. */
        return (t->deadline <= sim_now ||
                (t->cancel_pending && t->wait == t->cancellable &&
                 sim_cancel_acts(t))) &&
               (t->wait->may_time_out == NULL || t->wait->may_time_out(t));
    default:
        return 0;
    }
}

int sim_anyone_due_later(void) {
    for (int i = 0; i < sim_thread_count; i++)
        if (sim_threads[i]->state == BLOCKED &&
            sim_threads[i]->deadline != SIM_NEVER &&
            sim_threads[i]->deadline > sim_now)
            return 1;
    return 0;
}

/* The yields stand until they are cleared, which most steps do; the
 * count spares those steps a walk over every thread when none has
 * yielded. */
static int yielders; /* threads with yielded set; with big */

void sim_yielded(struct thread *t) {
    if (!t->yielded)
        yielders++;
    t->yielded = 1;
}

static void clear_yields(void) {
    if (yielders == 0)
        return;
    for (int i = 0; i < sim_thread_count; i++)
        sim_threads[i]->yielded = 0;
    yielders = 0;
}

/* The chosen thread ends its wait: with what it waited for, or at its
 * deadline. */
static void end_wait(struct thread *t) {
    if (t->state != BLOCKED)
        return;
    const struct wait *w = t->wait;
    t->timed_out = !w->ready(t);
    if (!t->timed_out && w->go != NULL)
        w->go(t);
    else if (t->timed_out && w->time_out != NULL)
        w->time_out(t);
    t->wait = NULL;
    t->object = NULL;
    t->deadline = SIM_NEVER;
}

static void hand_over(void) {
    struct thread *next;
    /* A hand-over after a yield, with no wake-up on the way, is idle: the
     * threads only pass the turn. */
    int only_yielded = self->yielded;
    /* A step of a thread that has not yielded may have set what the
     * yielders spin for: they look again before the clock moves on. */
    if (!only_yielded)
        clear_yields();
    for (;;) {
        /* The threads that can run and have not yielded are the
         * alternatives. When every thread that can run has yielded, time
         * goes on to the next wake-up, if any thread sleeps, and the
         * yields are over: then all that can run are the alternatives. */
        int n = 0, yielded = 0;
        for (int i = 0; i < sim_thread_count; i++) {
            struct thread *t = sim_threads[i];
            if (!enabled(t))
                continue;
            if (t->yielded)
                yielded++;
            else
                sim_choosable[n++] = t;
        }
        if (n > 0) {
            next = sim_choose_thread(self, sim_choosable, n);
            break;
        }
        if (yielded > 0) {
            int sleeper = sim_clock_can_move();
            clear_yields();
            if (!sleeper)
                continue;
        }
        sim_advance_clock();
        only_yielded = 0;
    }
    if (only_yielded)
        __atomic_store_n(&idle, idle + 1, __ATOMIC_RELEASE);
    end_wait(next);
    next->state = RUNNABLE;
    __atomic_store_n(&current, next, __ATOMIC_RELEASE);
    __atomic_store_n(&steps, steps + 1, __ATOMIC_RELEASE);
    if (next == self)
        return;
    sim_real.cond_signal(&next->gate);
    if (self->state == FINISHED)
        return;
    while (current != self)
        sim_real.cond_wait(&self->gate, &big);
}

/* A thread that has finished in the model takes no steps: what runs on
 * its real thread after its last frame (a destructor of its
 * thread-specific data) cannot synchronise in the model, and is refused
 * rather than left to run beside the thread that has the turn. */
static void refuse_if_finished(void) {
    if (self->state == FINISHED)
        sim_unmodelled("synchronisation functions after it has ended, in "
                       "a destructor of its thread-specific data");
}

void sim_reschedule(void) {
    refuse_if_finished();
    hand_over();
}

int sim_wait(const struct wait *w, const void *object, int64_t deadline) {
    refuse_if_finished();
    self->state = BLOCKED;
    self->wait = w;
    self->object = object;
    self->deadline = deadline;
    hand_over();
    return self->timed_out;
}

/* Threads. */

/* The thread has left its last frame: by its return, or by the unwinding
 * of pthread_exit or a cancel, once its cleanup handlers (and a C++
 * program's destructors) have run as the model's steps. What the C library
 * does after that frame, the destructors of thread-specific data and of
 * C++ thread_local objects among it, runs on the real thread once the
 * thread has finished in the model. */
static void finish(void *unused) {
    (void)unused;
    if (!sim_modelled())
        return;
    sim_big_lock();
    /* Its joiner takes what it did; its stack may be another's next. */
    sim_hb_release(self);
    sim_races_thread_ends();
    self->state = FINISHED;
    /* Once the last thread has ended, the process exits with status 0,
     * as if the last thread had called exit(0). */
    if (--live_threads == 0) {
        sim_big_unlock();
        exit(0);
    }
    hand_over();
    sim_big_unlock();
}

static void *run(void) {
    return self->routine(self->arg);
}

static void *start(void *arg) {
    self = arg;
    __atomic_store_n(&self->tid, kernel_thread_id(), __ATOMIC_RELEASE);
    sim_big_lock();
    while (current != self)
        sim_real.cond_wait(&self->gate, &big);
    sim_big_unlock();
    void *result;
    /* A cleanup handler of the outermost frame, which the unwinding of
     * pthread_exit and of a cancel reaches last. */
    pthread_cleanup_push(finish, NULL);
    result = run();
    pthread_cleanup_pop(1);
    return result;
}

int pthread_create(pthread_t *thread, const pthread_attr_t *attr,
                   void *(*routine)(void *), void *arg) {
    if (!sim_modelled())
        return sim_real.create(thread, attr, routine, arg);
    sim_big_lock();
    check_threads_seen();
    if (++creates == sim_settings.fail_start) {
        sim_big_unlock();
        return EAGAIN;
    }
    struct thread *t = new_thread();
    t->routine = routine;
    t->arg = arg;
    int detach_state = PTHREAD_CREATE_JOINABLE;
    if (attr != NULL)
        pthread_attr_getdetachstate(attr, &detach_state);
    t->detached = detach_state == PTHREAD_CREATE_DETACHED;
    sim_rand_born(t);
    sim_hb_created(t);
    int rc = sim_real.create(thread, attr, start, t);
    if (rc != 0) {
        /* Never started, so never chosen: it is simply not there. */
        t->state = FINISHED;
        live_threads--;
        sim_big_unlock();
        return rc;
    }
    t->handle = *thread;
    sim_reschedule();
    sim_big_unlock();
    return 0;
}

_Noreturn void sim_exit_thread(void *result) {
    self->unwinding = 1;
    sim_once_abandoned(self);
    sim_big_unlock();
    sim_real.exit(result);
    __builtin_unreachable();
}

/* The thread unwinds, its cleanup handlers running as steps of its own,
 * and finishes in the model at its outermost frame (finish). */
void pthread_exit(void *result) {
    if (sim_modelled()) {
        sim_big_lock();
        sim_exit_thread(result);
    }
    sim_real.exit(result);
    __builtin_unreachable();
}

/* A join waits for the thread (object) to finish. */
static int joined_finished(const struct thread *t) {
    return ((const struct thread *)t->object)->state == FINISHED;
}

static void describe_join(const struct thread *t, char *buf, size_t size) {
    char other[32];
    snprintf(buf, size, "waits to join %s",
             sim_thread_name(t->object, "thread ", other, sizeof other));
}

static const struct wait join_wait = {
    .ready = joined_finished,
    .describe = describe_join,
};

struct thread *sim_thread_of(pthread_t handle) {
    for (int i = sim_thread_count - 1; i >= 0; i--)
        if (!sim_threads[i]->joined &&
            pthread_equal(sim_threads[i]->handle, handle))
            return sim_threads[i];
    return NULL;
}

/* Whether a thread other than the running one waits to join t. */
static int joined_by_another(const struct thread *t) {
    for (int i = 0; i < sim_thread_count; i++)
        if (sim_threads[i]->state == BLOCKED &&
            sim_threads[i]->wait == &join_wait && sim_threads[i]->object == t)
            return 1;
    return 0;
}

/* Why a thread cannot be joined or detached, or 0: it is not there, it is
 * the caller, it is detached, or another thread joins it already (as the C
 * library says for the ones it can tell). */
static int unjoinable(const struct thread *t) {
    if (t == NULL)
        return ESRCH;
    if (t->detached || joined_by_another(t))
        return EINVAL;
    return t == self ? EDEADLK : 0;
}

/* A join that only tries: no wait. */
#define JOIN_TRY (-1)

/* Joins the thread of a handle, waiting for it until deadline (SIM_NEVER;
 * JOIN_TRY not at all); the status that the call returns. The waits are
 * cancellation points. */
static int join(pthread_t thread, void **result, int64_t deadline) {
    sim_big_lock();
    struct thread *t = sim_thread_of(thread);
    int rc = unjoinable(t);
    if (rc == 0 && deadline == JOIN_TRY) {
        sim_reschedule();
        rc = t->state != FINISHED ? EBUSY : unjoinable(t);
    } else if (rc == 0) {
        sim_cancellation_point();
        rc = sim_cancellable_wait(&join_wait, t, deadline) ? ETIMEDOUT
                                                           : unjoinable(t);
    }
    if (rc == 0) {
        t->joined = 1;
        sim_hb_acquire(t);
    }
    sim_big_unlock();
    /* The thread has finished in the model; the C library reaps it. */
    return rc == 0 ? sim_real.join(thread, result) : rc;
}

int pthread_join(pthread_t thread, void **result) {
    if (!sim_modelled())
        return sim_real.join(thread, result);
    return join(thread, result, SIM_NEVER);
}

int pthread_tryjoin_np(pthread_t thread, void **result) {
    static int (*real)(pthread_t, void **);
    if (!sim_modelled()) {
        *(void **)&real = sim_next_definition("pthread_tryjoin_np", NULL);
        return real(thread, result);
    }
    return join(thread, result, JOIN_TRY);
}

/* A timed join's deadline, on the virtual clock; none without abstime, as
 * the C library has it. */
static int timed_join(pthread_t thread, void **result, clockid_t clock,
                      const struct timespec *abstime) {
    if (clock != CLOCK_REALTIME && clock != CLOCK_MONOTONIC)
        return EINVAL;
    int64_t deadline =
        abstime == NULL ? SIM_NEVER : sim_deadline(clock, abstime);
    if (deadline < 0)
        return EINVAL;
    return join(thread, result, deadline);
}

int pthread_timedjoin_np(pthread_t thread, void **result,
                         const struct timespec *abstime) {
    static int (*real)(pthread_t, void **, const struct timespec *);
    if (!sim_modelled()) {
        *(void **)&real = sim_next_definition("pthread_timedjoin_np", NULL);
        return real(thread, result, abstime);
    }
    return timed_join(thread, result, CLOCK_REALTIME, abstime);
}

int pthread_clockjoin_np(pthread_t thread, void **result, clockid_t clock,
                         const struct timespec *abstime) {
    static int (*real)(pthread_t, void **, clockid_t, const struct timespec *);
    if (!sim_modelled()) {
        *(void **)&real = sim_next_definition("pthread_clockjoin_np", NULL);
        return real(thread, result, clock, abstime);
    }
    return timed_join(thread, result, clock, abstime);
}

/* A detached thread is never joined. The C library must reap it when its
 * real thread ends, so it is told, unless the thread was created detached
 * and the C library knows already: by then the real thread may have ended
 * and its handle be gone. */
int pthread_detach(pthread_t thread) {
    static int (*real)(pthread_t);
    *(void **)&real = sim_next_definition("pthread_detach", NULL);
    if (!sim_modelled())
        return real(thread);
    sim_big_lock();
    struct thread *t = sim_thread_of(thread);
    int rc = unjoinable(t);
    /* A thread may detach itself. */
    if (rc == EDEADLK)
        rc = 0;
    if (rc == 0) {
        t->detached = 1;
        rc = real(thread);
    }
    sim_reschedule();
    sim_big_unlock();
    return rc;
}

/* A yield: the thread gives way to every thread that can run and has not
 * yielded (see sim_reschedule). */
static int yield(void) {
    if (!sim_modelled())
        return sim_real.yield();
    sim_big_lock();
    sim_yielded(sim_self());
    sim_reschedule();
    sim_big_unlock();
    return 0;
}

int sched_yield(void) {
    return yield();
}

/* C11's name of the call, which the C library makes without passing
 * through sched_yield's symbol. (pthread_yield is sched_yield itself by
 * the C library's header.) */
void thrd_yield(void);
void thrd_yield(void) {
    yield();
}

/* The end of the process. */

void exit(int status) {
    sim_init();
    exiting = 1;
    sim_real.process_exit(sim_end_status(status));
    __builtin_unreachable();
}

void _exit(int status) {
    sim_init();
    exiting = 1;
    sim_record_end();
    sim_real.quick_exit(sim_end_status(status));
    __builtin_unreachable();
}

static int (*program_main)(int, char **, char **);

static int call_main(int argc, char **argv, char **envp) {
    return program_main(argc, argv, envp);
}

/* When main returns, the C library calls exit itself, past the runtime's
 * exit; so main is called from here, and its return goes through it. The
 * main thread that calls pthread_exit, or is cancelled, finishes in the
 * model here, once its cleanup handlers have run. */
static int run_main(int argc, char **argv, char **envp) {
    int status;
    pthread_cleanup_push(finish, NULL);
    /* A fork server goes on from here in each of its schedules. */
    sim_serve();
    status = call_main(argc, argv, envp);
    pthread_cleanup_pop(0);
    exit(status);
}

int __libc_start_main(int (*main)(int, char **, char **), int argc, char **argv,
                      void (*init_program)(void), void (*fini)(void),
                      void (*rtld_fini)(void), void *stack_end) {
    sim_init();
    sim_know_program(argc, argv);
    program_main = main;
    return sim_real.start_main(run_main, argc, argv, init_program, fini,
                               rtld_fini, stack_end);
}
