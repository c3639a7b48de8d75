// The figures that paintshop_lab compare gives of a shop: what each run's
// events show (its waits, how busy its stations were, how fair and in what
// order its places went) and what many runs show together.
#pragma once

#include "narrative/narrative.hpp"

#include <cstddef>
#include <vector>

namespace paintshop::lab {

// What one run shows.
struct RunFigures {
    bool broken = false; // a rule broken, or a run that ended badly
    double length = 0;   // seconds of shop time
    // Seconds that a layer waited for a worker, and for the dryer: one for
    // every layer that got there, 0 where it waited for nothing.
    std::vector<double> worker_waits;
    std::vector<double> dryer_waits;
    double worker_busy = 0; // share of the workers' places held, over time
    double dryer_busy = 0;  // the same for the dryer
    long layers = 0;        // layers dried
    double jain = 1;        // Jain's index over the parts' total waits
    long grants = 0;        // places given to parts
    // Places given to a part while another part that had begun to wait for
    // the same station in an earlier second went on waiting.
    long out_of_order = 0;
    // Cycles finished by the part index that finished the fewest, and by
    // the one that finished the most.
    long least_finished = 0;
    long most_finished = 0;
    double longest_wait = 0; // the longest single wait, cut ones too
};

// The figures of one run of the shop, from its reading and its length.
RunFigures measure(const Shop &shop, const Reading &reading, double length);

// Mean, median, 95th percentile (the nearest rank) and maximum, and for
// the chart's boxes the least value and the quartiles (the nearest rank,
// too); all 0 for no values. The table and the chart both show these.
struct Spread {
    double mean = 0;
    double median = 0;
    double p95 = 0;
    double max = 0;
    double min = 0;
    double q1 = 0;
    double q3 = 0;
    std::size_t count = 0; // of the values
};

Spread spread(std::vector<double> values);

// What the runs of a shop show together.
struct ShopFigures {
    long runs = 0;
    long broken = 0;
    Spread length;
    Spread worker_wait; // over every layer of every run
    Spread dryer_wait;
    double worker_busy = 0; // the mean over the runs
    double dryer_busy = 0;
    double layers_per_hour = 0; // all layers dried, per hour of shop time
    double jain = 0;            // the mean over the runs
    long grants = 0;
    long out_of_order = 0;
    long least_finished = 0; // the fewest cycles of a part index in any run
    long most_finished = 0;  // the most in any run
    double longest_wait = 0;
    // Every layer's wait.
    std::vector<double> worker_waits;
    std::vector<double> dryer_waits;
};

ShopFigures summarise(const std::vector<RunFigures> &runs);

} // namespace paintshop::lab
