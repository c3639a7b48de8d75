/*
 * Replay: every choice is read from a schedule string, in the order the
 * choices come. A string that ends too soon, holds something that is not a
 * choice, or asks for an option that the choice does not have, does not
 * fit the run, which ends there with a report.
 *
 * A lenient replay (settings.lenient) goes on instead: where the string
 * has ended or asks for an option that the choice does not have, it takes
 * the runtime's default, so that any string, cut short or changed, makes
 * some run. The default preempts nobody: the running thread goes on while
 * it can, and only where it cannot (or the choice is not of a thread: a
 * waiter to wake, a spurious wake-up) is option 0 taken, so that a string
 * cut short adds no preemption of its own to the run. Shrinking a failing
 * run tries its candidates so; the run's own recorded schedule then
 * replays it strictly.
 */
#include "strategy.h"

static struct schedule_reader reader;

static void replay_start(const struct settings *settings) {
    schedule_read_from(&reader, settings->replay);
}

static int replay_pick(enum choice kind, struct thread *const *ts, int n,
                       int running) {
    (void)kind;
    (void)ts;
    int option;
    enum schedule_status status = schedule_read(&reader, &option);
    if (sim_settings.lenient) {
        if (status == SCHEDULE_CHOICE && option < n)
            return option;
        return running >= 0 ? running : 0;
    }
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
