/*
 * The simulation runtime, preloaded into an unmodified pthread program. It
 * runs the program's threads one at a time on a virtual clock. Each thread
 * is a real thread that waits at a gate of its own until the runtime lets
 * it run; at every synchronisation point (mutex lock, trylock and unlock,
 * condition wait, signal and broadcast, thread create, exit and join, and
 * every sleep) the running thread changes the model's state and then lets
 * the strategy choose which enabled thread runs next. When no thread can
 * run, the clock jumps to the earliest wake-up; when none sleeps either
 * while threads remain, the run ends with a report.
 *
 * The program's mutexes and condition variables are never handed to the C
 * library: the model keeps a mutex's owner by its address, and a condition
 * is nothing but the threads that wait on it, so statically initialised
 * objects are as good as initialised ones. The runtime's own lock and the
 * gates are real pthread objects, reached through the next definitions of
 * the calls it takes over.
 */
#define _GNU_SOURCE
#include "sim.h"

#include <dlfcn.h>
#include <errno.h>
#include <semaphore.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

int64_t sim_now;
struct thread **sim_threads;
int sim_thread_count;

/* The C library's own definitions of what the runtime takes over. */
static struct {
    int (*create)(pthread_t *, const pthread_attr_t *, void *(*)(void *),
                  void *);
    int (*join)(pthread_t, void **);
    void (*exit)(void *);
    int (*lock)(pthread_mutex_t *);
    int (*unlock)(pthread_mutex_t *);
    int (*cond_init)(pthread_cond_t *, const pthread_condattr_t *);
    int (*cond_wait)(pthread_cond_t *, pthread_mutex_t *);
    int (*cond_signal)(pthread_cond_t *);
    int (*rand)(void);
    void (*srand)(unsigned);
    void (*process_exit)(int);
    void (*quick_exit)(int);
    int (*start_main)(int (*)(int, char **, char **), int, char **,
                      void (*)(void), void (*)(void), void (*)(void), void *);
} real;

/* The runtime's lock: every change of the model is made with it held. */
static pthread_mutex_t big = PTHREAD_MUTEX_INITIALIZER;
static struct thread *current;    /* the one thread that may run; with big */
static struct thread **choosable; /* room for every thread; with big */
static int live_threads;          /* not yet finished; with big */
static long creates;              /* calls of pthread_create; with big */
static struct mutex **mutexes;    /* known mutexes; with big */
static int mutex_count, mutex_room;
static int initialised;
/* Set once the process has begun to exit: the exit handlers and
 * destructors run alone, without the model. */
static volatile int exiting;
static int stop_pending;

static __thread struct thread *self;

struct thread *sim_self(void) {
    return self;
}

void sim_big_lock(void) {
    real.lock(&big);
}

void sim_big_unlock(void) {
    real.unlock(&big);
}

static void *next_definition(const char *name, const char *version) {
    void *f = version != NULL ? dlvsym(RTLD_NEXT, name, version) : NULL;
    if (f == NULL)
        f = dlsym(RTLD_NEXT, name);
    if (f == NULL) {
        static const char text[] = "paintshop_sim: cannot find the C "
                                   "library's calls\n";
        if (write(STDERR_FILENO, text, sizeof text - 1) < 0)
            _exit(EXIT_BAD_SETTING);
        _exit(EXIT_BAD_SETTING);
    }
    return f;
}

/* The POSIX way to turn dlsym's result into a function pointer. */
#define FIND(field, name, version)                                             \
    (*(void **)&real.field = next_definition(name, version))

static struct thread *new_thread(void) {
    struct thread *t = calloc(1, sizeof *t);
    struct thread **grown =
        realloc(sim_threads, (size_t)(sim_thread_count + 1) * sizeof *grown);
    struct thread **room =
        realloc(choosable, (size_t)(sim_thread_count + 1) * sizeof *room);
    if (t == NULL || grown == NULL || room == NULL) {
        sim_say("out of memory for a thread");
        sim_end_run(EXIT_BAD_SETTING);
    }
    sim_threads = grown;
    choosable = room;
    t->id = sim_thread_count;
    t->state = RUNNABLE;
    t->rand_group = -1;
    real.cond_init(&t->gate, NULL);
    sim_thread_born(t);
    sim_threads[sim_thread_count++] = t;
    live_threads++;
    return t;
}

static void record_end_at_exit(void) {
    exiting = 1;
    sim_record_end();
}

