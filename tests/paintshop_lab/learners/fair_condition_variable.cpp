// The fair shop as a learner writes it in C++17: a std::thread for each
// part, and a station class with a std::mutex, a std::condition_variable
// waited on with a predicate, its count and its waiting times. Every wait
// is stamped with the second at which it began, and a part that takes a
// place while another is left wakes the others, so that one stamped as
// early as it takes that place at once. Its lines and its rules are the
// fair shop's.
//
// Built with NOTIFY_ONE, a release wakes one waiting part, which may be one
// that a part stamped earlier precedes: it goes back to waiting, and the
// earlier one is never woken.
//
// Built with BY_ARRIVAL, every wait is stamped with the second at which
// the part arrived in the shop: a part that arrived first goes first at
// every station, ahead of parts that began to wait there before it.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int PARTS = 6;
constexpr int NOT_WAITING = -1;
constexpr std::chrono::seconds DRYING_TIME(2);

class Station {
  public:
    explicit Station(int places) : places_(places) {
        for (long &stamp : waiting_)
            stamp = NOT_WAITING;
    }

    void enter(int part, long stamp) {
        std::unique_lock<std::mutex> lock(mutex_);
        waiting_[part] = stamp;
        cond_.wait(lock, [&] { return taken_ < places_ && first(part); });
        taken_++;
        waiting_[part] = NOT_WAITING;
        if (taken_ < places_)
            cond_.notify_all();
    }

    void leave() {
        std::lock_guard<std::mutex> lock(mutex_);
        taken_--;
#ifdef NOTIFY_ONE
        cond_.notify_one();
#else
        cond_.notify_all();
#endif
    }

  private:
    // Whether no other waiting part began to wait in an earlier second.
    bool first(int part) const {
        for (long stamp : waiting_)
            if (stamp != NOT_WAITING && stamp < waiting_[part])
                return false;
        return true;
    }

    std::mutex mutex_;
    std::condition_variable cond_;
    const int places_;
    int taken_ = 0;
    long waiting_[PARTS];
};

Station workers(2);
Station dryer(1);

long now() {
    return static_cast<long>(std::time(nullptr));
}

void part_thread(int part) {
    int painting_time = std::rand() % 3 + 1;
    int layers = std::rand() % 5 + 1;
    int delay = std::rand() % 15;

    std::this_thread::sleep_for(std::chrono::seconds(delay));
    std::printf("%d: Stigao u farbaru za %d farbanja od %ds.\n", part, layers,
                painting_time);
    // The stamp of each wait.
#ifdef BY_ARRIVAL
    const long arrived = now();
    auto stamp = [arrived] { return arrived; };
#else
    auto stamp = now;
#endif

    for (int left = layers - 1; left >= 0; left--) {
        std::printf("%d: Ceka farbanje\n", part);
        workers.enter(part, stamp());
        std::printf("%d: Stigao na farbanje...\n", part);
        std::this_thread::sleep_for(std::chrono::seconds(painting_time));
        std::printf("%d: Zavrsio farbanje.\n", part);
        workers.leave();

        std::printf("%d: Ceka susenje\n", part);
        dryer.enter(part, stamp());
        std::printf("%d: Stigao na susenje...\n", part);
        std::this_thread::sleep_for(DRYING_TIME);
        std::printf("%d: Zavrsio susenje, preostalo %d farbanja.\n", part,
                    left);
        dryer.leave();
    }
    std::printf("%d: Izasao iz farbare.\n", part);
}

} // namespace

int main() {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    std::vector<std::thread> parts;
    for (int i = 0; i < PARTS; i++)
        parts.emplace_back(part_thread, i);
    for (std::thread &part : parts)
        part.join();
}
