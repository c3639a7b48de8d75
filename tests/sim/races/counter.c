/*
 * An unlocked counter. Three threads each add one to a shared total three
 * times, reading it and writing it back without a lock. Nothing orders one
 * thread's accesses against another's, so the first pair of them from two
 * threads is a data race; and a thread held up between its read and its
 * write, while another thread writes, writes back a total that has lost the
 * other's addition. The main thread joins them all, prints the total, and
 * exits with 1 if an addition was lost.
 *
 * The total is volatile, as learners often write it in the hope that it
 * helps: it keeps each read and write where the program makes it, at every
 * optimisation, so that every addition is two accesses on two lines of its
 * own; it orders nothing between the threads.
 */
#define _POSIX_C_SOURCE 200809L
#include <pthread.h>
#include <stdio.h>

enum { THREADS = 3, ADDITIONS = 3 };

static volatile int total;

static void *add(void *arg) {
    (void)arg;
    for (int i = 0; i < ADDITIONS; i++) {
        int seen = total; /* ACCESS: the addition's read */
        total = seen + 1; /* ACCESS: the addition's write */
    }
    return NULL;
}

int main(void) {
    pthread_t thread[THREADS];
    for (int i = 0; i < THREADS; i++)
        if (pthread_create(&thread[i], NULL, add, NULL) != 0)
            return 2;
    for (int i = 0; i < THREADS; i++)
        pthread_join(thread[i], NULL);
    printf("total %d\n", total);
    return total == THREADS * ADDITIONS ? 0 : 1;
}
