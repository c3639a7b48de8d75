/*
 * The execution: the program's threads, run one at a time. Each thread is a
 * real thread that waits at a gate of its own until the runtime lets it
 * run; at every synchronisation point the running thread changes the
 * model's state and then lets the strategy choose which enabled thread
 * runs next. When no thread can run, the clock moves on to the earliest
 * wake-up (clock.c).
 *
 * Here too are the calls that start and end threads and the process, and
 * the runtime's start: it finds the C library's own definitions of what it
 * takes over, and reads its settings. The runtime's own lock and the gates
 * are real pthread objects, reached through those definitions.
 */
#define _GNU_SOURCE
#include "sim.h"

#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>

struct real_calls sim_real;
struct thread **sim_threads;
int sim_thread_count;
struct thread **sim_choosable;

/* The runtime's lock: every change of the model is made with it held. */
static pthread_mutex_t big = PTHREAD_MUTEX_INITIALIZER;
static struct thread *current; /* the one thread that may run; with big */
static int live_threads;       /* not yet finished; with big */
static long creates;           /* calls of pthread_create; with big */
static int initialised;
static volatile int exiting;

static __thread struct thread *self;

struct thread *sim_self(void) {
    return self;
}

void sim_big_lock(void) {
    sim_real.lock(&big);
}

void sim_big_unlock(void) {
    sim_real.unlock(&big);
}

int sim_exiting(void) {
    return exiting;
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

static void *next_definition(const char *name, const char *version) {
    void *f = version != NULL ? dlvsym(RTLD_NEXT, name, version) : NULL;
    if (f == NULL)
        f = dlsym(RTLD_NEXT, name);
    if (f == NULL)
        sim_missing_calls();
    return f;
}

/* The POSIX way to turn dlsym's result into a function pointer. */
#define FIND(field, name, version)                                             \
    (*(void **)&sim_real.field = next_definition(name, version))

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
    t->rand_group = -1;
    sim_real.cond_init(&t->gate, NULL);
    sim_thread_born(t);
    sim_threads[sim_thread_count++] = t;
    live_threads++;
    return t;
}

static void record_end_at_exit(void) {
    exiting = 1;
    sim_record_end();
}

void sim_init(void) {
    if (initialised)
        return;
    initialised = 1;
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
    sim_read_settings();
    sim_choose_init();
    sim_record_open();
    sim_clock_start();
    self = current = new_thread();
    atexit(record_end_at_exit);
}

__attribute__((constructor)) static void at_load(void) {
    sim_init();
}

/* Whether t may run now. */
static int enabled(const struct thread *t) {
    switch (t->state) {
    case RUNNABLE:
        return 1;
    case LOCKING:
        return sim_mutex_free_for(t);
    case JOINING:
        return t->joined->state == FINISHED;
    default:
        return 0;
    }
}

void sim_reschedule(void) {
    struct thread *next;
    for (;;) {
        int n = 0;
        for (int i = 0; i < sim_thread_count; i++)
            if (enabled(sim_threads[i]))
                sim_choosable[n++] = sim_threads[i];
        if (n > 0) {
            next = sim_choose_thread(self, sim_choosable, n);
            break;
        }
        sim_advance_clock();
    }
    if (next->state == LOCKING)
        sim_mutex_take(next);
    next->state = RUNNABLE;
    current = next;
    if (next == self)
        return;
    sim_real.cond_signal(&next->gate);
    if (self->state == FINISHED)
        return;
    while (current != self)
        sim_real.cond_wait(&self->gate, &big);
}

/* Threads. */

static void finish(void) {
    self->state = FINISHED;
    /* Once the last thread has ended, the process exits with status 0,
     * as if the last thread had called exit(0). */
    if (--live_threads == 0) {
        sim_big_unlock();
        exit(0);
    }
    sim_reschedule();
}

static void *start(void *arg) {
    self = arg;
    sim_big_lock();
    while (current != self)
        sim_real.cond_wait(&self->gate, &big);
    sim_big_unlock();
    pthread_exit(self->routine(self->arg));
}

int pthread_create(pthread_t *thread, const pthread_attr_t *attr,
                   void *(*routine)(void *), void *arg) {
    if (!sim_modelled())
        return sim_real.create(thread, attr, routine, arg);
    sim_big_lock();
    if (++creates == sim_settings.fail_start) {
        sim_big_unlock();
        return EAGAIN;
    }
    struct thread *t = new_thread();
    t->routine = routine;
    t->arg = arg;
    sim_rand_born(t);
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

void pthread_exit(void *result) {
    if (sim_modelled()) {
        sim_big_lock();
        finish();
        sim_big_unlock();
    }
    sim_real.exit(result);
    __builtin_unreachable();
}

int pthread_join(pthread_t thread, void **result) {
    if (!sim_modelled())
        return sim_real.join(thread, result);
    sim_big_lock();
    /* The newest thread of that handle that is not yet joined: the C
     * library hands out the handles of joined threads again. */
    struct thread *t = NULL;
    for (int i = sim_thread_count - 1; i > 0 && t == NULL; i--)
        if (sim_threads[i]->routine != NULL &&
            pthread_equal(sim_threads[i]->handle, thread))
            t = sim_threads[i];
    if (t == NULL || t == self) {
        sim_big_unlock();
        return t == self ? EDEADLK : ESRCH;
    }
    self->state = JOINING;
    self->joined = t;
    sim_reschedule();
    t->routine = NULL;
    sim_big_unlock();
    /* The thread has finished in the model; the C library reaps it. */
    return sim_real.join(thread, result);
}

/* The end of the process. */

void exit(int status) {
    sim_init();
    exiting = 1;
    sim_real.process_exit(status);
    __builtin_unreachable();
}

void _exit(int status) {
    sim_init();
    exiting = 1;
    sim_record_end();
    sim_real.quick_exit(status);
    __builtin_unreachable();
}

static int (*program_main)(int, char **, char **);

/* When main returns, the C library calls exit itself, past the runtime's
 * exit; so main is called from here, and its return goes through it. */
static int run_main(int argc, char **argv, char **envp) {
    exit(program_main(argc, argv, envp));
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
