/* The fair shop as a learner writes it in C with POSIX threads: each
 * station is a struct of its lock, its condition variable, its count and
 * its waiting times, and one function takes a place at either station by
 * the stamp of the wait. A release broadcasts; an admission wakes nobody,
 * as the shop's policy gives it. Its lines and its rules are the fair
 * shop's.
 *
 * Built with HAND_OVER_HAND, a part that leaves a station keeps its lock
 * until it has the next station's, so that no part slips in between: from
 * the workers to the dryer and from the dryer back to the workers, the two
 * locks are taken in opposite orders, and two parts that move at once, one
 * each way, hold each other's lock for good. */
#define _POSIX_C_SOURCE 200809L

#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#define PARTS 6
#define DRYING_TIME 2
#define NOT_WAITING (-1)

struct station {
    pthread_mutex_t mutex;
    pthread_cond_t cond; /* with mutex */
    int places;
    int taken;              /* guarded by mutex */
    int waitingTime[PARTS]; /* guarded by mutex */
};

static struct station workers = {
    PTHREAD_MUTEX_INITIALIZER, PTHREAD_COND_INITIALIZER, 2, 0, {0}};
static struct station dryer = {
    PTHREAD_MUTEX_INITIALIZER, PTHREAD_COND_INITIALIZER, 1, 0, {0}};

static int canUnlock(long part, const int waitingTime[PARTS]) {
    for (int i = 0; i < PARTS; i++)
        if (waitingTime[i] != NOT_WAITING && waitingTime[i] < waitingTime[part])
            return 0;
    return 1;
}

/* Takes a place at s. A part that comes from another station still holds
 * that one's lock, given as from, and lets it go once it has s's. */
static void enter(struct station *s, long part, struct station *from) {
    pthread_mutex_lock(&s->mutex);
    if (from != NULL)
        pthread_mutex_unlock(&from->mutex);
    s->waitingTime[part] = (int)time(NULL);
    while (s->taken == s->places || !canUnlock(part, s->waitingTime))
        pthread_cond_wait(&s->cond, &s->mutex);
    s->taken++;
    s->waitingTime[part] = NOT_WAITING;
    pthread_mutex_unlock(&s->mutex);
}

/* Gives a place at s back. Returns the station whose lock the part still
 * holds, if any. */
static struct station *leave(struct station *s) {
    pthread_mutex_lock(&s->mutex);
    s->taken--;
    pthread_cond_broadcast(&s->cond);
#ifdef HAND_OVER_HAND
    return s;
#else
    pthread_mutex_unlock(&s->mutex);
    return NULL;
#endif
}

static void *f(void *arg) {
    long part = (long)(intptr_t)arg;
    int painting_time = rand() % 3 + 1;
    int layers = rand() % 5 + 1;
    int delay = rand() % 15;

    sleep((unsigned)delay);
    printf("%ld: Stigao u farbaru za %d farbanja od %ds.\n", part, layers,
           painting_time);

    struct station *held = NULL;
    for (; layers > 0; layers--) {
        printf("%ld: Ceka farbanje\n", part);
        enter(&workers, part, held);
        printf("%ld: Stigao na farbanje...\n", part);
        sleep((unsigned)painting_time);
        printf("%ld: Zavrsio farbanje.\n", part);
        held = leave(&workers);

        printf("%ld: Ceka susenje\n", part);
        enter(&dryer, part, held);
        printf("%ld: Stigao na susenje...\n", part);
        sleep(DRYING_TIME);
        printf("%ld: Zavrsio susenje, preostalo %d farbanja.\n", part,
               layers - 1);
        held = leave(&dryer);
    }
    if (held != NULL)
        pthread_mutex_unlock(&held->mutex);

    printf("%ld: Izasao iz farbare.\n", part);
    return NULL;
}

int main(void) {
    srand((unsigned)time(NULL));
    for (int i = 0; i < PARTS; i++) {
        workers.waitingTime[i] = NOT_WAITING;
        dryer.waitingTime[i] = NOT_WAITING;
    }

    pthread_t parts[PARTS];
    for (long i = 0; i < PARTS; i++)
        pthread_create(&parts[i], NULL, f, (void *)(intptr_t)i);
    pthread_exit(NULL);
}
