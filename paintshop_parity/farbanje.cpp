// paintshop_parity: a paint shop with five parts, two workers and a dryer
// with two places. Every part is a thread. A part with an even index is
// painted only by worker 1, a part with an odd index only by worker 2. For
// each of its layers a part waits for its worker, is painted, and then waits
// for a dryer place while it still holds the worker; it gives the worker up
// at the moment it takes the place, dries, and leaves the dryer. One mutex
// guards the whole shop; each worker and the dryer have a condition variable
// of their own. Every step is told on standard output.

#include <cstdint>
#include <errno.h>
#include <error.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr long PARTS = 5;
constexpr int DRYER_PLACES = 2;
constexpr int DRYING_TIME = 2;

// One lock for the whole shop; every wait below is made with it.
pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t cond_worker1 = PTHREAD_COND_INITIALIZER; // with mutex
pthread_cond_t cond_worker2 = PTHREAD_COND_INITIALIZER; // with mutex
pthread_cond_t cond_susara = PTHREAD_COND_INITIALIZER;  // with mutex

int worker1_busy = 0; // guarded by mutex
int worker2_busy = 0; // guarded by mutex
int susara = 0;       // parts in the dryer; guarded by mutex

// A draw from the process-wide generator, in the range low to high.
int draw(int low, int high) {
    return rand() % (high - low + 1) + low;
}

// The part index travels by value in the thread's start argument.
void *to_arg(long part) {
    return reinterpret_cast<void *>(static_cast<std::intptr_t>(part));
}

long to_part(void *arg) {
    return static_cast<long>(reinterpret_cast<std::intptr_t>(arg));
}

// The life of one part at its own worker. The worker is held from the
// moment its flag is set until the part has a place in the dryer, so a part
// that waits for the dryer keeps its worker from everybody else.
void paint(long part, int worker, int *busy, pthread_cond_t *cond) {
    int delay = draw(1, 10);
    int painting_time = draw(1, 3);
    int layers = draw(1, 3);

    sleep(static_cast<unsigned>(delay));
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
        sleep(static_cast<unsigned>(painting_time));

        pthread_mutex_lock(&mutex);
        while (susara >= DRYER_PLACES) {
            // Worker 1's line has never had the dash that worker 2's has.
            printf(worker == 1 ? "\tRADNIK %d CEKA SUSARU, DEO %ld\n"
                               : "\t--- RADNIK %d CEKA SUSARU, DEO %ld\n",
                   worker, part);
            pthread_cond_wait(&cond_susara, &mutex);
        }
        // Taking the dryer place and giving the worker up are one step, so
        // the worker passes straight to one part that waits for it.
        *busy = 0;
        susara++;
        pthread_cond_signal(cond);
        pthread_mutex_unlock(&mutex);

        printf("\t--- DEO %ld, SLOJ %d, SUSI %d sekundi\n", part, layer,
               DRYING_TIME);
        sleep(DRYING_TIME);

        pthread_mutex_lock(&mutex);
        printf("\t--- DEO %ld, SLOJ %d, ZAVRSIO SUSENJE\n", part, layer);
        susara--;
        // Parts of both workers may wait for the place that is now free.
        pthread_cond_broadcast(&cond_susara);
        pthread_mutex_unlock(&mutex);
    }

    printf("!!! DEO %ld ZAVRSEN CEO PROCES\n", part);
}

// Start routine of the parts with an even index.
void *worker1(void *arg) {
    paint(to_part(arg), 1, &worker1_busy, &cond_worker1);
    pthread_exit(nullptr);
}

// Start routine of the parts with an odd index.
void *worker2(void *arg) {
    paint(to_part(arg), 2, &worker2_busy, &cond_worker2);
    pthread_exit(nullptr);
}

// Runs when the process exits, after the last thread. A narrative that could
// not be written must not end with status 0.
void check_stdout() {
    int err = fflush(stdout) == 0 ? 0 : errno;
    if (err != 0 || ferror(stdout)) {
        error(0, err, "write error");
        _exit(EXIT_FAILURE);
    }
}

} // namespace

int main() {
    program_invocation_name = program_invocation_short_name;
    atexit(check_stdout);

    srand(static_cast<unsigned>(time(nullptr)));
    puts("SVAKI DEO STIZE U T VREMENSKOM TRENUTKU\n");

    pthread_t parts[PARTS];
    for (long i = 0; i < PARTS; i++) {
        int rc = pthread_create(&parts[i], nullptr,
                                i % 2 == 0 ? worker1 : worker2, to_arg(i));
        // Without this part the shop cannot run; end at once, and never
        // join a thread that was not started.
        if (rc != 0)
            error(EXIT_FAILURE, rc, "cannot start part %ld", i);
    }
    for (long i = 0; i < PARTS; i++)
        pthread_join(parts[i], nullptr);

    pthread_exit(nullptr);
}
