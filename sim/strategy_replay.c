/*
 * Replay: every choice is read from a schedule string, in the order the
 * choices come. A string that ends too soon, holds something that is not a
 * choice, or asks for an option that the choice does not have, does not
 * fit the run, which ends there with a report.
 *
 * A lenient replay (settings.lenient) goes on instead: where the string
 * has ended or asks for an option that the choice does not have, it takes
 * option 0, the runtime's default, so that any string, cut short or
 * changed, makes some run. Shrinking a failing run tries its candidates so;
 * the run's own recorded schedule then replays it strictly.
 */
#include "strategy.h"

static struct schedule_reader reader;

static void replay_start(const struct settings *settings) {
    schedule_read_from(&reader, settings->replay);
}

static int replay_pick(enum choice kind, struct thread *const *ts, int n) {
    (void)kind;
    (void)ts;
    int option;
    enum schedule_status status = schedule_read(&reader, &option);
    if (sim_settings.lenient)
        return status == SCHEDULE_CHOICE && option < n ? option : 0;
    if (status != SCHEDULE_CHOICE) {
        char fault[128];
        schedule_fault(&reader, status, fault, sizeof fault);
        sim_diverged("the schedule string %s", fault);
    }
    if (option >= n)
        sim_diverged("the schedule string asks for option %d of %d", option + 1,
                     n);
    return option;
}

const struct strategy sim_replay_strategy = {
    .start = replay_start,
    .pick = replay_pick,
};
