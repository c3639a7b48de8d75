/* The random shop as a learner writes it in C with POSIX threads: a worker
 * is a struct of its lock, its condition variable and its busy flag, and
 * the dryer's count is a C11 atomic, under a lock and a condition variable
 * of the dryer's. Its lines and its rules are the random shop's.
 *
 * Built with TESTS_UNLOCKED, a part looks at the dryer's count without the
 * lock, since the count is atomic, and only then takes the lock to count
 * itself in: two parts that both find a place free both go in. */
#define _POSIX_C_SOURCE 200809L

#include <pthread.h>
#include <sched.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#define PARTS 5
#define WORKERS 2
#define DRYER_PLACES 2
#define DRYING_TIME 3

struct worker {
    pthread_mutex_t lock;
    pthread_cond_t free; /* with lock */
    int busy;            /* guarded by lock */
};

static struct worker workers[WORKERS];
static pthread_mutex_t mutex; /* the dryer's */
static pthread_cond_t cond;   /* a dryer place came free; with mutex */
static atomic_int susara;     /* parts in the dryer; changed under mutex */

static int draw(int width, int low) {
    return rand() % width + low;
}

static void *farbaj(void *arg) {
    long part = (long)(intptr_t)arg;
    int delay = draw(10, 0);
    int area = draw(5, 1);
    int layers = draw(3, 1);
    int number = draw(WORKERS, 0);
    struct worker *w = &workers[number];

    sleep((unsigned)delay);
    printf("Deo %ld je dosao  u farbaru kod %d radnika u trenutku %d ima "
           "povrsinu %d i na njega je potrebno naneti %d slojeva\n",
           part, number, delay, area, layers);

    pthread_mutex_lock(&w->lock);
    while (w->busy)
        pthread_cond_wait(&w->free, &w->lock);
    printf("Radnik %d pocinje nanosenje slojeva na deo %ld i trajace %d s\n",
           number, part, area * layers);
    w->busy = 1;
    pthread_mutex_unlock(&w->lock);

    sleep((unsigned)(area * layers));

    pthread_mutex_lock(&w->lock);
    printf("Radnik %d je zavrsion nanosenje farbe za deo %ld\n", number, part);
    w->busy = 0;
    pthread_cond_broadcast(&w->free);
    pthread_mutex_unlock(&w->lock);

#ifdef TESTS_UNLOCKED
    while (atomic_load(&susara) == DRYER_PLACES)
        sched_yield();
    pthread_mutex_lock(&mutex);
#else
    pthread_mutex_lock(&mutex);
    while (atomic_load(&susara) == DRYER_PLACES)
        pthread_cond_wait(&cond, &mutex);
#endif
    atomic_fetch_add(&susara, 1);
    printf("Deo je %ld je u susari i susenje ce trajati %d s\n", part,
           DRYING_TIME);
    pthread_mutex_unlock(&mutex);

    sleep(DRYING_TIME);

    pthread_mutex_lock(&mutex);
    atomic_fetch_sub(&susara, 1);
    printf("Gotovo je susenje za deo %ld \n", part);
    pthread_cond_broadcast(&cond);
    pthread_mutex_unlock(&mutex);
    return NULL;
}

int main(void) {
    pthread_mutex_init(&mutex, NULL);
    pthread_cond_init(&cond, NULL);
    for (int i = 0; i < WORKERS; i++) {
        pthread_mutex_init(&workers[i].lock, NULL);
        pthread_cond_init(&workers[i].free, NULL);
        workers[i].busy = 0;
    }

    pthread_t parts[PARTS];
    for (long i = 0; i < PARTS; i++)
        pthread_create(&parts[i], NULL, farbaj, (void *)(intptr_t)i);
    for (long i = 0; i < PARTS; i++)
        pthread_join(parts[i], NULL);

    for (int i = 0; i < WORKERS; i++) {
        pthread_mutex_destroy(&workers[i].lock);
        pthread_cond_destroy(&workers[i].free);
    }
    pthread_mutex_destroy(&mutex);
    pthread_cond_destroy(&cond);
    return 0;
}
