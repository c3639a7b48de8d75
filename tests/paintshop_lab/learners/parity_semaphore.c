/* The parity shop as a learner writes it in C with a POSIX semaphore: the
 * dryer's two places are a sem_t, taken with sem_wait and given back with
 * sem_post, while each worker stays a busy flag with a condition variable
 * under the shop's one mutex. Its lines and its rules are the parity
 * shop's. A part that finds no free place says so, under the mutex, before
 * it blocks on the semaphore; a part that leaves the dryer says so and gives
 * its place back under the same mutex, so that nobody finds the dryer full
 * between the two.
 *
 * Built with ONE_PLACE_TOO_MANY, the semaphore starts with a place more
 * than the dryer has, and three parts can dry at once.
 *
 * Built with DELAY_TOO_NARROW, the arrival delay is drawn from 1 to 9
 * seconds, a value too few: every delay it gives is one the shop may have,
 * but not the one that the shop's draw makes of rand's value. */
#define _POSIX_C_SOURCE 200809L

#include <pthread.h>
#include <semaphore.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#define PARTS 5
#define DRYER_PLACES 2
#define DRYING_TIME 2

#ifdef DELAY_TOO_NARROW
#define LONGEST_DELAY 9
#else
#define LONGEST_DELAY 10
#endif

#ifdef ONE_PLACE_TOO_MANY
#define PLACES_GIVEN (DRYER_PLACES + 1)
#else
#define PLACES_GIVEN DRYER_PLACES
#endif

static pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t cond_worker1 = PTHREAD_COND_INITIALIZER; /* mutex */
static pthread_cond_t cond_worker2 = PTHREAD_COND_INITIALIZER; /* mutex */
static int worker1_busy = 0; /* guarded by mutex */
static int worker2_busy = 0; /* guarded by mutex */

/* The dryer's free places. */
static sem_t susara;

static int draw(int low, int high) {
    return rand() % (high - low + 1) + low;
}

static void paint(long part, int worker, int *busy, pthread_cond_t *cond) {
    int delay = draw(1, LONGEST_DELAY);
    int painting_time = draw(1, 3);
    int layers = draw(1, 3);

    sleep((unsigned)delay);
    printf("DEO %ld SLOJEVA %d STIGAO ZA %d sekundi\n", part, layers, delay);

    for (int layer = 1; layer <= layers; layer++) {
        pthread_mutex_lock(&mutex);
        printf("\t--- RADNIK %d, STIZE DEO %ld, SLOJ %d\n", worker, part,
               layer);
        while (*busy != 0) {
            printf("\t--- RADNIK %d JE ZAUZET, CEKA DEO %ld\n", worker, part);
            pthread_cond_wait(cond, &mutex);
        }
        *busy = 1;
        pthread_mutex_unlock(&mutex);

        printf("\t--- RADNIK %d, DEO %ld, SLOJ %d, FARBA %d sekundi\n", worker,
               part, layer, painting_time);
        sleep((unsigned)painting_time);

        /* A place taken at once needs no word; otherwise the part says that
         * it waits, still holding its worker, and blocks for a place. */
        pthread_mutex_lock(&mutex);
        int placed = sem_trywait(&susara) == 0;
        if (!placed)
            printf(worker == 1 ? "\tRADNIK %d CEKA SUSARU, DEO %ld\n"
                               : "\t--- RADNIK %d CEKA SUSARU, DEO %ld\n",
                   worker, part);
        pthread_mutex_unlock(&mutex);
        if (!placed)
            sem_wait(&susara);

        /* In the dryer: the worker passes to one part that waits for it. */
        pthread_mutex_lock(&mutex);
        *busy = 0;
        pthread_cond_signal(cond);
        pthread_mutex_unlock(&mutex);

        printf("\t--- DEO %ld, SLOJ %d, SUSI %d sekundi\n", part, layer,
               DRYING_TIME);
        sleep(DRYING_TIME);

        pthread_mutex_lock(&mutex);
        printf("\t--- DEO %ld, SLOJ %d, ZAVRSIO SUSENJE\n", part, layer);
        sem_post(&susara);
        pthread_mutex_unlock(&mutex);
    }

    printf("!!! DEO %ld ZAVRSEN CEO PROCES\n", part);
}

static void *worker1(void *arg) {
    paint((long)(intptr_t)arg, 1, &worker1_busy, &cond_worker1);
    return NULL;
}

static void *worker2(void *arg) {
    paint((long)(intptr_t)arg, 2, &worker2_busy, &cond_worker2);
    return NULL;
}

int main(void) {
    srand((unsigned)time(NULL));
    sem_init(&susara, 0, PLACES_GIVEN);
    puts("SVAKI DEO STIZE U T VREMENSKOM TRENUTKU\n");

    pthread_t parts[PARTS];
    for (long i = 0; i < PARTS; i++)
        pthread_create(&parts[i], NULL, i % 2 == 0 ? worker1 : worker2,
                       (void *)(intptr_t)i);
    for (long i = 0; i < PARTS; i++)
        pthread_join(parts[i], NULL);

    sem_destroy(&susara);
    return 0;
}
