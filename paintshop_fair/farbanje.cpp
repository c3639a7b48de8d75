// paintshop_fair: a paint shop with six parts, two interchangeable workers
// and a dryer with one place. Every part is a thread. For each of its layers
// a part takes a worker place, is painted, gives the place back, takes the
// dryer place, dries for two seconds and gives that place back. A free place
// goes to the parts in the order in which they began to wait: every wait is
// stamped with the second at which it began, and a part may take a free place
// only when no other part waiting for the same station has an earlier stamp.
// Parts stamped in the same second are equals. Each station has its own
// mutex and condition variable. Every step is told on standard output.

#include <cstdint>
#include <errno.h>
#include <error.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr long PARTS = 6;
constexpr int WORKER_PLACES = 2;
constexpr int DRYER_PLACES = 1;
constexpr int DRYING_TIME = 2;
// The mark of a slot whose part is not waiting for that station.
constexpr std::int64_t NOT_WAITING = -1;

pthread_mutex_t workersMutex = PTHREAD_MUTEX_INITIALIZER;
pthread_mutex_t dryerMutex = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t workersCond = PTHREAD_COND_INITIALIZER; // with workersMutex
pthread_cond_t dryerCond = PTHREAD_COND_INITIALIZER;   // with dryerMutex

int workers = 0; // worker places taken; guarded by workersMutex
int dryer = 0;   // dryer places taken; guarded by dryerMutex
// When each part began its current wait for a station, or NOT_WAITING.
std::int64_t waitingTimeWorkers[PARTS]; // guarded by workersMutex
std::int64_t waitingTimeDryer[PARTS];   // guarded by dryerMutex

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

// The second at which a wait begins. The clock is one that is never set
// back, so a later wait never gets an earlier stamp, and 64 bits hold its
// seconds long after calendar time has left the range of 32.
std::int64_t stamp() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec);
}

// Whether part may take a free place of the station whose waiting times
// these are: no other waiting part began to wait in an earlier second. The
// caller holds the station's mutex and has stamped its own slot.
int canUnlock(long part, const std::int64_t waitingTime[PARTS]) {
    for (long i = 0; i < PARTS; i++) {
        if (waitingTime[i] == NOT_WAITING)
            continue;
        if (waitingTime[i] < waitingTime[part])
            return 0;
    }
    return 1;
}

// The life of one part, from its arrival until it leaves the shop.
void *f(void *arg) {
    long part = to_part(arg);
    int painting_time = draw(1, 3);
    int layers = draw(1, 5);
    int delay = draw(0, 14);

    sleep(static_cast<unsigned>(delay));
    printf("%ld: Stigao u farbaru za %d farbanja od %ds.\n", part, layers,
           painting_time);

    while (layers > 0) {
        printf("%ld: Ceka farbanje\n", part);
        pthread_mutex_lock(&workersMutex);
        waitingTimeWorkers[part] = stamp();
        while (workers == WORKER_PLACES ||
               canUnlock(part, waitingTimeWorkers) == 0)
            pthread_cond_wait(&workersCond, &workersMutex);
        workers++;
        waitingTimeWorkers[part] = NOT_WAITING;
        // Both places may have come free before the waiters tested again,
        // and a later waiter that tested while this part still waited went
        // back to sleep. It may now take the place that is left.
        if (workers < WORKER_PLACES)
            pthread_cond_broadcast(&workersCond);
        pthread_mutex_unlock(&workersMutex);

        printf("%ld: Stigao na farbanje...\n", part);
        sleep(static_cast<unsigned>(painting_time));
        printf("%ld: Zavrsio farbanje.\n", part);

        pthread_mutex_lock(&workersMutex);
        workers--;
        pthread_cond_broadcast(&workersCond);
        pthread_mutex_unlock(&workersMutex);

        printf("%ld: Ceka susenje\n", part);
        pthread_mutex_lock(&dryerMutex);
        // A fresh stamp: a long wait for a worker earns nothing here.
        waitingTimeDryer[part] = stamp();
        while (dryer == DRYER_PLACES || canUnlock(part, waitingTimeDryer) == 0)
            pthread_cond_wait(&dryerCond, &dryerMutex);
        dryer++;
        waitingTimeDryer[part] = NOT_WAITING;
        // The same rule as at the workers; with its one place the dryer is
        // always full once a part has entered, so nobody is woken here.
        if (dryer < DRYER_PLACES)
            pthread_cond_broadcast(&dryerCond);
        pthread_mutex_unlock(&dryerMutex);

        printf("%ld: Stigao na susenje...\n", part);
        sleep(DRYING_TIME);
        printf("%ld: Zavrsio susenje, preostalo %d farbanja.\n", part,
               layers - 1);

        pthread_mutex_lock(&dryerMutex);
        dryer--;
        pthread_cond_broadcast(&dryerCond);
        pthread_mutex_unlock(&dryerMutex);

        layers--;
    }

    printf("%ld: Izasao iz farbare.\n", part);
    pthread_exit(nullptr);
}

// Runs when the process exits, after the last part thread. A narrative that
// could not be written must not end with status 0.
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
    // No part thread runs yet, so the slots need no lock here.
    for (long i = 0; i < PARTS; i++) {
        waitingTimeWorkers[i] = NOT_WAITING;
        waitingTimeDryer[i] = NOT_WAITING;
    }

    pthread_t parts[PARTS];
    for (long i = 0; i < PARTS; i++) {
        int rc = pthread_create(&parts[i], nullptr, f, to_arg(i));
        // A shop that runs a part short is not this shop; end at once.
        if (rc != 0)
            error(EXIT_FAILURE, rc, "cannot start part %ld", i);
    }

    // The process ends with the last part thread.
    pthread_exit(nullptr);
}
