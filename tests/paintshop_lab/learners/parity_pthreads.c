/* The parity shop as a learner writes it in C with POSIX threads: one
 * routine for every part, which looks its worker up in a table of the two,
 * each with its busy flag and its condition variable under the shop's one
 * mutex. Its lines and its rules are the parity shop's.
 *
 * Built with LOST_WAKE_UP, a part that has its dryer place first wakes a
 * part that waits for its worker and then marks the worker free, each
 * under the mutex taken anew: a part woken in between finds the worker
 * still busy and waits again, and nobody wakes it once the worker is
 * free.
 *
 * Built with GIVES_WORKER_UP_EARLY, a painted part gives its worker up
 * before it waits for a dryer place, so that another part is painted at
 * that worker while this one still waits. */
#define _POSIX_C_SOURCE 200809L

#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#define PARTS 5
#define DRYER_PLACES 2
#define DRYING_TIME 2

struct worker {
    int number;
    int busy; /* guarded by mutex */
    pthread_cond_t cond;
    const char *dryer_wait; /* the line of its parts that wait */
};

static pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t cond_susara = PTHREAD_COND_INITIALIZER; /* mutex */
static int susara = 0; /* parts in the dryer; guarded by mutex */

static struct worker workers[2] = {
    {1, 0, PTHREAD_COND_INITIALIZER, "\tRADNIK 1 CEKA SUSARU, DEO %ld\n"},
    {2, 0, PTHREAD_COND_INITIALIZER, "\t--- RADNIK 2 CEKA SUSARU, DEO %ld\n"},
};

static int draw(int low, int high) {
    return rand() % (high - low + 1) + low;
}

#ifdef LOST_WAKE_UP
/* Calls the next part to the worker, and then frees the worker: each takes
 * the mutex for itself. */
static void call_next(struct worker *w) {
    pthread_mutex_lock(&mutex);
    pthread_cond_signal(&w->cond);
    pthread_mutex_unlock(&mutex);
}

static void set_free(struct worker *w) {
    pthread_mutex_lock(&mutex);
    w->busy = 0;
    pthread_mutex_unlock(&mutex);
}
#else
/* Called with mutex held. */
static void give_up(struct worker *w) {
    w->busy = 0;
    pthread_cond_signal(&w->cond);
}
#endif

static void *part_thread(void *arg) {
    long part = (long)(intptr_t)arg;
    struct worker *w = &workers[part % 2];
    int delay = draw(1, 10);
    int painting_time = draw(1, 3);
    int layers = draw(1, 3);

    sleep((unsigned)delay);
    printf("DEO %ld SLOJEVA %d STIGAO ZA %d sekundi\n", part, layers, delay);

    for (int layer = 1; layer <= layers; layer++) {
        pthread_mutex_lock(&mutex);
        printf("\t--- RADNIK %d, STIZE DEO %ld, SLOJ %d\n", w->number, part,
               layer);
        while (w->busy) {
            printf("\t--- RADNIK %d JE ZAUZET, CEKA DEO %ld\n", w->number,
                   part);
            pthread_cond_wait(&w->cond, &mutex);
        }
        w->busy = 1;
        pthread_mutex_unlock(&mutex);

        printf("\t--- RADNIK %d, DEO %ld, SLOJ %d, FARBA %d sekundi\n",
               w->number, part, layer, painting_time);
        sleep((unsigned)painting_time);

        pthread_mutex_lock(&mutex);
#ifdef GIVES_WORKER_UP_EARLY
        give_up(w);
#endif
        while (susara >= DRYER_PLACES) {
            printf(w->dryer_wait, part);
            pthread_cond_wait(&cond_susara, &mutex);
        }
        susara++;
#if !defined(GIVES_WORKER_UP_EARLY) && !defined(LOST_WAKE_UP)
        give_up(w);
#endif
        pthread_mutex_unlock(&mutex);
#ifdef LOST_WAKE_UP
        call_next(w);
        set_free(w);
#endif

        printf("\t--- DEO %ld, SLOJ %d, SUSI %d sekundi\n", part, layer,
               DRYING_TIME);
        sleep(DRYING_TIME);

        pthread_mutex_lock(&mutex);
        printf("\t--- DEO %ld, SLOJ %d, ZAVRSIO SUSENJE\n", part, layer);
        susara--;
        pthread_cond_broadcast(&cond_susara);
        pthread_mutex_unlock(&mutex);
    }

    printf("!!! DEO %ld ZAVRSEN CEO PROCES\n", part);
    return NULL;
}

int main(void) {
    srand((unsigned)time(NULL));
    puts("SVAKI DEO STIZE U T VREMENSKOM TRENUTKU\n");

    pthread_t parts[PARTS];
    for (long i = 0; i < PARTS; i++)
        pthread_create(&parts[i], NULL, part_thread, (void *)(intptr_t)i);
    for (long i = 0; i < PARTS; i++)
        pthread_join(parts[i], NULL);
    return 0;
}