static void init(void) {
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
    stop_pending = sim_settings.stop_at >= 0;
    self = current = new_thread();
    atexit(record_end_at_exit);
}

__attribute__((constructor)) static void at_load(void) {
    init();
}

/* Whether t may run now. */
static int enabled(const struct thread *t) {
    switch (t->state) {
    case RUNNABLE:
        return 1;
    case LOCKING:
        return t->mutex->owner == NULL;
    case JOINING:
        return t->joined->state == FINISHED;
    default:
        return 0;
    }
}

static const char *when(char *buf, size_t size) {
    long long s = sim_now / 1000000000, ns = sim_now % 1000000000;
    if (ns == 0)
        snprintf(buf, size, "%lld s", s);
    else
        snprintf(buf, size, "%lld.%09lld s", s, ns);
    return buf;
}

static const char *thread_label(const struct thread *t, char *buf,
                                size_t size) {
    if (t->id == 0)
        snprintf(buf, size, "main");
    else
        snprintf(buf, size, "thread %d", t->id - 1);
    return buf;
}

static const char *mutex_name(const struct mutex *m, char *buf, size_t size) {
    return sim_object_name(m->addr, sizeof(pthread_mutex_t), buf, size);
}

static const char *cond_name(const void *c, char *buf, size_t size) {
    return sim_object_name(c, sizeof(pthread_cond_t), buf, size);
}

_Noreturn void sim_deadlock(void) {
    char at[64], who[32], what[128], other[128];
    sim_say("deadlock at %s: no thread can run", when(at, sizeof at));
    for (int i = 0; i < sim_thread_count; i++) {
        const struct thread *t = sim_threads[i];
        thread_label(t, who, sizeof who);
        switch (t->state) {
        case LOCKING:
            sim_say("  %s waits to lock %s, held by %s", who,
                    mutex_name(t->mutex, what, sizeof what),
                    thread_label(t->mutex->owner, other, sizeof other));
            break;
        case WAITING:
            sim_say("  %s waits on %s with %s", who,
                    cond_name(t->cond, what, sizeof what),
                    mutex_name(t->mutex, other, sizeof other));
            break;
        case JOINING:
            sim_say("  %s waits to join %s", who,
                    thread_label(t->joined, other, sizeof other));
            break;
        default:
            break;
        }
    }
    sim_print_replay();
    sim_end_run(EXIT_DEADLOCK);
}

_Noreturn void sim_misuse(const char *format, ...) {
    char at[64], who[32], what[512];
    va_list args;
    va_start(args, format);
    vsnprintf(what, sizeof what, format, args);
    va_end(args);
    sim_say("misuse at %s: %s %s", when(at, sizeof at),
            self != NULL ? thread_label(self, who, sizeof who) : "a thread",
            what);
    sim_print_replay();
    sim_end_run(EXIT_MISUSE);
}

_Noreturn void sim_unmodelled(const char *call) {
    char at[64], who[32];
    init();
    sim_say("unmodelled call at %s: %s calls %s, which the runtime does not "
            "model",
            when(at, sizeof at),
            self != NULL ? thread_label(self, who, sizeof who) : "a thread",
            call);
    sim_print_replay();
    sim_end_run(EXIT_UNMODELLED);
}

/* Whether the stop signal, left to its default action, ends the process,
 * so that the record must be closed before it is sent. */
static int stop_ends_process(void) {
    struct sigaction action;
    if (sigaction(sim_settings.stop_signal, NULL, &action) != 0 ||
        action.sa_handler != SIG_DFL)
        return 0;
    switch (sim_settings.stop_signal) {
    case SIGCHLD:
    case SIGCONT:
    case SIGURG:
    case SIGWINCH:
    case SIGSTOP:
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
        return 0;
    default:
        return 1;
    }
}

/* The clock reaches the stop: the signal goes to the running thread, as a
 * terminal's would to the process. */
static void stop(void) {
    char text[16];
    stop_pending = 0;
    sim_now = sim_settings.stop_at;
    int n = snprintf(text, sizeof text, "%d", sim_settings.stop_signal);
    sim_record(NULL, "stop", text, (size_t)n);
    if (stop_ends_process())
        sim_record_end();
    sim_big_unlock();
    raise(sim_settings.stop_signal);
    sim_big_lock();
}

/* No thread can run: the clock jumps to the earliest wake-up, or to the
 * stop if it comes first. */
