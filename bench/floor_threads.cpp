// The floor of a shop: a program that starts as many threads as a shop has
// parts, each of which sleeps once, and joins them. Whatever a shop costs
// beyond this is the cost of its narrative and its synchronisation.
//
// Usage: bench_threads THREADS SECONDS

#include <cstdint>
#include <errno.h>
#include <error.h>
#include <pthread.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

constexpr long MAX_THREADS = 64;

void *nap(void *arg) {
    sleep(static_cast<unsigned>(reinterpret_cast<std::intptr_t>(arg)));
    return nullptr;
}

} // namespace

int main(int argc, char *argv[]) {
    program_invocation_name = program_invocation_short_name;
    if (argc != 3)
        error(2, 0, "usage: bench_threads THREADS SECONDS");
    long threads = strtol(argv[1], nullptr, 10);
    long seconds = strtol(argv[2], nullptr, 10);
    if (threads < 1 || threads > MAX_THREADS || seconds < 0)
        error(2, 0, "usage: bench_threads THREADS SECONDS");

    pthread_t handles[MAX_THREADS];
    for (long i = 0; i < threads; i++) {
        int rc = pthread_create(
            &handles[i], nullptr, nap,
            reinterpret_cast<void *>(static_cast<std::intptr_t>(seconds)));
        if (rc != 0)
            error(EXIT_FAILURE, rc, "cannot start thread %ld", i);
    }
    for (long i = 0; i < threads; i++)
        pthread_join(handles[i], nullptr);
    return 0;
}
