/*
 * Preloaded into a paint-shop program by the tests, beside libfaketime, to
 * steer what the clock cannot: the values of rand, whether srand is called,
 * and the failure of a thread start. Each is off unless its variable is set;
 * the programs themselves never read these variables.
 *
 *   PAINTSHOP_TEST_RAND    scripted rand values, one group per thread, as
 *                          the simulation runtime takes them
 *                          (sim/rand_script.h). Threads that were not
 *                          created by the program draw as usual.
 *   PAINTSHOP_TEST_FAIL    k: the k-th call of pthread_create (from 1) fails
 *                          with EAGAIN and starts nothing.
 *   PAINTSHOP_TEST_REPORT  a file to which every call of srand is appended
 *                          as a line "srand SEED".
 *
 * Under ThreadSanitizer the runtime's own background thread keeps a process
 * alive after the last of its threads has ended, so a program whose main
 * thread ends with pthread_exit would never exit. There the preload counts
 * the program's threads and calls exit(0) when the last one ends, which is
 * what the C library does without the sanitizer.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "rand_script.h"

/* Written once by the constructor, before the program runs; read-only then. */
static struct rand_script script;
static long fail_at;

static int (*real_pthread_create)(pthread_t *, const pthread_attr_t *,
                                  void *(*)(void *), void *);
static void (*real_pthread_exit)(void *);
static int (*real_rand)(void);
static void (*real_srand)(unsigned);

/* Both present only when the program runs under ThreadSanitizer: its
 * entry point, which the access library and the simulation runtime define
 * too, for a program built to show them its accesses, and a function that
 * every sanitizer's runtime has and they do not. Weak references, not a
 * failed dlsym, whose error buffer the C library never frees. */
extern void __tsan_init(void) __attribute__((weak));
extern void __sanitizer_print_stack_trace(void) __attribute__((weak));

static long creates;          /* updated atomically */
static int count_threads;     /* set when running under ThreadSanitizer */
static long live_threads = 1; /* the main thread; updated atomically */
static __thread long thread_group = -1; /* -1: not a scripted thread */
static __thread int thread_draws;

static void die(const char *what) {
    fprintf(stderr, "paintshop test preload: %s\n", what);
    abort();
}

__attribute__((constructor)) static void setup(void) {
    const char *text = getenv("PAINTSHOP_TEST_RAND");
    const char *why;
    if (text != NULL && *text != '\0' &&
        (why = rand_script_read(text, &script)) != NULL)
        die(why);
    const char *fail = getenv("PAINTSHOP_TEST_FAIL");
    if (fail != NULL)
        fail_at = strtol(fail, NULL, 10);
    /* The POSIX way to turn dlsym's result into a function pointer. */
    *(void **)&real_pthread_create = dlsym(RTLD_NEXT, "pthread_create");
    *(void **)&real_pthread_exit = dlsym(RTLD_NEXT, "pthread_exit");
    *(void **)&real_rand = dlsym(RTLD_NEXT, "rand");
    *(void **)&real_srand = dlsym(RTLD_NEXT, "srand");
    if (real_pthread_create == NULL || real_pthread_exit == NULL ||
        real_rand == NULL || real_srand == NULL)
        die("cannot find the calls to wrap");
    count_threads =
        __tsan_init != NULL && __sanitizer_print_stack_trace != NULL;
}

struct start {
    void *(*routine)(void *);
    void *arg;
    long group;
};

/* A thread of the program ends, by pthread_exit or by returning. */
static void thread_ends(void) {
    if (count_threads &&
        __atomic_sub_fetch(&live_threads, 1, __ATOMIC_SEQ_CST) == 0)
        exit(0);
}

static void *wrapped_start(void *p) {
    struct start s = *(struct start *)p;
    free(p);
    thread_group = s.group;
    void *result = s.routine(s.arg);
    thread_ends();
    return result;
}

void pthread_exit(void *result) {
    thread_ends();
    real_pthread_exit(result);
    __builtin_unreachable();
}

int pthread_create(pthread_t *thread, const pthread_attr_t *attr,
                   void *(*routine)(void *), void *arg) {
    long k = __atomic_add_fetch(&creates, 1, __ATOMIC_SEQ_CST);
    if (k == fail_at)
        return EAGAIN;
    if (script.groups == 0 && !count_threads)
        return real_pthread_create(thread, attr, routine, arg);

    struct start *s = malloc(sizeof *s);
    if (s == NULL)
        return EAGAIN;
    s->routine = routine;
    s->arg = arg;
    s->group = script.groups == 0 ? -1 : k - 1;
    if (count_threads)
        __atomic_add_fetch(&live_threads, 1, __ATOMIC_SEQ_CST);
    int rc = real_pthread_create(thread, attr, wrapped_start, s);
    if (rc != 0) {
        free(s);
        if (count_threads)
            __atomic_sub_fetch(&live_threads, 1, __ATOMIC_SEQ_CST);
    }
    return rc;
}

int rand(void) {
    if (thread_group < 0)
        return real_rand();
    return rand_script_value(&script, thread_group, thread_draws++);
}

void srand(unsigned seed) {
    const char *report = getenv("PAINTSHOP_TEST_REPORT");
    if (report != NULL) {
        FILE *f = fopen(report, "a");
        if (f != NULL) {
            fprintf(f, "srand %u\n", seed);
            fclose(f);
        }
    }
    real_srand(seed);
}