static void advance_clock(void) {
    int64_t earliest = INT64_MAX;
    for (int i = 0; i < sim_thread_count; i++)
        if (sim_threads[i]->state == SLEEPING &&
            sim_threads[i]->wake < earliest)
            earliest = sim_threads[i]->wake;
    if (earliest == INT64_MAX)
        sim_deadlock();
    if (stop_pending && sim_settings.stop_at <= earliest) {
        stop();
        return;
    }
    sim_now = earliest;
    for (int i = 0; i < sim_thread_count; i++)
        if (sim_threads[i]->state == SLEEPING &&
            sim_threads[i]->wake <= sim_now)
            sim_threads[i]->state = RUNNABLE;
}

/* The running thread, whose state now says what it waits for, lets the
 * strategy choose the next thread, and returns when it is its own turn
 * again (at once, if it has finished). With big held. */
static void reschedule(void) {
    struct thread *next;
    for (;;) {
        int n = 0;
        for (int i = 0; i < sim_thread_count; i++)
            if (enabled(sim_threads[i]))
                choosable[n++] = sim_threads[i];
        if (n > 0) {
            next = sim_choose_thread(self, choosable, n);
            break;
        }
        advance_clock();
    }
    if (next->state == LOCKING)
        next->mutex->owner = next;
    next->state = RUNNABLE;
    current = next;
    if (next == self)
        return;
    real.cond_signal(&next->gate);
    if (self->state == FINISHED)
        return;
    while (current != self)
        real.cond_wait(&self->gate, &big);
}

/* Whether a call goes through the model: not from a thread that the
 * runtime did not start, and not once the process exits. */
static int modelled(void) {
    init();
    return self != NULL && !exiting;
}

static struct mutex *find_mutex(const void *addr) {
    for (int i = 0; i < mutex_count; i++)
        if (mutexes[i]->addr == addr)
            return mutexes[i];
    return NULL;
}

/* The model's mutex at addr. */
static struct mutex *mutex_at(const void *addr) {
    struct mutex *m = find_mutex(addr);
    if (m != NULL)
        return m;
    if (mutex_count == mutex_room) {
        mutex_room = mutex_room == 0 ? 16 : 2 * mutex_room;
        struct mutex **grown =
            realloc(mutexes, (size_t)mutex_room * sizeof *grown);
        if (grown == NULL) {
            sim_say("out of memory for a mutex");
            sim_end_run(EXIT_BAD_SETTING);
        }
        mutexes = grown;
    }
    m = calloc(1, sizeof *m);
    if (m == NULL) {
        sim_say("out of memory for a mutex");
        sim_end_run(EXIT_BAD_SETTING);
    }
    m->addr = addr;
    mutexes[mutex_count++] = m;
    return m;
}

/* Whether any thread waits for m or on c. */
static int in_use(const struct mutex *m, const void *c) {
    for (int i = 0; i < sim_thread_count; i++) {
        const struct thread *t = sim_threads[i];
        if ((m != NULL && (t->state == LOCKING || t->state == WAITING) &&
             t->mutex == m) ||
            (c != NULL && t->state == WAITING && t->cond == c))
            return 1;
    }
    return 0;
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
    reschedule();
}

static void *start(void *arg) {
    self = arg;
    sim_big_lock();
    while (current != self)
        real.cond_wait(&self->gate, &big);
    sim_big_unlock();
    pthread_exit(self->routine(self->arg));
}

int pthread_create(pthread_t *thread, const pthread_attr_t *attr,
                   void *(*routine)(void *), void *arg) {
    if (!modelled())
        return real.create(thread, attr, routine, arg);
    sim_big_lock();
    if (++creates == sim_settings.fail_start) {
        sim_big_unlock();
        return EAGAIN;
    }
    struct thread *t = new_thread();
    t->routine = routine;
    t->arg = arg;
    if (sim_scripted_groups() > 0)
        t->rand_group = t->id - 1;
    int rc = real.create(thread, attr, start, t);
    if (rc != 0) {
        /* Never started, so never chosen: it is simply not there. */
        t->state = FINISHED;
        live_threads--;
        sim_big_unlock();
        return rc;
    }
    t->handle = *thread;
    reschedule();
    sim_big_unlock();
    return 0;
}

void pthread_exit(void *result) {
    if (modelled()) {
        sim_big_lock();
        finish();
        sim_big_unlock();
    }
    real.exit(result);
    __builtin_unreachable();
}

