/*
 * The run's settings, read once from the environment that paintshop_sim
 * sets (or a caller who preloads the runtime by hand), and the scripted
 * values of rand. A setting that cannot be read ends the run at once: a
 * run on settings other than the ones asked for would mislead.
 *
 *   PAINTSHOP_SIM_START       calendar seconds at virtual time 0
 *   PAINTSHOP_SIM_SEED        seed of the random choices
 *   PAINTSHOP_SIM_STRATEGY    random, pct:D or pct:D:K (without K, the
 *                             change points adapt to the run)
 *   PAINTSHOP_SIM_REPLAY      a schedule string to replay
 *   PAINTSHOP_SIM_LENIENT     1: the replay goes on in the default order
 *                             where the string ends or does not fit
 *   PAINTSHOP_SIM_STOP        SECONDS:SIGNUM, the stop
 *   PAINTSHOP_SIM_SPURIOUS    1: waits may return at once
 *   PAINTSHOP_SIM_RECORD      the file for the run's record
 *   PAINTSHOP_SIM_RAND        scripted rand values (rand_script.h)
 *   PAINTSHOP_SIM_FAIL_START  k: the k-th pthread_create (from 1) fails
 *   PAINTSHOP_SIM_WATCHDOG    SECONDS of real time without a
 *                             synchronisation point before a thread is
 *                             reported hung; 0: never
 *   PAINTSHOP_SIM_PROCESS     the process id that paintshop_sim runs the
 *                             program in; any other process that inherits
 *                             the runtime is outside the simulation
 *   PAINTSHOP_SIM_ALL_RACES   1: every data race is reported, and the run
 *                             goes on
 */
#include "sim.h"

#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>

struct settings sim_settings = {
    .start = SIM_DEFAULT_START,
    .stop_at = -1,
    .watchdog = SIM_DEFAULT_WATCHDOG * INT64_C(1000000000),
};

static const char *setting(const char *name) {
    const char *value = getenv(name);
    return value != NULL && *value != '\0' ? value : NULL;
}

/* A whole number from low to high, to the end of text or to a stop
 * character, which *rest then points at. */
static long long number(const char *name, const char *text, long long low,
                        long long high, const char **rest) {
    char *end;
    errno = 0;
    long long v = strtoll(text, &end, 10);
    if (end == text || errno != 0 || v < low || v > high ||
        (rest == NULL && *end != '\0'))
        sim_bad_setting(name, text, "not a number in range");
    if (rest != NULL)
        *rest = end;
    return v;
}

static uint64_t unsigned_number(const char *name, const char *text) {
    char *end;
    errno = 0;
    unsigned long long v = strtoull(text, &end, 10);
    if (end == text || errno != 0 || *end != '\0' || *text == '-')
        sim_bad_setting(name, text, "not a number in range");
    return v;
}

static void read_strategy(const char *text) {
    const char *name = "PAINTSHOP_SIM_STRATEGY";
    if (strcmp(text, "random") == 0)
        return;
    if (strncmp(text, "pct:", 4) != 0)
        sim_bad_setting(name, text, "not a strategy");
    const char *rest;
    sim_settings.pct_depth = (int)number(name, text + 4, 1, 64, &rest);
    if (*rest == ':')
        sim_settings.pct_steps = number(name, rest + 1, 1, LLONG_MAX, NULL);
    else if (*rest != '\0')
        sim_bad_setting(name, text, "not a strategy");
}

/* SECONDS[.FRACTION], in nanoseconds, to the end of text or to a stop
 * character, which *rest then points at. */
static int64_t seconds(const char *name, const char *text, const char **rest) {
    int64_t whole = number(name, text, 0, INT64_MAX / 1000000000 - 1, rest);
    int64_t ns = 0;
    if (**rest == '.') {
        int64_t scale = 100000000;
        int digits = 0;
        for ((*rest)++; **rest >= '0' && **rest <= '9'; (*rest)++, scale /= 10)
            if (++digits > 9)
                sim_bad_setting(name, text, "more than nine decimals");
            else
                ns += (**rest - '0') * scale;
    }
    return whole * 1000000000 + ns;
}

/* SECONDS[.FRACTION]:SIGNUM */
static void read_stop(const char *text) {
    const char *name = "PAINTSHOP_SIM_STOP";
    const char *rest;
    int64_t at = seconds(name, text, &rest);
    if (*rest != ':')
        sim_bad_setting(name, text, "not SECONDS:SIGNAL");
    sim_settings.stop_at = at;
    sim_settings.stop_signal = (int)number(name, rest + 1, 1, NSIG - 1, NULL);
}

static void read_watchdog(const char *text) {
    const char *name = "PAINTSHOP_SIM_WATCHDOG";
    const char *rest;
    int64_t limit = seconds(name, text, &rest);
    if (*rest != '\0')
        sim_bad_setting(name, text, "not SECONDS");
    sim_settings.watchdog = limit;
}

void sim_read_settings(void) {
    const char *v;
    if ((v = setting("PAINTSHOP_SIM_START")) != NULL)
        sim_settings.start =
            number("PAINTSHOP_SIM_START", v, -(INT64_C(1) << 40),
                   INT64_C(1) << 40, NULL);
    if ((v = setting("PAINTSHOP_SIM_SEED")) != NULL)
        sim_settings.seed = unsigned_number("PAINTSHOP_SIM_SEED", v);
    if ((v = setting("PAINTSHOP_SIM_STRATEGY")) != NULL)
        read_strategy(v);
    /* An empty schedule string is one of no choices at all. */
    sim_settings.replay = getenv("PAINTSHOP_SIM_REPLAY");
    if ((v = setting("PAINTSHOP_SIM_LENIENT")) != NULL)
        sim_settings.lenient =
            (int)number("PAINTSHOP_SIM_LENIENT", v, 0, 1, NULL);
    if ((v = setting("PAINTSHOP_SIM_STOP")) != NULL)
        read_stop(v);
    if ((v = setting("PAINTSHOP_SIM_SPURIOUS")) != NULL)
        sim_settings.spurious =
            (int)number("PAINTSHOP_SIM_SPURIOUS", v, 0, 1, NULL);
    sim_settings.record = setting("PAINTSHOP_SIM_RECORD");
    const char *why;
    if ((v = setting("PAINTSHOP_SIM_RAND")) != NULL &&
        (why = sim_read_rand_script(v)) != NULL)
        sim_bad_setting("PAINTSHOP_SIM_RAND", v, why);
    if ((v = setting("PAINTSHOP_SIM_FAIL_START")) != NULL)
        sim_settings.fail_start =
            (long)number("PAINTSHOP_SIM_FAIL_START", v, 1, LONG_MAX, NULL);
    if ((v = setting("PAINTSHOP_SIM_WATCHDOG")) != NULL)
        read_watchdog(v);
    if ((v = setting("PAINTSHOP_SIM_ALL_RACES")) != NULL)
        sim_settings.all_races =
            (int)number("PAINTSHOP_SIM_ALL_RACES", v, 0, 1, NULL);
    if ((v = setting("PAINTSHOP_SIM_PROCESS")) != NULL)
        sim_settings.process =
            (long)number("PAINTSHOP_SIM_PROCESS", v, 1, LONG_MAX, NULL);
}
