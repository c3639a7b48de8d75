/*
 * The schedule string, written and read (schedule.h), and the runtime's
 * exit statuses. Everything that writes or reads a schedule string comes
 * here, so that a choice means the same to the runtime that makes it, to
 * paintshop_sim and the lab that take it on their command lines, and to
 * the readers of a record.
 */
#define _GNU_SOURCE
#include "schedule.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int sim_exit_is_runtime(int status) {
    return status >= SIM_EXIT_DEADLOCK && status <= SIM_EXIT_RACE;
}

const char *sim_signal_name(int sig, char *out, size_t size) {
    const char *abbrev = sigabbrev_np(sig);
    if (abbrev != NULL)
        snprintf(out, size, "SIG%s", abbrev);
    else
        snprintf(out, size, "signal %d", sig);
    return out;
}

char schedule_letter(int option) {
    return (char)(option < 26 ? 'a' + option : 'A' + option - 26);
}

int schedule_option(char letter) {
    if (letter >= 'a' && letter <= 'z')
        return letter - 'a';
    if (letter >= 'A' && letter <= 'Z')
        return letter - 'A' + 26;
    return -1;
}

int schedule_add(struct schedule_writer *w, int option) {
    if (w->count > 0 && w->runs[w->count - 1].option == option) {
        w->runs[w->count - 1].count++;
        return 1;
    }
    if (w->count == w->room) {
        size_t room = w->room == 0 ? 256 : 2 * w->room;
        struct schedule_run *grown = realloc(w->runs, room * sizeof *grown);
        if (grown == NULL)
            return 0;
        w->runs = grown;
        w->room = room;
    }
    w->runs[w->count++] = (struct schedule_run){option, 1};
    return 1;
}

char *schedule_write(const struct schedule_writer *w) {
    /* An option, at most "[2147483647]", and at most 19 digits per run. */
    enum { MOST_PER_RUN = 32 };
    char *text = malloc(w->count * MOST_PER_RUN + 1);
    if (text == NULL)
        return NULL;
    char *p = text;
    for (size_t i = 0; i < w->count; i++) {
        int option = w->runs[i].option;
        if (option < SCHEDULE_LETTERS)
            *p++ = schedule_letter(option);
        else
            p += sprintf(p, "[%d]", option);
        if (w->runs[i].count > 1)
            p += sprintf(p, "%ld", w->runs[i].count);
    }
    *p = '\0';
    return text;
}

void schedule_writer_free(struct schedule_writer *w) {
    free(w->runs);
    *w = (struct schedule_writer){0};
}

void schedule_read_from(struct schedule_reader *r, const char *text) {
    *r = (struct schedule_reader){.text = text, .at = text};
}

/* What is wrong with the count at digits, if anything. */
static enum schedule_status count_fault(const char *digits, long *count,
                                        char **end) {
    errno = 0;
    *count = strtol(digits, end, 10);
    if (errno != 0)
        return SCHEDULE_HUGE_COUNT;
    if (*count == 0)
        return SCHEDULE_ZERO_COUNT;
    if (*digits == '0')
        return SCHEDULE_LEADING_ZERO;
    return SCHEDULE_CHOICE;
}

static int is_digit(char c) {
    return c >= '0' && c <= '9';
}

/* Reads the option in brackets at open: its number into *option and the
 * character after the closing bracket into *next, or the fault's character
 * into *fault. */
static enum schedule_status bracketed(const char *open, int *option,
                                      const char **next, const char **fault) {
    const char *digits = open + 1, *end = digits;
    long long v = 0;
    for (; is_digit(*end); end++)
        if (v <= INT_MAX)
            v = 10 * v + (*end - '0');
    if (*end == '\0') {
        *fault = open;
        return SCHEDULE_UNCLOSED;
    }
    if (*end != ']') {
        *fault = end;
        return SCHEDULE_NOT_A_DIGIT;
    }
    if (end == digits) {
        *fault = open;
        return SCHEDULE_NO_OPTION;
    }
    /* The number's faults are placed at its first digit, as a count's. */
    *fault = digits;
    if (*digits == '0' && end - digits > 1)
        return SCHEDULE_OPTION_ZERO;
    if (v > INT_MAX)
        return SCHEDULE_HUGE_OPTION;
    *option = (int)v;
    *next = end + 1;
    return SCHEDULE_CHOICE;
}

