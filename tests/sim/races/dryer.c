/*
 * A dryer of two places and four parts, as in a paint shop, whose parts
 * wait for a free place by testing the count of parts inside without the
 * dryer's lock: a part sleeps a second while the dryer is full, and takes
 * the lock only to count itself in. Between its test and its lock another
 * part may take the last place, and then three parts dry at once. The
 * count read without the lock is a data race with the writes that the
 * other parts make under it.
 *
 * Each part, once it has counted itself in, sees under the lock how many
 * parts are inside; if that is more than the dryer holds, it prints
 * "capacity broken", and the program exits with 1 once all are done.
 *
 * Built with LOCKED defined, it is the same shop done right: a part tests
 * the count under the lock and waits on the dryer's condition variable
 * while the dryer is full.
 */
#define _POSIX_C_SOURCE 200809L
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <unistd.h>

enum { PARTS = 4, PLACES = 2, DRYING = 2 };

static pthread_mutex_t dryer_mutex = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t dryer_cond = PTHREAD_COND_INITIALIZER;
static int dryer_count; /* parts in the dryer, under dryer_mutex */
static int broken;      /* parts that found the dryer over its capacity, under
                           dryer_mutex */

/* A part's one stay in the dryer. Every access to the count is made here,
 * in the thread's own start routine, so that a report names it whatever
 * the compiler inlines. */
static void *part(void *arg) {
    long index = (long)(intptr_t)arg;
#ifdef LOCKED
    pthread_mutex_lock(&dryer_mutex);
    while (dryer_count >= PLACES)
        pthread_cond_wait(&dryer_cond, &dryer_mutex);
#else
    while (dryer_count >= PLACES) /* ACCESS: the test without the lock */
        sleep(1);
    pthread_mutex_lock(&dryer_mutex);
#endif
    int inside = ++dryer_count; /* ACCESS: the part counts itself in */
    if (inside > PLACES)
        broken++;
    pthread_mutex_unlock(&dryer_mutex);
    if (inside > PLACES)
        printf("part %ld dries: capacity broken, %d parts inside\n", index,
               inside);
    else
        printf("part %ld dries\n", index);
    sleep(DRYING);
    pthread_mutex_lock(&dryer_mutex);
    dryer_count--; /* ACCESS: the part counts itself out */
    pthread_cond_broadcast(&dryer_cond);
    pthread_mutex_unlock(&dryer_mutex);
    return NULL;
}

int main(void) {
    pthread_t thread[PARTS];
    for (long i = 0; i < PARTS; i++)
        if (pthread_create(&thread[i], NULL, part, (void *)(intptr_t)i) != 0)
            return 2;
    for (int i = 0; i < PARTS; i++)
        pthread_join(thread[i], NULL);
    return broken > 0 ? 1 : 0;
}
