// The random draws of the four shops: what each part draws at the start of
// each of its cycles, rounds of scripted draws that pin those values down
// (paintshop_sim --rand), and whether a run's events did what its scripted
// draws say. A shop may keep every rule of its stations and still draw from
// the wrong range; only draws whose values are known tell it apart.
#pragma once

#include "narrative.hpp"

#include <string>
#include <vector>

namespace paintshop {

enum class Drawn { delay, painting_time, layers, area, worker };

// The words for a draw in a message: "arrival delay", "painting time" ...
const char *name(Drawn what);

// A draw as the shop makes it: rand() % width + low.
struct DrawRange {
    Drawn what;
    int low;
    int width;

    int value(int raw) const {
        return raw % width + low;
    }
    int high() const {
        return low + width - 1;
    }
};

// The draws a part makes at the start of each of its cycles, in order.
const std::vector<DrawRange> &draws_of(const Shop &shop);

// A round of scripted draws.
struct DrawScript {
    std::string name;                  // "every draw at its low end"
    std::vector<std::vector<int>> raw; // rand's values, a group per created
                                       // thread
    std::string text() const;          // as paintshop_sim --rand takes it
};

// The rounds an exploration runs: every draw at its low end, its high end,
// its middle, and draws that crowd the stations (all parts at once, the
// longest paintings, most layers), and parts with values of their own; for
// the endless shop different values in each cycle.
std::vector<DrawScript> draw_scripts(const Shop &shop);

// The first way the run's events differ from what its scripted draws give
// (a part arrived, painted or chose a worker other than its draws say),
// seen against wanted, with the line; empty if all held. script is
// paintshop_sim's --rand text; part k draws group k. Only whole events
// before the first rule broken are judged: an event that the narrative's
// end cut short, or one after a fault, proves nothing. With the narrative
// the message quotes the line; without it, it names the line alone. A
// narrative that is not timed exactly (Judgement) tells no durations, and
// nothing of it is judged.
std::string draws_held(const Shop &shop, const Reading &reading,
                       const std::string &script);
std::string draws_held(const Shop &shop, const Reading &reading,
                       const std::string &script, const Narrative &narrative);

// The values the script gives each part, for a report:
// "part 0: arrival delay 1 s, painting time 1 s, 1 layer; part 1: ..."
std::string script_values(const Shop &shop, const std::string &script);

} // namespace paintshop
