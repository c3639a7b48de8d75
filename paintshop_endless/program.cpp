// paintshop_endless: a paint shop that never closes. Ten parts, each a
// thread, share two interchangeable workers and a dryer with three places.
// A part arrives after a random delay and needs a random number of layers;
// for each layer it takes a worker, paints, gives the worker back, takes a
// dryer place, dries for two seconds and gives the place back. When its last
// layer is dry the part is done, and its thread at once begins again as a
// new part under the same index, with fresh draws. Each station is a count
// of places taken, guarded by the shop's one mutex, with a condition
// variable of its own. Every step is told on standard output, one line at a
// time, until the program is stopped from outside, for instance by Ctrl-C.

#include <cstdint>
#include <errno.h>
#include <error.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

constexpr long PARTS = 10;
constexpr int WORKERS = 2;
constexpr int DRYER_PLACES = 3;
constexpr unsigned DRYING_TIME = 2;

// One lock for the whole shop; both conditions are waited on with it.
pthread_mutex_t mutex;
pthread_cond_t condCekajRadnika;      // with mutex
pthread_cond_t condCekajMestoUSusari; // with mutex

int brojZauzetihRadnika = 0; // busy workers; guarded by mutex
int brojDelovaUSusari = 0;   // parts in the dryer; guarded by mutex

pthread_t *delovi = nullptr; // the part threads' handles; main thread only

// Taken, and never given back, by the first thread whose line cannot be
// written, so that the shop reports its write error once.
pthread_mutex_t write_error_mutex = PTHREAD_MUTEX_INITIALIZER;

// Prints one line of the narrative. The shop runs until it is stopped, so a
// line that cannot be written ends it at once instead of letting it run on
// writing nowhere.
__attribute__((format(printf, 1, 2))) void say(const char *format, ...) {
    va_list args;
    va_start(args, format);
    int written = vprintf(format, args);
    int err = errno;
    va_end(args);
    if (written < 0) {
        pthread_mutex_lock(&write_error_mutex);
        error(0, err, "write error");
        // The other parts go on printing meanwhile; leave without the exit
        // handlers, which would flush the stream under them.
        _exit(EXIT_FAILURE);
    }
}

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

// The life of one part thread: cycle after cycle, each one a new part under
// the same index. A part holds at most one station at a time, and never
// holds the lock while it sleeps.
void *farbaj(void *arg) {
    const long part = to_part(arg);

    for (;;) {
        long delay = draw(0, 10);
        long painting_time = draw(1, 11);
        int layers = draw(1, 5);

        sleep(static_cast<unsigned>(delay));
        say("Deo %ld pristigao u farbaru. Treba da se predje %d slojeva.\n",
            part, layers);

        for (int layer = 0; layer < layers; layer++) {
            pthread_mutex_lock(&mutex);
            while (brojZauzetihRadnika == WORKERS)
                pthread_cond_wait(&condCekajRadnika, &mutex);
            brojZauzetihRadnika++;
            say("-> BROJ ZAUZETIH RADNIKA: %d\n", brojZauzetihRadnika);
            pthread_mutex_unlock(&mutex);

            say("U toku je farbanje %ld dela %d. sloja koje traje %ld "
                "sekundi.\n",
                part, layer + 1, painting_time);
            sleep(static_cast<unsigned>(painting_time));

            // Every part that waits for a worker may take the one given
            // back, so all of them are woken to try.
            pthread_mutex_lock(&mutex);
            brojZauzetihRadnika--;
            say("-> BROJ ZAUZETIH RADNIKA: %d\n", brojZauzetihRadnika);
            say("Zavrseno farbanje %ld dela %d sloja.\n", part, layer + 1);
            pthread_cond_broadcast(&condCekajRadnika);
            pthread_mutex_unlock(&mutex);

            // The worker is free for others while this part waits for the
            // dryer: the two are separate holdings of the lock.
            pthread_mutex_lock(&mutex);
            while (brojDelovaUSusari == DRYER_PLACES)
                pthread_cond_wait(&condCekajMestoUSusari, &mutex);
            brojDelovaUSusari++;
            say("-> BROJ DELOVA U SUSARI: %d\n", brojDelovaUSusari);
            pthread_mutex_unlock(&mutex);

            say("Deo %ld je u susari.\n", part);
            sleep(DRYING_TIME);
            say("Deo %ld je zavrsio sa susenjem %d. sloja\n", part, layer + 1);

            pthread_mutex_lock(&mutex);
            brojDelovaUSusari--;
            say("-> BROJ DELOVA U SUSARI: %d\n", brojDelovaUSusari);
            pthread_cond_broadcast(&condCekajMestoUSusari);
            pthread_mutex_unlock(&mutex);
        }

        say("*** DEO %ld JE U POTPUNOSTI OBRADjEN. ***\n", part);
    }
}

} // namespace

int main() {
    program_invocation_name = program_invocation_short_name;

    // The shop only ends when it is stopped, and the signals that stop it
    // keep their default action, which flushes nothing. So every line goes
    // out as it is printed, even into a file or a pipe.
    setvbuf(stdout, nullptr, _IOLBF, 0);

    delovi = static_cast<pthread_t *>(malloc(PARTS * sizeof(pthread_t)));
    if (delovi == nullptr)
        error(EXIT_FAILURE, errno, "cannot allocate the part threads' handles");

    pthread_mutex_init(&mutex, nullptr);
    pthread_cond_init(&condCekajRadnika, nullptr);
    pthread_cond_init(&condCekajMestoUSusari, nullptr);

    for (long i = 0; i < PARTS; i++) {
        int rc = pthread_create(&delovi[i], nullptr, farbaj, to_arg(i));
        // Without this part the shop cannot run. The parts already started
        // are running and printing, so leave at once without the exit
        // handlers, and never join a thread that was not started.
        if (rc != 0) {
            error(0, rc, "cannot start part %ld", i);
            _exit(EXIT_FAILURE);
        }
    }

    // The parts never end, so the main thread waits here for good.
    for (long i = 0; i < PARTS; i++)
        pthread_join(delovi[i], nullptr);

    pthread_mutex_destroy(&mutex);
    pthread_cond_destroy(&condCekajRadnika);
    pthread_cond_destroy(&condCekajMestoUSusari);
    return 0;
}
