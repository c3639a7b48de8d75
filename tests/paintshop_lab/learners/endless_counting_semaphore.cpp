// The endless shop as a learner writes it in C++20: a std::jthread for each
// part and a std::counting_semaphore for each station, whose units are its
// places. A part acquires a place before it counts itself in and releases it
// after it has counted itself out; the counts that the narrative shows are
// plain integers under one std::mutex, which no part holds while it waits
// for a place. Its lines and its rules are the endless shop's.
//
// Built with ONE_WORKER_TOO_MANY, the workers' semaphore starts with a
// place more than the shop has workers, and three parts can paint at once.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <semaphore>
#include <thread>

namespace {

constexpr long PARTS = 10;
constexpr int WORKERS = 2;
constexpr int DRYER_PLACES = 3;
constexpr auto DRYING_TIME = std::chrono::seconds(2);

#ifdef ONE_WORKER_TOO_MANY
constexpr int WORKERS_GIVEN = WORKERS + 1;
#else
constexpr int WORKERS_GIVEN = WORKERS;
#endif

std::counting_semaphore<WORKERS_GIVEN> radnici(WORKERS_GIVEN);
std::counting_semaphore<DRYER_PLACES> susara(DRYER_PLACES);

std::mutex mutex;
int brojZauzetihRadnika = 0; // guarded by mutex
int brojDelovaUSusari = 0;   // guarded by mutex

int draw(int low, int high) {
    return std::rand() % (high - low + 1) + low;
}

void farbaj(long part) {
    for (;;) {
        long delay = draw(0, 10);
        long painting_time = draw(1, 11);
        int layers = draw(1, 5);

        std::this_thread::sleep_for(std::chrono::seconds(delay));
        std::printf(
            "Deo %ld pristigao u farbaru. Treba da se predje %d slojeva.\n",
            part, layers);

        for (int layer = 1; layer <= layers; layer++) {
            radnici.acquire();
            {
                std::lock_guard<std::mutex> lock(mutex);
                brojZauzetihRadnika++;
                std::printf("-> BROJ ZAUZETIH RADNIKA: %d\n",
                            brojZauzetihRadnika);
            }

            std::printf("U toku je farbanje %ld dela %d. sloja koje traje %ld "
                        "sekundi.\n",
                        part, layer, painting_time);
            std::this_thread::sleep_for(std::chrono::seconds(painting_time));

            {
                std::lock_guard<std::mutex> lock(mutex);
                brojZauzetihRadnika--;
                std::printf("-> BROJ ZAUZETIH RADNIKA: %d\n",
                            brojZauzetihRadnika);
                std::printf("Zavrseno farbanje %ld dela %d sloja.\n", part,
                            layer);
            }
            radnici.release();

            susara.acquire();
            {
                std::lock_guard<std::mutex> lock(mutex);
                brojDelovaUSusari++;
                std::printf("-> BROJ DELOVA U SUSARI: %d\n", brojDelovaUSusari);
            }

            std::printf("Deo %ld je u susari.\n", part);
            std::this_thread::sleep_for(DRYING_TIME);
            std::printf("Deo %ld je zavrsio sa susenjem %d. sloja\n", part,
                        layer);

            {
                std::lock_guard<std::mutex> lock(mutex);
                brojDelovaUSusari--;
                std::printf("-> BROJ DELOVA U SUSARI: %d\n", brojDelovaUSusari);
            }
            susara.release();
        }

        std::printf("*** DEO %ld JE U POTPUNOSTI OBRADjEN. ***\n", part);
    }
}

} // namespace

int main() {
    // The shop runs until Ctrl-C, which flushes nothing: every line goes out
    // as it is printed, even into a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    std::jthread parts[PARTS];
    for (long i = 0; i < PARTS; i++)
        parts[i] = std::jthread(farbaj, i);
    // The parts never end, so leaving main would wait for them for good.
    for (std::jthread &part : parts)
        part.join();
    return 0;
}