/* Reads the next option and its count; with r->left 0 and r->fault at the
 * problem if there is one, and r->at still at the option, so that the
 * problem is found again. */
static enum schedule_status next_run(struct schedule_reader *r) {
    if (*r->at == '\0')
        return SCHEDULE_END;
    int option = schedule_option(*r->at);
    const char *digits = r->at + 1;
    if (*r->at == '[') {
        enum schedule_status status =
            bracketed(r->at, &option, &digits, &r->fault);
        if (status != SCHEDULE_CHOICE)
            return status;
    } else if (option < 0) {
        r->fault = r->at;
        return SCHEDULE_NOT_A_CHOICE;
    }
    long count = 1;
    if (is_digit(*digits)) {
        char *end;
        enum schedule_status status = count_fault(digits, &count, &end);
        if (status != SCHEDULE_CHOICE) {
            r->fault = digits;
            return status;
        }
        r->at = end;
    } else {
        r->at = digits;
    }
    r->option = option;
    r->left = count;
    return SCHEDULE_CHOICE;
}

enum schedule_status schedule_read(struct schedule_reader *r, int *option) {
    if (r->left == 0) {
        enum schedule_status status = next_run(r);
        if (status != SCHEDULE_CHOICE)
            return status;
    }
    r->left--;
    *option = r->option;
    return SCHEDULE_CHOICE;
}

const char *schedule_problem(enum schedule_status status) {
    switch (status) {
    case SCHEDULE_END:
        return "ends before the run";
    case SCHEDULE_NOT_A_CHOICE:
        return "has a character that is not a choice";
    case SCHEDULE_ZERO_COUNT:
        return "has a count of 0";
    case SCHEDULE_LEADING_ZERO:
        return "has a count that begins with 0";
    case SCHEDULE_HUGE_COUNT:
        return "has a count that is too large";
    case SCHEDULE_TOO_MANY:
        return "has more choices than can be counted";
    case SCHEDULE_UNCLOSED:
        return "has a bracket that is not closed";
    case SCHEDULE_NOT_A_DIGIT:
        return "has a character in brackets that is not a digit";
    case SCHEDULE_NO_OPTION:
        return "has brackets with no option in them";
    case SCHEDULE_OPTION_ZERO:
        return "has an option that begins with 0";
    case SCHEDULE_HUGE_OPTION:
        return "has an option that is too large";
    case SCHEDULE_CHOICE:
        break;
    }
    return "is a schedule string";
}

void schedule_fault(const struct schedule_reader *r,
                    enum schedule_status status, char *out, size_t size) {
    if (status == SCHEDULE_END || status == SCHEDULE_CHOICE) {
        snprintf(out, size, "%s", schedule_problem(status));
        return;
    }
    size_t at = (size_t)(r->fault - r->text) + 1;
    snprintf(out, size, "%s at character %zu", schedule_problem(status), at);
}

/* Reads the whole string with r, to its end or its fault. */
static enum schedule_status check(struct schedule_reader *r, const char *text,
                                  long long *choices) {
    schedule_read_from(r, text);
    long long n = 0;
    enum schedule_status status;
    for (const char *run = r->at; (status = next_run(r)) == SCHEDULE_CHOICE;
         run = r->at) {
        if (r->left > LLONG_MAX - n) {
            r->at = r->fault = run; /* the run that is too many */
            *choices = -1;
            return SCHEDULE_TOO_MANY;
        }
        n += r->left;
    }
    *choices = status == SCHEDULE_END ? n : -1;
    return status;
}

const char *schedule_check(const char *text, long long *choices) {
    struct schedule_reader r;
    long long n;
    enum schedule_status status = check(&r, text, &n);
    if (choices != NULL)
        *choices = n;
    return status == SCHEDULE_END ? NULL : schedule_problem(status);
}

void schedule_explain(const char *text, char *out, size_t size) {
    struct schedule_reader r;
    long long n;
    enum schedule_status status = check(&r, text, &n);
    if (status != SCHEDULE_END)
        schedule_fault(&r, status, out, size);
    else if (size > 0)
        out[0] = '\0';
}
