#include "figures.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <optional>
#include <tuple>

namespace paintshop::lab {

namespace {

// A layer of a part: its part, cycle and layer.
using LayerKey = std::tuple<long, int, int>;

LayerKey key(const Event &e) {
    return {e.part, e.cycle, e.layer};
}

bool is_wait(const Event &e) {
    return e.kind == Kind::waiting_worker || e.kind == Kind::waiting_dryer;
}

// The share of a lane's places taken over [0, length].
double busy(const Lane &lane, double length) {
    if (length <= 0 || lane.capacity <= 0)
        return 0;
    double held = 0;
    for (size_t i = 0; i < lane.levels.size(); i++) {
        double from = std::min(lane.levels[i].at, length);
        double to = i + 1 < lane.levels.size()
                        ? std::min(lane.levels[i + 1].at, length)
                        : length;
        held += lane.levels[i].count * (to - from);
    }
    return held / (lane.capacity * length);
}

// How many places were given at a station, and how many of them went to a
// part while another part that had begun to wait there in an earlier
// second went on waiting. A place is given where a painting or a drying
// begins; the part's wait for it, if it announced one, tells when it began
// to wait.
void order(const Shop &shop, const Reading &reading, RunFigures &f) {
    std::map<LayerKey, const Event *> waits[2]; // worker, dryer
    for (const Event &e : reading.events)
        if (is_wait(e))
            waits[e.kind == Kind::waiting_dryer][key(e)] = &e;
    for (const Event &given : reading.events) {
        if (given.kind != Kind::painting && given.kind != Kind::drying)
            continue;
        bool dryer = given.kind == Kind::drying;
        auto own = waits[dryer].find(key(given));
        double since =
            own != waits[dryer].end() ? own->second->begin : given.begin;
        std::optional<size_t> at = used_station(shop, given);
        f.grants++;
        for (const auto &[k, w] : waits[dryer])
            if (w->part != given.part && at && used_station(shop, *w) == at &&
                std::floor(w->begin) < std::floor(since) &&
                w->begin <= given.begin && w->end > given.begin) {
                f.out_of_order++;
                break;
            }
    }
}

// Jain's index over the parts' total waits: 1 when all waited alike, down
// to 1/n when one part did all the waiting.
double jain(const Reading &reading) {
    std::map<long, double> total;
    for (const Event &e : reading.events)
        if (e.kind == Kind::arrival || is_wait(e))
            total[e.part] += e.end - e.begin;
    double sum = 0, squares = 0;
    for (const auto &[part, t] : total) {
        sum += t;
        squares += t * t;
    }
    return squares > 0 ? sum * sum / (total.size() * squares) : 1;
}

// The value at rank ceil(q n) of the sorted values, at least the first: a
// value that is there.
double rank(const std::vector<double> &sorted, double q) {
    size_t r =
        static_cast<size_t>(std::ceil(q * static_cast<double>(sorted.size())));
    return sorted[std::max<size_t>(r, 1) - 1];
}

} // namespace

RunFigures measure(const Shop &shop, const Reading &reading, double length) {
    RunFigures f;
    f.broken = !reading.fault.empty();
    f.length = length;
    std::map<LayerKey, double> dryer_wait;
    std::map<long, long> finished;
    for (const Event &e : reading.events) {
        if (is_wait(e))
            f.longest_wait = std::max(f.longest_wait, e.end - e.begin);
        if (e.kind == Kind::waiting_worker && !e.cut)
            f.worker_waits.push_back(e.end - e.begin);
        if (e.kind == Kind::waiting_dryer && !e.cut)
            dryer_wait[key(e)] = e.end - e.begin;
        if (e.kind == Kind::arrival)
            finished.emplace(e.part, 0);
        if (e.kind == Kind::done)
            finished[e.part]++;
    }
    // A layer that reached the dryer waited for it as long as its wait
    // says, or not at all where it announced none.
    for (const Event &e : reading.events)
        if (e.kind == Kind::drying) {
            auto w = dryer_wait.find(key(e));
            f.dryer_waits.push_back(w != dryer_wait.end() ? w->second : 0);
            if (!e.cut)
                f.layers += e.layer == 0 ? e.layers : 1;
        }
    std::vector<Lane> ls = lanes(shop, reading.events);
    for (size_t i = 0; i + 1 < ls.size(); i++)
        f.worker_busy +=
            busy(ls[i], length) / static_cast<double>(ls.size() - 1);
    f.dryer_busy = busy(ls.back(), length);
    f.jain = jain(reading);
    order(shop, reading, f);
    if (!finished.empty()) {
        auto [least, most] = std::minmax_element(
            finished.begin(), finished.end(),
            [](const auto &a, const auto &b) { return a.second < b.second; });
        f.least_finished = least->second;
        f.most_finished = most->second;
    }
    return f;
}

Spread spread(std::vector<double> v) {
    Spread s;
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    s.count = n;
    s.mean = std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(n);
    s.median = n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    s.p95 = rank(v, 0.95);
    s.max = v.back();
    s.min = v.front();
    s.q1 = rank(v, 0.25);
    s.q3 = rank(v, 0.75);
    return s;
}

ShopFigures summarise(const std::vector<RunFigures> &runs) {
    ShopFigures s;
    std::vector<double> lengths;
    double hours = 0, layers = 0;
    for (const RunFigures &r : runs) {
        s.runs++;
        s.broken += r.broken;
        lengths.push_back(r.length);
        s.worker_waits.insert(s.worker_waits.end(), r.worker_waits.begin(),
                              r.worker_waits.end());
        s.dryer_waits.insert(s.dryer_waits.end(), r.dryer_waits.begin(),
                             r.dryer_waits.end());
        s.worker_busy += r.worker_busy;
        s.dryer_busy += r.dryer_busy;
        s.jain += r.jain;
        hours += r.length / 3600;
        layers += static_cast<double>(r.layers);
        s.grants += r.grants;
        s.out_of_order += r.out_of_order;
        s.least_finished = s.runs == 1
                               ? r.least_finished
                               : std::min(s.least_finished, r.least_finished);
        s.most_finished = std::max(s.most_finished, r.most_finished);
        s.longest_wait = std::max(s.longest_wait, r.longest_wait);
    }
    if (s.runs > 0) {
        double n = static_cast<double>(s.runs);
        s.worker_busy /= n;
        s.dryer_busy /= n;
        s.jain /= n;
    }
    s.layers_per_hour = hours > 0 ? layers / hours : 0;
    s.length = spread(lengths);
    s.worker_wait = spread(s.worker_waits);
    s.dryer_wait = spread(s.dryer_waits);
    return s;
}

} // namespace paintshop::lab
