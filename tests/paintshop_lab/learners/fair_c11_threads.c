/* The fair shop as a learner writes it with C11's <threads.h>: thrd_create
 * and thrd_join for the parts, an mtx_t and a cnd_t for each station and
 * thrd_sleep for the delays. Every wait is stamped with the second at which
 * it began, by time(), and a free place goes only to a part that no other
 * waiting part precedes by its stamp. Its lines and its rules are the fair
 * shop's.
 *
 * Built with FIRST_COME_UNSEEN, the dryer's test looks at nobody's stamp:
 * a free place goes to whichever waiting part tests first. */
#define _POSIX_C_SOURCE 200809L

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <threads.h>
#include <time.h>

#define PARTS 6
#define WORKER_PLACES 2
#define DRYER_PLACES 1
#define DRYING_TIME 2
#define NOT_WAITING (-1)

static mtx_t workersMutex;
static mtx_t dryerMutex;
static cnd_t workersCond; /* with workersMutex */
static cnd_t dryerCond;   /* with dryerMutex */

static int workers = 0;                     /* guarded by workersMutex */
static int dryer = 0;                       /* guarded by dryerMutex */
static long long waitingTimeWorkers[PARTS]; /* guarded by workersMutex */
static long long waitingTimeDryer[PARTS];   /* guarded by dryerMutex */

static int draw(int low, int high) {
    return rand() % (high - low + 1) + low;
}

static void nap(int seconds) {
    struct timespec span = {.tv_sec = seconds, .tv_nsec = 0};
    thrd_sleep(&span, NULL);
}

/* Whether no other waiting part began to wait in an earlier second. */
static int canUnlock(long part, const long long waitingTime[PARTS]) {
    for (long i = 0; i < PARTS; i++) {
        if (waitingTime[i] == NOT_WAITING)
            continue;
        if (waitingTime[i] < waitingTime[part])
            return 0;
    }
    return 1;
}

#ifdef FIRST_COME_UNSEEN
#define canUnlockDryer(part) 1
#else
#define canUnlockDryer(part) canUnlock(part, waitingTimeDryer)
#endif

static int f(void *arg) {
    long part = (long)(intptr_t)arg;
    int painting_time = draw(1, 3);
    int layers = draw(1, 5);
    int delay = draw(0, 14);

    nap(delay);
    printf("%ld: Stigao u farbaru za %d farbanja od %ds.\n", part, layers,
           painting_time);

    while (layers > 0) {
        printf("%ld: Ceka farbanje\n", part);
        mtx_lock(&workersMutex);
        waitingTimeWorkers[part] = (long long)time(NULL);
        while (workers == WORKER_PLACES ||
               canUnlock(part, waitingTimeWorkers) == 0)
            cnd_wait(&workersCond, &workersMutex);
        workers++;
        waitingTimeWorkers[part] = NOT_WAITING;
        /* A later waiter that tested while this part still waited may take
         * the place that is left. */
        if (workers < WORKER_PLACES)
            cnd_broadcast(&workersCond);
        mtx_unlock(&workersMutex);

        printf("%ld: Stigao na farbanje...\n", part);
        nap(painting_time);
        printf("%ld: Zavrsio farbanje.\n", part);

        mtx_lock(&workersMutex);
        workers--;
        cnd_broadcast(&workersCond);
        mtx_unlock(&workersMutex);

        printf("%ld: Ceka susenje\n", part);
        mtx_lock(&dryerMutex);
        waitingTimeDryer[part] = (long long)time(NULL);
        while (dryer == DRYER_PLACES || canUnlockDryer(part) == 0)
            cnd_wait(&dryerCond, &dryerMutex);
        dryer++;
        waitingTimeDryer[part] = NOT_WAITING;
        mtx_unlock(&dryerMutex);

        printf("%ld: Stigao na susenje...\n", part);
        nap(DRYING_TIME);
        printf("%ld: Zavrsio susenje, preostalo %d farbanja.\n", part,
               layers - 1);

        mtx_lock(&dryerMutex);
        dryer--;
        cnd_broadcast(&dryerCond);
        mtx_unlock(&dryerMutex);

        layers--;
    }

    printf("%ld: Izasao iz farbare.\n", part);
    return 0;
}

int main(void) {
    srand((unsigned)time(NULL));
    mtx_init(&workersMutex, mtx_plain);
    mtx_init(&dryerMutex, mtx_plain);
    cnd_init(&workersCond);
    cnd_init(&dryerCond);
    for (long i = 0; i < PARTS; i++) {
        waitingTimeWorkers[i] = NOT_WAITING;
        waitingTimeDryer[i] = NOT_WAITING;
    }

    thrd_t parts[PARTS];
    for (long i = 0; i < PARTS; i++)
        thrd_create(&parts[i], f, (void *)(intptr_t)i);
    for (long i = 0; i < PARTS; i++)
        thrd_join(parts[i], NULL);

    mtx_destroy(&workersMutex);
    mtx_destroy(&dryerMutex);
    cnd_destroy(&workersCond);
    cnd_destroy(&dryerCond);
    return 0;
}
