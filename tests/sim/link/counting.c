/*
 * A program built as a user builds one whose accesses the runtime sees:
 * compiled with -fsanitize=thread, linked with paintshop_sim --link-flags.
 * Two threads count under a lock, in an atomic and in a place of their
 * own that main reads after joining them, so that however the threads are
 * run it prints the same totals and ends with the status that its
 * argument gives.
 */
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>

enum { THREADS = 2, ROUNDS = 50 };

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static long locked_total;
static atomic_long atomic_total;
static long own_totals[THREADS];

static void *count(void *arg) {
    long *own = arg;
    for (int i = 0; i < ROUNDS; i++) {
        pthread_mutex_lock(&lock);
        locked_total++;
        pthread_mutex_unlock(&lock);
        atomic_fetch_add(&atomic_total, 1);
        (*own)++;
    }
    return NULL;
}

int main(int argc, char **argv) {
    pthread_t threads[THREADS];
    for (int i = 0; i < THREADS; i++)
        if (pthread_create(&threads[i], NULL, count, &own_totals[i]) != 0) {
            fputs("cannot start a thread\n", stderr);
            return 1;
        }
    for (int i = 0; i < THREADS; i++)
        pthread_join(threads[i], NULL);
    printf("locked %ld, atomic %ld, own %ld and %ld\n", locked_total,
           atomic_load(&atomic_total), own_totals[0], own_totals[1]);
    return argc > 1 ? atoi(argv[1]) : 0;
}
