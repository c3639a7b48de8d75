// The C++ twin of counting.c, with the standard library's threads, lock
// and atomic, whose inline code is compiled with -fsanitize=thread too.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

constexpr int rounds = 50;

std::mutex lock;
long locked_total;
std::atomic<long> atomic_total;
long own_totals[2];

void count(long &own) {
    for (int i = 0; i < rounds; i++) {
        {
            std::lock_guard<std::mutex> held(lock);
            locked_total++;
        }
        atomic_total.fetch_add(1);
        own++;
    }
}

} // namespace

int main(int argc, char **argv) {
    std::thread first(count, std::ref(own_totals[0]));
    std::thread second(count, std::ref(own_totals[1]));
    first.join();
    second.join();
    std::printf("locked %ld, atomic %ld, own %ld and %ld\n", locked_total,
                atomic_total.load(), own_totals[0], own_totals[1]);
    return argc > 1 ? std::atoi(argv[1]) : 0;
}
