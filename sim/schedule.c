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
    return status >= SIM_EXIT_DEADLOCK && status <= SIM_EXIT_RECORD;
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
    /* A letter and at most 19 digits per run. */
    enum { MOST_PER_RUN = 20 };
    char *text = malloc(w->count * MOST_PER_RUN + 1);
    if (text == NULL)
        return NULL;
    char *p = text;
    for (size_t i = 0; i < w->count; i++) {
        *p++ = schedule_letter(w->runs[i].option);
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

/* Reads the next letter and its count; with r->left 0 and r->at at the
 * problem if there is one: the character that is not a choice, or the
 * letter whose count is at fault, so that it is found again. */
static enum schedule_status next_run(struct schedule_reader *r) {
    if (*r->at == '\0')
        return SCHEDULE_END;
    int option = schedule_option(*r->at);
    if (option < 0)
        return SCHEDULE_NOT_A_CHOICE;
    const char *digits = r->at + 1;
    long count = 1;
    if (*digits >= '0' && *digits <= '9') {
        char *end;
        enum schedule_status status = count_fault(digits, &count, &end);
        if (status != SCHEDULE_CHOICE)
            return status;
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
    /* A count's fault is placed at its first digit, after its letter; a
     * run of too many choices, which may have no count, at its letter. */
    size_t at = (size_t)(r->at - r->text) + 1;
    if (status != SCHEDULE_NOT_A_CHOICE && status != SCHEDULE_TOO_MANY)
        at++;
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
            r->at = run; /* the letter of the run that is too many */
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