int pthread_join(pthread_t thread, void **result) {
    if (!modelled())
        return real.join(thread, result);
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
    reschedule();
    t->routine = NULL;
    sim_big_unlock();
    /* The thread has finished in the model; the C library reaps it. */
    return real.join(thread, result);
}

/* Mutexes. */

int pthread_mutex_init(pthread_mutex_t *mutex,
                       const pthread_mutexattr_t *attr) {
    if (!modelled()) {
        static const pthread_mutex_t fresh = PTHREAD_MUTEX_INITIALIZER;
        *mutex = fresh;
        return 0;
    }
    int type = PTHREAD_MUTEX_DEFAULT;
    if (attr != NULL)
        pthread_mutexattr_gettype(attr, &type);
    if (type != PTHREAD_MUTEX_DEFAULT && type != PTHREAD_MUTEX_NORMAL)
        sim_unmodelled("pthread_mutex_init with a type other than the "
                       "default");
    sim_big_lock();
    struct mutex *m = mutex_at(mutex);
    if (m->owner != NULL || in_use(m, NULL)) {
        char name[128];
        sim_misuse("initialises %s again while it is in use",
                   mutex_name(m, name, sizeof name));
    }
    sim_big_unlock();
    return 0;
}

int pthread_mutex_destroy(pthread_mutex_t *mutex) {
    if (!modelled())
        return 0;
    sim_big_lock();
    struct mutex *m = mutex_at(mutex);
    if (m->owner != NULL || in_use(m, NULL)) {
        char name[128];
        sim_misuse("destroys %s, which is %s", mutex_name(m, name, sizeof name),
                   m->owner != NULL ? "locked" : "in use");
    }
    sim_big_unlock();
    return 0;
}

/* A mutex that was initialised statically is met by its first use. Its
 * initialiser gives its type: a recursive or error-checking one is not
 * modelled. */
static struct mutex *used_mutex(pthread_mutex_t *mutex, const char *call) {
    if (find_mutex(mutex) == NULL) {
        int kind = mutex->__data.__kind & 0x7f;
        if (kind != PTHREAD_MUTEX_NORMAL && kind != PTHREAD_MUTEX_ADAPTIVE_NP) {
            char what[128];
            snprintf(what, sizeof what,
                     "%s on a mutex of a type other than the default", call);
            sim_unmodelled(what);
        }
    }
    return mutex_at(mutex);
}

int pthread_mutex_lock(pthread_mutex_t *mutex) {
    if (!modelled())
        return exiting ? 0 : real.lock(mutex);
    sim_big_lock();
    self->state = LOCKING;
    self->mutex = used_mutex(mutex, "pthread_mutex_lock");
    reschedule();
    sim_big_unlock();
    return 0;
}

int pthread_mutex_trylock(pthread_mutex_t *mutex) {
    if (!modelled())
        return 0;
    sim_big_lock();
    reschedule();
    struct mutex *m = used_mutex(mutex, "pthread_mutex_trylock");
    int rc = EBUSY;
    if (m->owner == NULL) {
        m->owner = self;
        rc = 0;
    }
    sim_big_unlock();
    return rc;
}

int pthread_mutex_unlock(pthread_mutex_t *mutex) {
    if (!modelled())
        return exiting ? 0 : real.unlock(mutex);
    sim_big_lock();
    struct mutex *m = used_mutex(mutex, "pthread_mutex_unlock");
    if (m->owner != self) {
        char name[128];
        sim_misuse("unlocks %s, which it does not hold",
                   mutex_name(m, name, sizeof name));
    }
    m->owner = NULL;
    reschedule();
    sim_big_unlock();
    return 0;
}

/* Condition variables. */

int pthread_cond_init(pthread_cond_t *cond, const pthread_condattr_t *attr) {
    (void)attr;
    if (!modelled())
        return real.cond_init(cond, attr);
    sim_big_lock();
    if (in_use(NULL, cond)) {
        char name[128];
        sim_misuse("initialises %s again while threads wait on it",
                   cond_name(cond, name, sizeof name));
    }
    sim_big_unlock();
    return 0;
}

int pthread_cond_destroy(pthread_cond_t *cond) {
    if (!modelled())
        return 0;
    sim_big_lock();
    if (in_use(NULL, cond)) {
        char name[128];
        sim_misuse("destroys %s, on which threads wait",
                   cond_name(cond, name, sizeof name));
    }
    sim_big_unlock();
    return 0;
}

