/*
 * The simulation runtime's own declarations, shared by its source files and
 * seen by nothing else. The runtime is preloaded into an unmodified pthread
 * program: it runs the program's threads one at a time on a virtual clock,
 * and at every synchronisation point lets the strategy choose which enabled
 * thread runs next.
 *
 * Its parts, a file or a few each: the execution (execution.c: the threads,
 * the hand-over from one to the next, the start and end of the process;
 * cancel.c, cancellation); the modelled primitives, each with the waits
 * (struct wait) it makes threads wait in (mutex.c, condition.c, rwlock.c,
 * barrier.c, spin.c, once.c, semaphore.c, futex.c, with what they share in
 * objects.c; c11.c for C11's threads on them; unmodelled.c for the calls
 * that are not modelled); the clock and what waits for time (clock.c,
 * timer.c, poll.c), the signals that the program sends itself (signal.c)
 * and the system calls made by number (syscall.c); the choices (choose.c,
 * with a file per strategy behind strategy.h); the reports (report.c); the
 * watchdog on real time (watchdog.c); and the settings, the record, the
 * program's output and its rand.
 */
#ifndef PAINTSHOP_SIM_H
#define PAINTSHOP_SIM_H

#include "schedule.h"

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/time.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

/* Nothing of the runtime's own is seen from outside it: only the calls
 * that it takes over are. */
#pragma GCC visibility push(hidden)

/* Where a thread is: it may run, it waits, or it has finished. */
enum thread_state {
    RUNNABLE,
    BLOCKED, /* waits as its wait says, or until its deadline */
    FINISHED,
};

struct thread;

/* A kind of wait, one for each way in which a primitive makes threads wait
 * (to lock a mutex, on a condition, to join, asleep...). The primitive
 * defines it beside its calls; the execution asks it whether a waiting
 * thread may go on, and the deadlock report what the thread waits for. A
 * thread whose deadline has come may go on too, as a wait that times out.
 * Which of the threads that may go on does go on is the strategy's choice,
 * so a wake-up and a deadline that fall at the same step come in either
 * order. */
struct wait {
    /* Whether t may go on, having what it waits for. */
    int (*ready)(const struct thread *t);
    /* t is chosen and goes on, ready: it takes what it waited for.
     * Optional. */
    void (*go)(struct thread *t);
    /* Whether t, whose deadline has come, may return now; optional (it
     * may). A condition wait must first take its mutex again. */
    int (*may_time_out)(const struct thread *t);
    /* t's deadline has come and it is chosen, not ready: it gives up its
     * wait. Optional. */
    void (*time_out)(struct thread *t);
    /* What t waits for, in the deadlock report's words after the thread's
     * name: "waits to lock m, held by main". */
    void (*describe)(const struct thread *t, char *buf, size_t size);
};

/* No deadline: a wait that only ends when what it waits for comes. */
#define SIM_NEVER INT64_MAX

struct mutex {
    const void *addr;     /* the program's pthread_mutex_t */
    struct thread *owner; /* NULL when free */
    int type;             /* PTHREAD_MUTEX_NORMAL, _RECURSIVE, _ERRORCHECK */
    long depth;           /* times the owner has locked it */
};

struct thread {
    int id; /* 0 for main, k + 1 for the k-th created */
    enum thread_state state;
    const struct wait *wait; /* BLOCKED: how it waits */
    const void *object;      /* BLOCKED: what it waits on, for its wait */
    struct mutex *mutex;     /* BLOCKED: the mutex that it wants, or must take
                                again after a condition wait */
    int64_t deadline;        /* BLOCKED: virtual nanoseconds; SIM_NEVER */
    int timed_out;           /* its last wait ended at its deadline */
    int interrupted;         /* BLOCKED asleep, and woken early by a signal */
    uint64_t signals;        /* sent to it in the process (bit n - 1 for signal
                                n), raised when it next leaves the runtime
                                with its turn */
    int yielded;             /* RUNNABLE, and has called sched_yield since the
                                yields were last cleared */
    pthread_t handle;
    pid_t tid; /* the kernel's id of its real thread, once it has begun */
    pthread_cond_t gate; /* a real condition: waits here for its turn */
    int rand_group;      /* its creation number if rand is scripted, or -1 */
    long draws;
    void *(*routine)(void *);
    void *arg;
    int detached; /* never joined: the C library reaps it */
    int joined;   /* its handle may name a newer thread */
    /* Deferred cancellation (cancel.c). */
    int cancel_pending;  /* a cancel request has come, not yet acted on */
    int cancel_disabled; /* PTHREAD_CANCEL_DISABLE */
    int cancel_async;    /* PTHREAD_CANCEL_ASYNCHRONOUS */
    int unwinding;       /* it exits, by pthread_exit or a cancel: no cancel
                            request acts any more */
    /* BLOCKED at a cancellation point: the wait that a cancel request ends,
     * as if its deadline had come. A wait that turns into another (a
     * condition's waiter, woken, wants its mutex) is no longer it. */
    const struct wait *cancellable;
};

