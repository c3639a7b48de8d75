// paintshop_random: a paint shop with five parts, two workers and a dryer
// with two places. Every part is a thread. As soon as it starts, a part draws
// when it will arrive, its area, its number of layers and which of the two
// workers will serve it. That worker applies all the layers in one painting
// of area times layers seconds and paints one part at a time. The part then
// gives its worker up and dries once, for 3 seconds. Each worker has a lock,
// a busy flag and a condition variable of its own; the dryer has its own
// lock and condition variable, and no thread ever holds two of these locks.
// The generator is never seeded, so every run draws the same values; which
// part gets which of them depends on the order in which the parts draw.
// Every step is told on standard output.

#include <cstdint>
#include <errno.h>
#include <error.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

constexpr long PARTS = 5;
constexpr int WORKERS = 2;
constexpr int DRYER_PLACES = 2;
constexpr int DRYING_TIME = 3;

// The dryer's lock; every wait on cond is made with it.
pthread_mutex_t mutex;
pthread_cond_t cond; // a dryer place came free; with mutex
int susara = 0;      // parts in the dryer; guarded by mutex

// Worker w's lock; every wait on radnici_cond[w] is made with it.
pthread_mutex_t radnici[WORKERS];
pthread_cond_t radnici_cond[WORKERS]; // worker w is free; with radnici[w]
int radnici_flag[WORKERS];            // worker w paints; guarded by radnici[w]

// A draw from the process-wide generator: rand modulo width, plus low.
int draw(int width, int low) {
    return rand() % width + low;
}

// The part index travels by value in the thread's start argument.
void *to_arg(long part) {
    return reinterpret_cast<void *>(static_cast<std::intptr_t>(part));
}

long to_part(void *arg) {
    return static_cast<long>(reinterpret_cast<std::intptr_t>(arg));
}

// The life of one part: arrival, one painting by the chosen worker, one
// drying. The part lets its worker go before it asks for a dryer place, so
// a part that waits for the dryer keeps nobody else from being painted.
void *farbaj(void *arg) {
    long part = to_part(arg);
    int delay = draw(10, 0);
    int area = draw(5, 1);
    int layers = draw(3, 1);
    int worker = draw(WORKERS, 0);

    sleep(static_cast<unsigned>(delay));
    printf("Deo %ld je dosao  u farbaru kod %d radnika u trenutku %d ima "
           "povrsinu %d i na njega je potrebno naneti %d slojeva\n",
           part, worker, delay, area, layers);
    int painting_time = area * layers;

    pthread_mutex_lock(&radnici[worker]);
    while (radnici_flag[worker] > 0)
        pthread_cond_wait(&radnici_cond[worker], &radnici[worker]);
    printf("Radnik %d pocinje nanosenje slojeva na deo %ld i trajace %d s\n",
           worker, part, painting_time);
    radnici_flag[worker] = 1;
    pthread_mutex_unlock(&radnici[worker]);

    // All the layers in one go; the worker's lock is free meanwhile, and
    // its busy flag keeps the other parts that chose it waiting.
    sleep(static_cast<unsigned>(painting_time));

    pthread_mutex_lock(&radnici[worker]);
    printf("Radnik %d je zavrsion nanosenje farbe za deo %ld\n", worker, part);
    radnici_flag[worker] = 0;
    // Every part that waits for this worker tests the flag again; the first
    // to get the lock is painted next.
    pthread_cond_broadcast(&radnici_cond[worker]);
    pthread_mutex_unlock(&radnici[worker]);

    pthread_mutex_lock(&mutex);
    while (susara == DRYER_PLACES)
        pthread_cond_wait(&cond, &mutex);
    susara++;
    printf("Deo je %ld je u susari i susenje ce trajati %d s\n", part,
           DRYING_TIME);
    pthread_mutex_unlock(&mutex);

    sleep(DRYING_TIME);

    pthread_mutex_lock(&mutex);
    susara--;
    printf("Gotovo je susenje za deo %ld \n", part);
    pthread_cond_broadcast(&cond);
    pthread_mutex_unlock(&mutex);

    pthread_exit(nullptr);
}

} // namespace

int main() {
    program_invocation_name = program_invocation_short_name;

    pthread_mutex_init(&mutex, nullptr);
    pthread_cond_init(&cond, nullptr);
    for (int w = 0; w < WORKERS; w++) {
        radnici_flag[w] = 0;
        pthread_mutex_init(&radnici[w], nullptr);
        pthread_cond_init(&radnici_cond[w], nullptr);
    }

    pthread_t parts[PARTS];
    for (long i = 0; i < PARTS; i++) {
        int rc = pthread_create(&parts[i], nullptr, farbaj, to_arg(i));
        // Without this part the shop cannot run; end at once, and never
        // join a thread that was not started.
        if (rc != 0)
            error(EXIT_FAILURE, rc, "cannot start part %ld", i);
    }
    for (long i = 0; i < PARTS; i++)
        pthread_join(parts[i], nullptr);

    pthread_mutex_destroy(&mutex);
    pthread_cond_destroy(&cond);
    for (int w = 0; w < WORKERS; w++) {
        pthread_mutex_destroy(&radnici[w]);
        pthread_cond_destroy(&radnici_cond[w]);
    }

    // The narrative may still sit in the buffer; one that could not be
    // written must not end with status 0.
    int err = fflush(stdout) == 0 ? 0 : errno;
    if (err != 0 || ferror(stdout))
        error(EXIT_FAILURE, err, "write error");
    return 0;
}