int pthread_cond_wait(pthread_cond_t *cond, pthread_mutex_t *mutex) {
    if (!modelled())
        return exiting ? 0 : real.cond_wait(cond, mutex);
    sim_big_lock();
    struct mutex *m = used_mutex(mutex, "pthread_cond_wait");
    if (m->owner != self) {
        char c[128], name[128];
        sim_misuse("waits on %s with %s, which it does not hold",
                   cond_name(cond, c, sizeof c),
                   mutex_name(m, name, sizeof name));
    }
    m->owner = NULL;
    self->mutex = m;
    /* A spurious wake-up: the wait lets the mutex go and at once wants it
     * back, as if woken by nobody. */
    if (sim_settings.spurious && sim_choose(CHOOSE_SPURIOUS, 2) == 1) {
        self->state = LOCKING;
    } else {
        self->state = WAITING;
        self->cond = cond;
    }
    reschedule();
    sim_big_unlock();
    return 0;
}

/* The threads that wait on cond, in creation order. */
static int waiters(const void *cond) {
    int n = 0;
    for (int i = 0; i < sim_thread_count; i++)
        if (sim_threads[i]->state == WAITING && sim_threads[i]->cond == cond)
            choosable[n++] = sim_threads[i];
    return n;
}

/* A woken waiter must take its mutex again. */
static void wake(struct thread *t) {
    t->state = LOCKING;
    t->cond = NULL;
}

int pthread_cond_signal(pthread_cond_t *cond) {
    if (!modelled())
        return 0;
    sim_big_lock();
    int n = waiters(cond);
    if (n > 0)
        wake(choosable[sim_choose(CHOOSE_WAITER, n)]);
    reschedule();
    sim_big_unlock();
    return 0;
}

int pthread_cond_broadcast(pthread_cond_t *cond) {
    if (!modelled())
        return 0;
    sim_big_lock();
    int n = waiters(cond);
    for (int i = 0; i < n; i++)
        wake(choosable[i]);
    reschedule();
    sim_big_unlock();
    return 0;
}

/* The clock. */

static void sleep_for(int64_t ns) {
    if (!modelled())
        return;
    sim_big_lock();
    if (ns > 0) {
        self->state = SLEEPING;
        self->wake = sim_now + ns;
    }
    reschedule();
    sim_big_unlock();
}

static int64_t to_ns(const struct timespec *ts) {
    return (int64_t)ts->tv_sec * 1000000000 + ts->tv_nsec;
}

static int calendar_clock(clockid_t clock) {
    return clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE ||
           clock == CLOCK_REALTIME_ALARM || clock == CLOCK_TAI;
}

/* What a clock reads: the calendar clocks the start date and the time
 * elapsed since; every other clock the time elapsed alone. */
static int64_t reading(clockid_t clock) {
    init();
    int64_t offset = calendar_clock(clock) ? sim_settings.start : 0;
    return offset * 1000000000 + sim_now;
}

unsigned sleep(unsigned seconds) {
    sleep_for((int64_t)seconds * 1000000000);
    return 0;
}

int usleep(useconds_t us) {
    sleep_for((int64_t)us * 1000);
    return 0;
}

int nanosleep(const struct timespec *req, struct timespec *rem) {
    if (req->tv_nsec < 0 || req->tv_nsec >= 1000000000 || req->tv_sec < 0) {
        errno = EINVAL;
        return -1;
    }
    sleep_for(to_ns(req));
    if (rem != NULL)
        rem->tv_sec = rem->tv_nsec = 0;
    return 0;
}

int clock_nanosleep(clockid_t clock, int flags, const struct timespec *req,
                    struct timespec *rem) {
    if (req->tv_nsec < 0 || req->tv_nsec >= 1000000000)
        return EINVAL;
    int64_t ns = to_ns(req);
    if (flags & TIMER_ABSTIME)
        ns -= reading(clock);
    sleep_for(ns);
    if (rem != NULL && !(flags & TIMER_ABSTIME))
        rem->tv_sec = rem->tv_nsec = 0;
    return 0;
}

int clock_gettime(clockid_t clock, struct timespec *ts) {
    int64_t ns = reading(clock);
    ts->tv_sec = (time_t)(ns / 1000000000);
    ts->tv_nsec = (long)(ns % 1000000000);
    return 0;
}