/* The settings of the run, read once from the environment. */
struct settings {
    int64_t start; /* calendar seconds at virtual time 0 */
    uint64_t seed;
    int pct_depth;      /* 0: the random strategy */
    int64_t pct_steps;  /* 0: none given, and PCT adapts to the run */
    const char *replay; /* NULL: no replay */
    int lenient;        /* the replay lets the running thread go on (or
                           takes option 0 where it cannot) where the string
                           ends or asks for an option that the choice
                           lacks */
    int64_t stop_at;    /* virtual nanoseconds; -1: no stop */
    int stop_signal;
    int spurious;
    const char *record; /* NULL: no record */
    long fail_start;    /* 0: none */
    int64_t watchdog;   /* real nanoseconds without a synchronisation point
                           before a thread counts as hung; 0: never */
    long process;       /* the process that paintshop_sim started; 0: any */
    int all_races;      /* a race is reported and the run goes on */
};

extern struct settings sim_settings;

/* settings.c */
void sim_read_settings(void);

/* execution.c: the threads and the hand-over. */

/* The C library's own definitions of the calls that the runtime takes
 * over and still needs. */
struct real_calls {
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
    int (*yield)(void);
    int (*trylock)(pthread_mutex_t *);
    int (*mutex_init)(pthread_mutex_t *, const pthread_mutexattr_t *);
    int (*mutex_destroy)(pthread_mutex_t *);
    int (*cond_destroy)(pthread_cond_t *);
    int (*cond_broadcast)(pthread_cond_t *);
    /* The real clock, for a process where the runtime steps aside. */
    int (*clock_gettime)(clockid_t, struct timespec *);
    int (*nanosleep)(const struct timespec *, struct timespec *);
    int (*clock_nanosleep)(clockid_t, int, const struct timespec *,
                           struct timespec *);
    unsigned (*sleep)(unsigned);
    int (*usleep)(useconds_t);
    time_t (*time)(time_t *);
    int (*gettimeofday)(struct timeval *restrict, void *restrict);
};
extern struct real_calls sim_real;

extern struct thread **sim_threads; /* every thread, by id; with big */
extern int sim_thread_count;
/* Room for a list of every thread; with big. */
extern struct thread **sim_choosable;

void sim_init(void);
/* Whether a call goes through the model: not from a thread that the
 * runtime did not start, and not once the process exits. A call after the
 * stop ends the run instead. */
int sim_modelled(void);
/* Whether the process has begun to exit, when the exit handlers and
 * destructors run alone, without the model. */
int sim_exiting(void);
/* Whether the runtime has stepped aside: in the child of a fork, and in a
 * process that the simulated one started, every call goes straight to the
 * C library, on the real clock, and nothing is recorded. */
int sim_outside(void);
struct thread *sim_self(void);
/* The thread that may run now; with big, or by the watchdog, which reads
 * it together with the steps. */
struct thread *sim_current(void);
/* How many times the turn has been handed over, at synchronisation points:
 * the watchdog's measure of progress. Read without big. */
unsigned long sim_steps(void);
/* The hand-overs so far that did more than pass the turn after a yield:
 * while it stands still and the steps go on, the threads only yield. */
unsigned long sim_busy_steps(void);
/* The watchdog ends the run in the name of the thread that hangs, so that
 * the report and the record's last lines are that thread's; the report of
 * a race stands in none (NULL) while it makes calls of its own. */
void sim_stand_in(struct thread *t);
void sim_big_lock(void);
void sim_big_unlock(void);
/* The running thread, whose state now says what it waits for, lets the
 * strategy choose the next thread, and returns when it is its own turn
 * again (at once, if it has finished). With big held. */
void sim_reschedule(void);
/* The thread yields: it gives way to the threads that have not (see
 * sim_reschedule), until the yields are cleared. With big held. */
