// The random shop as a learner writes it in C++17: a std::thread for each
// part, started from a lambda, and a std::mutex with a
// std::condition_variable for each worker and for the dryer, waited on
// with a predicate. Its lines and its rules are the random shop's.
//
// Built with JOINS_AT_ONCE, main keeps each part's std::thread in the body
// of its loop, which must not end with the thread still joinable, and so
// joins it there: each part starts only when the one before it is done.

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int PARTS = 5;
constexpr int DRYER_PLACES = 2;
constexpr int DRYING_TIME = 3;

struct Worker {
    std::mutex mutex;
    std::condition_variable free;
    bool busy = false; // guarded by mutex
};

std::array<Worker, 2> radnici;
std::mutex mutex;             // the dryer's
std::condition_variable cond; // with mutex
int susara = 0;               // guarded by mutex

void pause(int seconds) {
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
}

void farbaj(long part) {
    int delay = std::rand() % 10;
    int area = std::rand() % 5 + 1;
    int layers = std::rand() % 3 + 1;
    int number = std::rand() % 2;
    Worker &worker = radnici[static_cast<size_t>(number)];

    pause(delay);
    std::printf("Deo %ld je dosao  u farbaru kod %d radnika u trenutku %d ima "
                "povrsinu %d i na njega je potrebno naneti %d slojeva\n",
                part, number, delay, area, layers);

    {
        std::unique_lock<std::mutex> lock(worker.mutex);
        worker.free.wait(lock, [&] { return !worker.busy; });
        worker.busy = true;
        std::printf(
            "Radnik %d pocinje nanosenje slojeva na deo %ld i trajace %d s\n",
            number, part, area * layers);
    }
    pause(area * layers);
    {
        std::lock_guard<std::mutex> lock(worker.mutex);
        std::printf("Radnik %d je zavrsion nanosenje farbe za deo %ld\n",
                    number, part);
        worker.busy = false;
    }
    worker.free.notify_all();

    {
        std::unique_lock<std::mutex> lock(mutex);
        cond.wait(lock, [] { return susara < DRYER_PLACES; });
        susara++;
        std::printf("Deo je %ld je u susari i susenje ce trajati %d s\n", part,
                    DRYING_TIME);
    }
    pause(DRYING_TIME);
    {
        std::lock_guard<std::mutex> lock(mutex);
        susara--;
        std::printf("Gotovo je susenje za deo %ld \n", part);
    }
    cond.notify_all();
}

} // namespace

int main() {
#ifdef JOINS_AT_ONCE
    for (long i = 0; i < PARTS; i++) {
        std::thread part([i] { farbaj(i); });
        part.join();
    }
#else
    std::vector<std::thread> parts;
    for (long i = 0; i < PARTS; i++)
        parts.emplace_back([i] { farbaj(i); });
    for (std::thread &part : parts)
        part.join();
#endif
}
