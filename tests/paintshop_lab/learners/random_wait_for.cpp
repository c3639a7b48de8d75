// The random shop as a learner writes it in C++17: std::thread for the
// parts, a std::mutex and a std::condition_variable for each worker and for
// the dryer, and std::this_thread::sleep_for for the delays. Every wait is a
// timed one, std::condition_variable::wait_for, in a loop that tests the
// station again however the wait ended, so a wait that times out only looks
// once more. Its lines and its rules are the random shop's.
//
// Built with WAITS_ONCE, the wait for a worker is made once, in an if: a
// part whose wait times out while its worker still paints goes on to be
// painted too.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

constexpr long PARTS = 5;
constexpr int WORKERS = 2;
constexpr int DRYER_PLACES = 2;
constexpr int DRYING_TIME = 3;
// How long a part waits before it looks at its station again.
constexpr std::chrono::seconds PATIENCE(1);

std::mutex mutex;             // the dryer's
std::condition_variable cond; // a dryer place came free; with mutex
int susara = 0;               // guarded by mutex

std::mutex radnici[WORKERS];
std::condition_variable radnici_cond[WORKERS]; // with radnici[w]
int radnici_flag[WORKERS];                     // guarded by radnici[w]

int draw(int width, int low) {
    return std::rand() % width + low;
}

void farbaj(long part) {
    int delay = draw(10, 0);
    int area = draw(5, 1);
    int layers = draw(3, 1);
    int worker = draw(WORKERS, 0);

    std::this_thread::sleep_for(std::chrono::seconds(delay));
    std::printf("Deo %ld je dosao  u farbaru kod %d radnika u trenutku %d ima "
                "povrsinu %d i na njega je potrebno naneti %d slojeva\n",
                part, worker, delay, area, layers);
    int painting_time = area * layers;

    {
        std::unique_lock<std::mutex> lock(radnici[worker]);
#ifdef WAITS_ONCE
        if (radnici_flag[worker] > 0)
#else
        while (radnici_flag[worker] > 0)
#endif
            radnici_cond[worker].wait_for(lock, PATIENCE);
        std::printf(
            "Radnik %d pocinje nanosenje slojeva na deo %ld i trajace %d s\n",
            worker, part, painting_time);
        radnici_flag[worker] = 1;
    }

    std::this_thread::sleep_for(std::chrono::seconds(painting_time));

    {
        std::lock_guard<std::mutex> lock(radnici[worker]);
        std::printf("Radnik %d je zavrsion nanosenje farbe za deo %ld\n",
                    worker, part);
        radnici_flag[worker] = 0;
        radnici_cond[worker].notify_all();
    }

    {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate's form of wait_for: false when the time ran out
        // with the dryer still full, and then the part waits again.
        while (!cond.wait_for(lock, PATIENCE,
                              [] { return susara < DRYER_PLACES; })) {
        }
        susara++;
        std::printf("Deo je %ld je u susari i susenje ce trajati %d s\n", part,
                    DRYING_TIME);
    }

    std::this_thread::sleep_for(std::chrono::seconds(DRYING_TIME));

    std::lock_guard<std::mutex> lock(mutex);
    susara--;
    std::printf("Gotovo je susenje za deo %ld \n", part);
    cond.notify_all();
}

} // namespace

int main() {
    std::thread parts[PARTS];
    for (long i = 0; i < PARTS; i++)
        parts[i] = std::thread(farbaj, i);
    for (std::thread &part : parts)
        part.join();
    return 0;
}