void sim_yielded(struct thread *t);
/* The running thread waits as w says on object, until it may go on or
 * until deadline (virtual nanoseconds, or SIM_NEVER); returns 1 if the
 * wait timed out, 0 if it got what it waited for. With big held. */
int sim_wait(const struct wait *w, const void *object, int64_t deadline);
/* Whether any thread waits with a deadline still to come: time can move
 * on. */
int sim_anyone_due_later(void);
/* With big held: the running thread begins to exit, by pthread_exit or a
 * cancel, with result for its joiner: no cancel request acts on it any
 * more, a once whose routine it runs is abandoned, and big is released for
 * the C library's unwinding, which runs its cleanup handlers. */
_Noreturn void sim_exit_thread(void *result);
/* The thread of a handle: the newest that is not yet joined, for the C
 * library hands out the handles of joined threads again; NULL if none.
 * With big. */
struct thread *sim_thread_of(pthread_t handle);
/* The C library's definition of a call that the runtime takes over, for
 * where it steps aside: found once, by its name (and version, if not
 * NULL). */
void *sim_next_definition(const char *name, const char *version);

/* mutex.c */
/* The model's mutex for a call of the program's: met by its first use if
 * it was initialised statically. */
struct mutex *sim_used_mutex(pthread_mutex_t *mutex, const char *call);
/* The wait of a thread that wants its mutex (t->mutex): to lock it, or to
 * take it again after a condition wait, which restores the owner's depth. */
extern const struct wait sim_lock_wait;

/* condition.c */
/* A condition's wait: the thread sleeps on the condition until it is
 * signalled, then takes its mutex again (sim_lock_wait). */
extern const struct wait sim_cond_wait;

/* unmodelled.c: the C library's definition of a call, found at its first
 * use and kept in *found. */
void *sim_real_call(void **found, const char *name);
/* Returns what the C library's definition of the call returns. */
#define SIM_REAL(type, name, params, args)                                     \
    do {                                                                       \
        static void *found;                                                    \
        type(*real) params;                                                    \
        *(void **)&real = sim_real_call(&found, name);                         \
        return real args;                                                      \
    } while (0)

/* futex.c: the futex system call as the C library's syscall makes it,
 * with syscall's convention: the call's result, or -1 and errno for a
 * failure. */
long sim_futex(uint32_t *addr, int op, uint32_t val,
               const struct timespec *timeout, uint32_t *addr2, uint32_t val3);

/* objects.c: what the read-write locks, barriers, spin locks and onces
 * (rwlock.c, barrier.c, spin.c, once.c) share. */
/* The model's objects of one kind, each a struct whose first member is
 * the address of the program's object that it stands for, by which it is
 * found; with big. */
struct objects {
    void **items;
    int count, room;
};
void *sim_find_object(const struct objects *set, const void *addr);
/* A new object of size bytes, zeroed but for its address; what names the
 * kind for a report of memory running out. */
void *sim_add_object(struct objects *set, const void *addr, size_t size,
                     const char *what);
/* A destroyed object is forgotten, so that its memory may hold another. */
void sim_forget_object(struct objects *set, const void *addr);
/* The threads that wait as w says on object: how many, and, unless into
 * is NULL, they themselves in creation order. A wait's ready may count,
 * but not list into sim_choosable, which the choice is being made in. */
int sim_waiters(const struct wait *w, const void *object, struct thread **into);
/* What a thread waits for, for the deadlock report: format has one %s for
 * the name of the program's object of size bytes at addr, and one for the
 * thread t ("spins on spin lock %s, held by %s"). */
void sim_describe_wait(char *buf, size_t n, const char *format,
                       const void *addr, size_t size, const struct thread *t);
/* Misuse of the program's object of size bytes at addr: format says what
 * the thread does, with one %s for the object's name. */
_Noreturn void sim_misuse_of_object(const void *addr, size_t size,
                                    const char *format);
/* How a call of these primitives is made: by the C library, where the
 * runtime steps aside and for a thread that it did not start; not at all
 * once the process exits, when the model's objects are left as they are;
 * or in the model. A call by a thread that has finished in the model, on
 * its way out of the C library (a destructor of its thread-specific data),
 * is refused by its name, call. */