time_t time(time_t *t) {
    time_t now = (time_t)(reading(CLOCK_REALTIME) / 1000000000);
    if (t != NULL)
        *t = now;
    return now;
}

int gettimeofday(struct timeval *restrict tv, void *restrict tz) {
    (void)tz;
    int64_t ns = reading(CLOCK_REALTIME);
    tv->tv_sec = (time_t)(ns / 1000000000);
    tv->tv_usec = (suseconds_t)(ns % 1000000000 / 1000);
    return 0;
}

/* The random generator: scripted values for the scripted threads, the C
 * library's for the rest. With one thread at a time, the order of the
 * draws follows from the schedule. */

int rand(void) {
    init();
    if (self != NULL && self->rand_group >= 0)
        return sim_scripted_rand(self);
    return real.rand();
}

void srand(unsigned seed) {
    init();
    char text[16];
    int n = snprintf(text, sizeof text, "%u", seed);
    sim_record(self, "srand", text, (size_t)n);
    real.srand(seed);
}

/* The end of the process. */

void exit(int status) {
    init();
    exiting = 1;
    real.process_exit(status);
    __builtin_unreachable();
}

void _exit(int status) {
    init();
    exiting = 1;
    sim_record_end();
    real.quick_exit(status);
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
    init();
    program_main = main;
    return real.start_main(run_main, argc, argv, init_program, fini, rtld_fini,
                           stack_end);
}

/* Calls that the runtime does not model: run unserialised they would
 * escape the schedule, so none of them runs. */
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define UNMODELLED(ret, name, params)                                          \
    ret name params {                                                          \
        sim_unmodelled(#name);                                                 \
    }

UNMODELLED(int, pthread_cond_timedwait,
           (pthread_cond_t * c, pthread_mutex_t *m, const struct timespec *t))
UNMODELLED(int, pthread_cond_clockwait,
           (pthread_cond_t * c, pthread_mutex_t *m, clockid_t k,
            const struct timespec *t))
UNMODELLED(int, pthread_mutex_timedlock,
           (pthread_mutex_t * m, const struct timespec *t))
UNMODELLED(int, pthread_mutex_clocklock,
           (pthread_mutex_t * m, clockid_t k, const struct timespec *t))
UNMODELLED(int, pthread_detach, (pthread_t t))
UNMODELLED(int, pthread_cancel, (pthread_t t))
UNMODELLED(int, pthread_timedjoin_np,
           (pthread_t t, void **r, const struct timespec *a))
UNMODELLED(int, pthread_tryjoin_np, (pthread_t t, void **r))
UNMODELLED(int, pthread_rwlock_rdlock, (pthread_rwlock_t * l))
UNMODELLED(int, pthread_rwlock_wrlock, (pthread_rwlock_t * l))
UNMODELLED(int, pthread_rwlock_tryrdlock, (pthread_rwlock_t * l))
UNMODELLED(int, pthread_rwlock_trywrlock, (pthread_rwlock_t * l))
UNMODELLED(int, pthread_rwlock_unlock, (pthread_rwlock_t * l))
UNMODELLED(int, pthread_rwlock_timedrdlock,
           (pthread_rwlock_t * l, const struct timespec *t))
UNMODELLED(int, pthread_rwlock_timedwrlock,
           (pthread_rwlock_t * l, const struct timespec *t))
UNMODELLED(int, pthread_rwlock_clockrdlock,
           (pthread_rwlock_t * l, clockid_t k, const struct timespec *t))
UNMODELLED(int, pthread_rwlock_clockwrlock,
           (pthread_rwlock_t * l, clockid_t k, const struct timespec *t))
UNMODELLED(int, pthread_spin_lock, (pthread_spinlock_t * l))
UNMODELLED(int, pthread_spin_trylock, (pthread_spinlock_t * l))
UNMODELLED(int, pthread_spin_unlock, (pthread_spinlock_t * l))
UNMODELLED(int, pthread_barrier_wait, (pthread_barrier_t * b))
UNMODELLED(int, sem_wait, (sem_t * s))
UNMODELLED(int, sem_trywait, (sem_t * s))
UNMODELLED(int, sem_timedwait, (sem_t * s, const struct timespec *t))
UNMODELLED(int, sem_post, (sem_t * s))
UNMODELLED(int, sem_clockwait,
           (sem_t * s, clockid_t k, const struct timespec *t))
