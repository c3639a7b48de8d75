/* The endless shop as a learner writes it in C with POSIX threads: the
 * stations are counts under one mutex, each with a condition variable
 * that is broadcast whenever a place comes free, and a station is taken
 * and given back by a function of its own. Its lines and its rules are the
 * endless shop's.
 *
 * Built with WAITS_IN_AN_IF, a part waits for a station in an if: woken by
 * a broadcast with others, it takes a place whether or not one is still
 * free.
 *
 * Built with DRAWS_ONCE, a part draws its delay, painting time and layers
 * once, before its first cycle, and every later cycle repeats them. */
#define _POSIX_C_SOURCE 200809L

#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#define PARTS 10
#define WORKERS 2
#define DRYER_PLACES 3
#define DRYING_TIME 2

struct station {
    int taken; /* guarded by mutex */
    int places;
    pthread_cond_t cond; /* with mutex */
    const char *count_line;
};

static pthread_mutex_t mutex;
static struct station radnici = {0, WORKERS, PTHREAD_COND_INITIALIZER,
                                 "-> BROJ ZAUZETIH RADNIKA: %d\n"};
static struct station susara = {0, DRYER_PLACES, PTHREAD_COND_INITIALIZER,
                                "-> BROJ DELOVA U SUSARI: %d\n"};

static int draw(int low, int high) {
    return rand() % (high - low + 1) + low;
}

/* Called with mutex held. */
static void take(struct station *s) {
#ifdef WAITS_IN_AN_IF
    if (s->taken == s->places)
#else
    while (s->taken == s->places)
#endif
        pthread_cond_wait(&s->cond, &mutex);
    s->taken++;
    printf(s->count_line, s->taken);
}

/* Called with mutex held. */
static void give_back(struct station *s) {
    s->taken--;
    printf(s->count_line, s->taken);
}

static void *farbaj(void *arg) {
    long part = (long)(intptr_t)arg;
#ifdef DRAWS_ONCE
    long delay = draw(0, 10);
    long painting_time = draw(1, 11);
    int layers = draw(1, 5);
#endif
    for (;;) {
#ifndef DRAWS_ONCE
        long delay = draw(0, 10);
        long painting_time = draw(1, 11);
        int layers = draw(1, 5);
#endif
        sleep((unsigned)delay);
        printf("Deo %ld pristigao u farbaru. Treba da se predje %d slojeva.\n",
               part, layers);

        for (int layer = 1; layer <= layers; layer++) {
            pthread_mutex_lock(&mutex);
            take(&radnici);
            pthread_mutex_unlock(&mutex);

            printf("U toku je farbanje %ld dela %d. sloja koje traje %ld "
                   "sekundi.\n",
                   part, layer, painting_time);
            sleep((unsigned)painting_time);

            pthread_mutex_lock(&mutex);
            give_back(&radnici);
            printf("Zavrseno farbanje %ld dela %d sloja.\n", part, layer);
            pthread_cond_broadcast(&radnici.cond);
            pthread_mutex_unlock(&mutex);

            pthread_mutex_lock(&mutex);
            take(&susara);
            pthread_mutex_unlock(&mutex);

            printf("Deo %ld je u susari.\n", part);
            sleep(DRYING_TIME);
            printf("Deo %ld je zavrsio sa susenjem %d. sloja\n", part, layer);

            pthread_mutex_lock(&mutex);
            give_back(&susara);
            pthread_cond_broadcast(&susara.cond);
            pthread_mutex_unlock(&mutex);
        }

        printf("*** DEO %ld JE U POTPUNOSTI OBRADjEN. ***\n", part);
    }
    return NULL;
}

int main(void) {
    pthread_mutex_init(&mutex, NULL);

    pthread_t *parts = malloc(PARTS * sizeof *parts);
    for (long i = 0; i < PARTS; i++)
        pthread_create(&parts[i], NULL, farbaj, (void *)(intptr_t)i);
    for (long i = 0; i < PARTS; i++)
        pthread_join(parts[i], NULL);
    return 0;
}