enum sim_route { SIM_BY_LIBRARY, SIM_NOT_AT_ALL, SIM_IN_MODEL };
enum sim_route sim_route(const char *call);
/* Calls the C library's own definition of name, found at its first use,
 * with the arguments that follow. */
#define SIM_LIBRARY_CALL(name, ...)                                            \
    __extension__({                                                            \
        static void *found_;                                                   \
        __typeof__(&name) real_;                                               \
        *(void **)&real_ = sim_real_call(&found_, #name);                      \
        real_(__VA_ARGS__);                                                    \
    })

/* The start of a call of these primitives: it returns the C library's
 * own call's result where the runtime steps aside and 0 once the process
 * exits, and goes on, to be made in the model, otherwise. */
#define SIM_ROUTED(name, ...)                                                  \
    do {                                                                       \
        switch (sim_route(#name)) {                                            \
        case SIM_BY_LIBRARY:                                                   \
            return SIM_LIBRARY_CALL(name, __VA_ARGS__);                        \
        case SIM_NOT_AT_ALL:                                                   \
            return 0;                                                          \
        case SIM_IN_MODEL:                                                     \
            break;                                                             \
        }                                                                      \
    } while (0)

/* once.c */
/* A thread that ends while it runs the init routine of a pthread_once
 * (it calls pthread_exit there, or is cancelled) leaves the once as if it
 * had never been called: another caller runs the routine. Called by the
 * thread's end before it finishes in the model. */
void sim_once_abandoned(const struct thread *t);

/* cancel.c: deferred cancellation, acted on at the cancellation points. */
/* Whether a cancel request acts on t at a cancellation point: one is
 * pending and t has cancellation enabled. */
int sim_cancel_acts(const struct thread *t);
/* A cancellation point: if a cancel request acts on the running thread,
 * it runs its cleanup handlers and ends with PTHREAD_CANCELED, and the
 * call does not return. With big held (released if it acts); a call that
 * waits calls it before it lets go of what it holds (a condition's wait,
 * of its mutex). */
void sim_cancellation_point(void);
/* sim_wait at a cancellation point: a cancel request ends the wait as its
 * deadline would (a condition's waiter first takes its mutex again), and
 * then acts. Returns as sim_wait does otherwise. With big held. */
int sim_cancellable_wait(const struct wait *w, const void *object,
                         int64_t deadline);

/* clock.c */
extern int64_t sim_now; /* virtual nanoseconds since the start */
void sim_clock_start(void);
/* The virtual time at which a clock reads abstime: the deadline of a timed
 * wait. -1 for a time that is not one (nanoseconds out of range) or a
 * clock that the runtime does not know. */
int64_t sim_deadline(clockid_t clock, const struct timespec *abstime);
/* No thread can run: the clock jumps to the earliest wake-up or timer, or
 * to the stop if it comes first; with neither, the run deadlocks. */
void sim_advance_clock(void);
/* Whether a deadline or a timer is still to come for the clock to go to. */
int sim_clock_can_move(void);
/* Whether the stop's signal, or a timer's that ends the process, has been
 * sent: the run has reached its end, and a program that still makes a
 * step is ended (sim_ran_on). */
int sim_stop_sent(void);
/* That signal. */
int sim_sent_signal(void);
/* The signal of an expired timer ends the process by its default action:
 * the record ends, as at the stop, and the signal is raised. */
_Noreturn void sim_end_by_signal(int signo);
/* The running thread sleeps for ns virtual nanoseconds (SIM_NEVER: until
 * a signal, in the call named forever for the deadlock report). Returns the
 * time left if a signal woke it early, else 0. */
int64_t sim_sleep(int64_t ns, const char *forever);
/* What a valid clock reads, in nanoseconds; the clocks that the runtime
 * models, with or without a calendar date. */
int64_t sim_reading(clockid_t clock);
/* 0 for a clock that the runtime models, EINVAL for none; a CPU-time clock
 * named by a process or thread, which the runtime cannot read, is refused
 * by name in call. */
int sim_check_clock(clockid_t clock, const char *call);

/* timer.c: alarm, the interval timer and the POSIX timers. */
/* The earliest expiry at which the clock must stop, or INT64_MAX. */
int64_t sim_timer_next(void);
/* The clock has come to sim_now: every timer due by then fires. */
void sim_timers_fire(void);
/* Raises the signals sent to the running thread, with big released. */
void sim_deliver_signals(void);
/* A signal sent within the process, at this step: to the thread to, or,
 * to NULL, to the process (the main thread while it lives, else the live
 * thread of the lowest number). It does what its disposition says: if
 * caught, the thread raises it on itself when it next leaves the runtime
 * with its turn, and a sleep of its ends early. With big held. */
void sim_send_signal(struct thread *to, int signo);

/* signal.c: the C library's raise, for the runtime's own signals; the
 * program's raise is the model's. */
int sim_real_raise(int signo);
/* Whether t sleeps, and a signal that comes now wakes it early. */
void sim_interrupt(struct thread *t);
int sim_asleep(const struct thread *t);

/* watchdog.c */
/* Starts watching the running thread, if the settings ask for it. */
void sim_watchdog_start(void);
/* The watchdog's kernel thread id: -1 without a watchdog, 0 until it has
 * begun. */
pid_t sim_watchdog_thread(void);

/* server.c: the fork server (paintshop_sim --serve). */
/* Reads PAINTSHOP_SIM_SERVE and notes what the program starts with; at the
 * runtime's start, after the settings. */
void sim_serve_init(void);
/* The run's process as a run needs it: the stop's signal at its default
 * action and unblocked, and the process on the one CPU that it runs on. At
 * the run's start, once its settings are read. */
void sim_take_process(void);
/* Whether the process is a fork server. */
int sim_serving(void);
/* Whether the server forks a schedule, which does not step aside. */
int sim_forking_schedule(void);
/* The program does what a schedule's settings would change (what, after
 * "it"): a server refuses to serve it if it does so before main. */
void sim_prefix_use(const char *what);
/* At main: a server serves schedules, and returns in each one's process,
 * ready for its main; otherwise nothing. */
void sim_serve(void);

/* rand.c */
/* Reads the scripted values of rand; NULL, or what is wrong with them. */
const char *sim_read_rand_script(const char *text);
/* A created thread draws from its group of the script, if there is one. */
void sim_rand_born(struct thread *t);

/* choose.c: every choice of the run is made here. */
enum choice { CHOOSE_THREAD, CHOOSE_WAITER, CHOOSE_SPURIOUS };
void sim_choose_init(void);
void sim_thread_born(struct thread *t);
/* Picks one of n threads (n >= 1), which the runtime lists by id, for the
 * running thread (NULL if there is none). */
struct thread *sim_choose_thread(struct thread *running, struct thread **ts,
                                 int n);
/* Picks one of n options (n >= 1) of some other kind. */
int sim_choose(enum choice kind, int n);
/* The schedule so far, as a string that replays it; valid until the next
 * call. */
const char *sim_schedule(void);
/* The preemptions so far, "CHOICE:OPTION ...": each choice (from 0) at
 * which the running thread could have gone on, as OPTION, but another was
 * chosen; empty if none. Valid until the next call. */
const char *sim_preemptions(void);
/* The other choices off the default order so far, "CHOICE ...": each
 * choice (from 0) at which the running thread could not go on, or that is
 * not of a thread, and an option other than 0 was taken; empty if none.
 * Valid until the next call. */
const char *sim_departures(void);

/* races.c: the race detector, for a program compiled with
 * -fsanitize=thread, whose access calls (access.c) it judges. What happens
 * before what, it learns from the modelled primitives, each of which tells
 * it, with big held and by the running thread, what the thread acquires
 * and releases, on the program's object (the mutex, the semaphore...) or
 * on the model's own (a thread's end, for its joiner). Until the program
 * makes its first access call, none of it costs more than a test. */
/* The running thread takes what was released on object. */
void sim_hb_acquire(const void *object);
/* The running thread takes only what sim_hb_release gave object, not what
 * sim_hb_release_read did: a read-write lock's reader, which follows the
 * writers but not the other readers. */
void sim_hb_acquire_read(const void *object);
/* The running thread gives object what it has done so far. */
void sim_hb_release(const void *object);
/* The same, as a read-write lock's reader, for its writers alone. */
void sim_hb_release_read(const void *object);
/* The running thread creates child: all that it has done so far comes
 * before all that the child does. */
void sim_hb_created(const struct thread *child);
/* The running thread hands t what t waited for (a wait's go or time_out):
 * t takes what was released on object, as sim_hb_acquire would. */
void sim_hb_acquire_for(const struct thread *t, const void *object);
/* The running thread finishes: its stack, with its static thread-local
 * storage, may hold another thread's next, and its shadow is forgotten. */
void sim_races_thread_ends(void);
/* access.c: finds the allocator's own free and realloc, past the
 * runtime's, which forget the shadow of what they give back. */
void sim_find_allocator(void);

/* One of the two accesses of a race, as its report gives it. */
struct sim_access {
    const struct thread *thread;
    int write;      /* a write; else a read */
    int atomic;     /* made by an atomic operation */
    const void *pc; /* the program's instruction that made it */
    int64_t time;   /* virtual nanoseconds */
};
/* report.c: two accesses to the size bytes at addr, one of them at least a
 * write, with neither before the other: earlier, and the running thread's
 * own, later. The report ends the run with SIM_EXIT_RACE, unless the
 * settings ask for every race (all_races), when it returns and the run
 * goes on. */
void sim_race(const void *addr, size_t size, const struct sim_access *earlier,
              const struct sim_access *later);
/* The status that the process ends with when it exits with status: once
 * a race has been reported under all_races, SIM_EXIT_RACE, given once with
 * the command that replays the whole run; status itself at every other
 * call, and for the end that a report brings. */
int sim_end_status(int status);

/* record.c */
void sim_record_open(void);
/* The program's GNU build-id in hexadecimal, as the record names it; empty
 * if it has none. */
const char *sim_build_id(void);
void sim_record(const struct thread *t, const char *kind, const char *text,
                size_t n);
void sim_record_end(void);
void sim_note_output(const char *s, size_t n);

/* report.c: reports end the run; their lines go to standard error. */
/* What the reports need of the program, read while its main thread lives:
 * once that has ended, the process's files in /proc can no longer be
 * read. */
void sim_know_program(int argc, char **argv);
void sim_say(const char *format, ...) __attribute__((format(printf, 1, 2)));
/* The one name of a thread: "main", or its creation number after prefix;
 * "-" for none. */
const char *sim_thread_name(const struct thread *t, const char *prefix,
                            char *buf, size_t size);
/* The program's name of the object of size bytes at addr: a variable's
 * name, an element or a field of one ("parts[2]", "shop+8"), or its
 * address. */
const char *sim_object_name(const void *addr, size_t size, char *buf, size_t n);
const char *sim_mutex_name(const struct mutex *m, char *buf, size_t size);
const char *sim_cond_name(const void *cond, char *buf, size_t size);
_Noreturn void sim_end_run(int status);
_Noreturn void sim_deadlock(void);
/* The program goes on after the stop's signal. */
_Noreturn void sim_ran_on(void);
_Noreturn void sim_misuse(const char *format, ...)
    __attribute__((format(printf, 1, 2)));
/* Misuse of a mutex, or of a condition: format says what the thread does,
 * with one %s for the object's name. */
_Noreturn void sim_misuse_of_mutex(const struct mutex *m, const char *format);
_Noreturn void sim_misuse_of_cond(const void *cond, const char *format);
_Noreturn void sim_unmodelled(const char *call);
/* A thread ran for the watchdog's limit without a synchronisation point,
 * in the function of the program at where (NULL if not known). */
_Noreturn void sim_hung(const struct thread *t, const void *where);
/* The running thread t waits on the real clock in a system call of that
 * name, which the runtime does not see, in the function at where. */
_Noreturn void sim_real_sleep(const struct thread *t, const char *call,
                              const void *where);
_Noreturn void sim_livelock(void);
/* The kernel's thread tid, in the process, is none that the runtime
 * started. */
_Noreturn void sim_unseen_thread(pid_t tid);
/* Whether an address lies in the executable, and the function of the
 * executable at an address, from its symbol table; NULL if none. */
int sim_in_program(const void *addr);
/* Where the loaded object that holds an address lies in memory. */
void sim_loaded_range(const void *addr, uintptr_t *low, uintptr_t *high);
const char *sim_function_name(const void *addr, char *buf, size_t size);
_Noreturn void sim_diverged(const char *format, ...)
    __attribute__((format(printf, 1, 2)));
_Noreturn void sim_bad_setting(const char *name, const char *value,
                               const char *why);
/* The record cannot be opened or written (doing says which), for the
 * reason error: said once, and the run ends with SIM_EXIT_RECORD. */
_Noreturn void sim_cannot_record(const char *doing, int error);
_Noreturn void sim_out_of_memory(const char *what);
_Noreturn void sim_missing_calls(void);

#pragma GCC visibility pop

#endif
