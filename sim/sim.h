/*
 * The simulation runtime's own declarations, shared by its source files and
 * seen by nothing else. The runtime is preloaded into an unmodified pthread
 * program: it runs the program's threads one at a time on a virtual clock,
 * and at every synchronisation point lets the strategy choose which enabled
 * thread runs next.
 */
#ifndef PAINTSHOP_SIM_H
#define PAINTSHOP_SIM_H

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>

/* Nothing of the runtime's own is seen from outside it: only the calls
 * that it takes over are. */
#pragma GCC visibility push(hidden)

/* How a run ends when the runtime ends it. */
enum {
    EXIT_DEADLOCK = 80,    /* no thread can run and none sleeps */
    EXIT_MISUSE = 81,      /* a lock or a condition used against its rules */
    EXIT_UNMODELLED = 82,  /* a call that the runtime does not model */
    EXIT_DIVERGED = 83,    /* the replay string does not fit the run */
    EXIT_BAD_SETTING = 84, /* an environment setting it cannot read */
};

enum thread_state {
    RUNNABLE, /* may run */
    LOCKING,  /* wants mutex, and may run once it is free */
    WAITING,  /* on cond, to take mutex again once woken */
    SLEEPING, /* until wake */
    JOINING,  /* until joined has finished */
    FINISHED,
};

struct mutex {
    const void *addr;     /* the program's pthread_mutex_t */
    struct thread *owner; /* NULL when free */
};

struct thread {
    int id; /* 0 for main, k + 1 for the k-th created */
    enum thread_state state;
    struct mutex *mutex;   /* LOCKING and WAITING */
    const void *cond;      /* WAITING */
    int64_t wake;          /* SLEEPING: virtual nanoseconds */
    struct thread *joined; /* JOINING */
    pthread_t handle;
    pthread_cond_t gate; /* a real condition: waits here for its turn */
    int64_t priority;    /* the PCT strategy's */
    int rand_group;      /* its creation number if rand is scripted, or -1 */
    long draws;
    void *(*routine)(void *);
    void *arg;
};

/* The settings of the run, read once from the environment. */
struct settings {
    int64_t start; /* calendar seconds at virtual time 0 */
    uint64_t seed;
    int pct_depth; /* 0: the random strategy */
    int64_t pct_steps;
    const char *replay; /* NULL: no replay */
    int64_t stop_at;    /* virtual nanoseconds; -1: no stop */
    int stop_signal;
    int spurious;
    const char *record; /* NULL: no record */
    long fail_start;    /* 0: none */
};

extern struct settings sim_settings;
extern int64_t sim_now; /* virtual nanoseconds since the start */

/* settings.c */
void sim_read_settings(void);
int sim_scripted_groups(void);
int sim_scripted_rand(struct thread *t);

/* choose.c: every choice of the run is made here. */
enum choice { CHOOSE_THREAD, CHOOSE_WAITER, CHOOSE_SPURIOUS };
void sim_choose_init(void);
void sim_thread_born(struct thread *t);
/* Picks one of n threads (n >= 1), which the runtime lists by id. */
struct thread *sim_choose_thread(struct thread *running, struct thread **ts,
                                 int n);
/* Picks one of n options (n >= 1) of some other kind. */
int sim_choose(enum choice kind, int n);
/* The schedule so far, as a string that replays it; static storage. */
const char *sim_schedule(void);

/* record.c */
void sim_record_open(void);
void sim_record(const struct thread *t, const char *kind, const char *text,
                size_t n);
void sim_record_end(void);
void sim_note_output(const char *s, size_t n);
const char *sim_thread_name(const struct thread *t, char *buf, size_t size);

/* report.c: reports end the run; their lines go to standard error. */
void sim_say(const char *format, ...) __attribute__((format(printf, 1, 2)));
const char *sim_object_name(const void *addr, size_t size, char *buf, size_t n);
void sim_print_replay(void);
_Noreturn void sim_end_run(int status);

/* runtime.c */
extern struct thread **sim_threads;
extern int sim_thread_count;
struct thread *sim_self(void);
void sim_big_lock(void);
void sim_big_unlock(void);
_Noreturn void sim_deadlock(void);
_Noreturn void sim_misuse(const char *format, ...)
    __attribute__((format(printf, 1, 2)));
_Noreturn void sim_unmodelled(const char *call);

#pragma GCC visibility pop

#endif
