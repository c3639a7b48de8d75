/*
 * What the simulation runtime shares with the programs around it: the
 * schedule string, in which a run's choices are written down and from which
 * they are made again; the exit statuses with which the runtime ends a run,
 * and the names of the stop's signals in its reports; and the virtual
 * clock's start when none is given. Plain C, so that the
 * runtime and the C++ tools (paintshop_sim, the narrative reader, the lab
 * and the tests) all read and write the one form.
 *
 * A schedule string has one option per choice: a letter, 'a' to 'z' for
 * options 0 to 25 and 'A' to 'Z' for 26 to 51, or the option's number in
 * decimal between brackets, such as "[52]", for an option that has no
 * letter. The number is written without leading zeros and is at most
 * INT_MAX; the writer gives brackets only to options from 52 on, and the
 * reader takes "[0]" to "[51]" as their letters, as it takes "a1" as "a".
 * An option followed by a count (decimal, from 1, without leading zeros)
 * stands for that many equal choices; the writer gives a count only to runs
 * of two or more. A count of 0 is not one: it would stand for no choice, or
 * be read as a run without end. The empty string is the schedule of no
 * choices at all.
 */
#ifndef PAINTSHOP_SCHEDULE_H
#define PAINTSHOP_SCHEDULE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* How the runtime, or paintshop_sim in front of it, ends a run that it
 * cannot carry on. */
enum {
    SIM_EXIT_DEADLOCK = 80,   /* no thread can run and none sleeps */
    SIM_EXIT_MISUSE = 81,     /* a lock or a condition used against its rules */
    SIM_EXIT_UNMODELLED = 82, /* a call that the runtime does not model */
    SIM_EXIT_DIVERGED = 83,   /* the replay string does not fit the run */
    SIM_EXIT_BAD_SETTING = 84, /* a setting that it cannot read */
    SIM_EXIT_HUNG = 85,   /* a thread ran too long without a synchronisation
                             point */
    SIM_EXIT_RAN_ON = 86, /* the program went on after the stop's signal */
    SIM_EXIT_RECORD = 87, /* the record cannot be opened, written or
                             closed */
    SIM_EXIT_STATIC = 88, /* the runtime cannot take the program over: it
                             is statically linked, so that the runtime
                             cannot be loaded into it, or linked against
                             ThreadSanitizer's runtime, which takes the
                             same calls */
    SIM_EXIT_UNSEEN = 89, /* the program runs a thread that the runtime
                             never saw start */
    SIM_EXIT_RACE = 90,   /* two threads access a location, one of them
                             writing, with neither access before the other */
};

/* Whether a program's exit status is one of the runtime's own. */
int sim_exit_is_runtime(int status);

/* A signal by its name, as the report of a program that ran on after its
 * stop and the lab's verdict of it give it: "SIGWINCH", or "signal 40"
 * for one without a name. Into out, of size bytes, always terminated. */
const char *sim_signal_name(int sig, char *out, size_t size);

/* The calendar seconds at virtual time 0 when no start is given:
 * 2026-01-01 00:00:00 UTC. */
#define SIM_DEFAULT_START 1767225600LL

/* The seconds of real time that a thread may run without a synchronisation
 * point before the runtime reports it hung, when no limit is given. */
#define SIM_DEFAULT_WATCHDOG 10

/* The options that have a letter; the others are written in brackets. */
enum { SCHEDULE_LETTERS = 52 };

/* The letter of an option from 0 to SCHEDULE_LETTERS - 1, and the option
 * of a letter, or -1 for a character that is not one. */
char schedule_letter(int option);
int schedule_option(char letter);

/* The choices of a run as they are made, gathered into runs of equal
 * options. Zero-initialised, it holds no choices. */
struct schedule_run {
    int option;
    long count;
};
struct schedule_writer {
    struct schedule_run *runs;
    size_t count, room;
};

/* Adds a choice; returns 0 if there is no memory for it. */
int schedule_add(struct schedule_writer *w, int option);
/* The schedule string of the choices so far, from malloc; NULL if there is
 * no memory for it. */
char *schedule_write(const struct schedule_writer *w);
void schedule_writer_free(struct schedule_writer *w);

/* The reading of a schedule string, one choice at a time, so that a run
 * can make each choice as it comes and stop at the first that does not
 * fit. */
enum schedule_status {
    SCHEDULE_CHOICE,       /* a choice was read */
    SCHEDULE_END,          /* the string has no choices left */
    SCHEDULE_NOT_A_CHOICE, /* a character that begins no option */
    SCHEDULE_ZERO_COUNT,   /* a count of 0, which would stand for no choice */
    SCHEDULE_LEADING_ZERO, /* a count that begins with 0 */
    SCHEDULE_HUGE_COUNT,   /* a count too large to be read */
    SCHEDULE_TOO_MANY,     /* counts that add up to more choices than can be
                            * counted: only from schedule_check */
    SCHEDULE_UNCLOSED,     /* a bracket that the string ends in */
    SCHEDULE_NOT_A_DIGIT,  /* a character in brackets that is not a digit */
    SCHEDULE_NO_OPTION,    /* brackets with nothing in them */
    SCHEDULE_OPTION_ZERO,  /* an option in brackets that begins with 0 */
    SCHEDULE_HUGE_OPTION,  /* an option in brackets above INT_MAX */
};
struct schedule_reader {
    const char *text;  /* the whole string */
    const char *at;    /* the rest of the string; at a fault, the option
                        * whose run is at fault */
    const char *fault; /* at a fault, the character that it is placed at */
    long left;         /* choices left in the current option's run */
    int option;        /* the current run's */
};

void schedule_read_from(struct schedule_reader *r, const char *text);
/* Reads the next choice into *option. Once it has returned anything but
 * SCHEDULE_CHOICE, it returns the same again. */
enum schedule_status schedule_read(struct schedule_reader *r, int *option);
/* What is wrong with a string that gave this status, in words that follow
 * "the schedule string": "has a character that is not a choice". */
const char *schedule_problem(enum schedule_status status);
/* The same with where the reader found it, counting the string's
 * characters from 1, into out, of size bytes, always terminated: "has a
 * count of 0 at character 4". The end of the string has no place. */
void schedule_fault(const struct schedule_reader *r,
                    enum schedule_status status, char *out, size_t size);

/* Reads a whole string: NULL if it is a schedule string, else what is
 * wrong with it. *choices, unless choices is NULL, gets the number of its
 * choices, or -1 if it is not one. */
const char *schedule_check(const char *text, long long *choices);
/* What is wrong with a string that is not a schedule string, and where, as
 * schedule_fault gives it; empty for a schedule string. */
void schedule_explain(const char *text, char *out, size_t size);

#ifdef __cplusplus
}
#endif

#endif
