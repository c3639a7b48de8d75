/*
 * Check-then-act on an atomic. Two threads each claim a prize by testing an
 * atomic flag and then setting it: two atomic operations, where one that
 * tests and sets at once (an exchange, or a compare-and-exchange) was
 * needed. A thread held up between its test and its set lets the other
 * find the flag still clear, and both claim the prize. Every access to the
 * flag and the count of winners is atomic, so there is no data race: the
 * program is wrong in what it computes, not in how it touches memory. The
 * main thread joins both, prints how many claimed the prize, and exits with
 * 1 if that is not one.
 */
#define _POSIX_C_SOURCE 200809L
#include <pthread.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>

enum { THREADS = 2 };

static atomic_int claimed; /* whether the prize is taken */
static atomic_int winners; /* how many threads took it */

static void *claim(void *arg) {
    int me = (int)(intptr_t)arg;
    if (atomic_load(&claimed) == 0) { /* the test */
        atomic_store(&claimed, 1);    /* and, apart from it, the set */
        atomic_fetch_add(&winners, 1);
        printf("thread %d claims the prize\n", me);
    }
    return NULL;
}

int main(void) {
    pthread_t thread[THREADS];
    for (int i = 0; i < THREADS; i++)
        if (pthread_create(&thread[i], NULL, claim, (void *)(intptr_t)i) != 0)
            return 2;
    for (int i = 0; i < THREADS; i++)
        pthread_join(thread[i], NULL);
    int n = atomic_load(&winners);
    printf("%d %s\n", n, n == 1 ? "winner" : "winners");
    return n == 1 ? 0 : 1;
}
