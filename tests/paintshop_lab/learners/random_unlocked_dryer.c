/* The random shop as a learner writes it in C with POSIX threads, after
 * the shop's own layout: a lock, a condition variable and a busy flag for
 * each worker, and the dryer's count, a plain int, under the dryer's lock
 * and condition variable. Its lines and its rules are the random shop's.
 *
 * Its part takes a free dryer place by a shortcut: it looks at the count
 * without the dryer's lock and, finding a place, counts itself in at once,
 * and takes the lock only to print its line. Nothing lies between the look
 * and the count but two plain accesses, so a schedule that switches threads
 * only at the calls of the threads' library never comes between them, and
 * every such schedule keeps the dryer's capacity; another part that looks
 * between the two finds the same place free. It is a data race on the
 * count: the look is ordered by nothing against the counts of the others.
 *
 * Built with LOOKS_UNDER_THE_LOCK, the part looks under the lock, as the
 * shop does: its correct twin. */
#define _POSIX_C_SOURCE 200809L

#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#define PARTS 5
#define WORKERS 2
#define DRYER_PLACES 2
#define DRYING_TIME 3

static pthread_mutex_t mutex; /* the dryer's */
static pthread_cond_t cond;   /* a dryer place came free; with mutex */
static int susara;            /* parts in the dryer */
static pthread_mutex_t radnici[WORKERS];
static pthread_cond_t radnici_cond[WORKERS]; /* with radnici[w] */
static int radnici_flag[WORKERS];            /* guarded by radnici[w] */

static int draw(int width, int low) {
    return rand() % width + low;
}

/* Waits under the dryer's lock, which the caller holds, for a free place,
 * and counts the part in. */
static void wait_for_a_place(void) {
    while (susara == DRYER_PLACES)
        pthread_cond_wait(&cond, &mutex);
    susara++;
}

static void *farbaj(void *arg) {
    long part = (long)(intptr_t)arg;
    int delay = draw(10, 0);
    int area = draw(5, 1);
    int layers = draw(3, 1);
    int w = draw(WORKERS, 0);

    sleep((unsigned)delay);
    printf("Deo %ld je dosao  u farbaru kod %d radnika u trenutku %d ima "
           "povrsinu %d i na njega je potrebno naneti %d slojeva\n",
           part, w, delay, area, layers);

    int t = area * layers;
    pthread_mutex_lock(&radnici[w]);
    while (radnici_flag[w] > 0)
        pthread_cond_wait(&radnici_cond[w], &radnici[w]);
    printf("Radnik %d pocinje nanosenje slojeva na deo %ld i trajace %d s\n", w,
           part, t);
    radnici_flag[w] = 1;
    pthread_mutex_unlock(&radnici[w]);

    sleep((unsigned)t);

    pthread_mutex_lock(&radnici[w]);
    printf("Radnik %d je zavrsion nanosenje farbe za deo %ld\n", w, part);
    radnici_flag[w] = 0;
    pthread_cond_broadcast(&radnici_cond[w]);
    pthread_mutex_unlock(&radnici[w]);

#ifdef LOOKS_UNDER_THE_LOCK
    pthread_mutex_lock(&mutex);
    wait_for_a_place();
#else
    if (susara < DRYER_PLACES) {
        susara++;
        pthread_mutex_lock(&mutex);
    } else {
        pthread_mutex_lock(&mutex);
        wait_for_a_place();
    }
#endif
    printf("Deo je %ld je u susari i susenje ce trajati %d s\n", part,
           DRYING_TIME);
    pthread_mutex_unlock(&mutex);

    sleep(DRYING_TIME);

    pthread_mutex_lock(&mutex);
    susara--;
    printf("Gotovo je susenje za deo %ld \n", part);
    pthread_cond_broadcast(&cond);
    pthread_mutex_unlock(&mutex);
    pthread_exit(NULL);
}

int main(void) {
    pthread_mutex_init(&mutex, NULL);
    pthread_cond_init(&cond, NULL);
    for (int w = 0; w < WORKERS; w++) {
        radnici_flag[w] = 0;
        pthread_mutex_init(&radnici[w], NULL);
        pthread_cond_init(&radnici_cond[w], NULL);
    }

    pthread_t parts[PARTS];
    for (long i = 0; i < PARTS; i++)
        pthread_create(&parts[i], NULL, farbaj, (void *)(intptr_t)i);
    for (long i = 0; i < PARTS; i++)
        pthread_join(parts[i], NULL);

    pthread_mutex_destroy(&mutex);
    pthread_cond_destroy(&cond);
    for (int w = 0; w < WORKERS; w++) {
        pthread_mutex_destroy(&radnici[w]);
        pthread_cond_destroy(&radnici_cond[w]);
    }
    return 0;
}
