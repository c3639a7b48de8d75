/*
 * The schedule string, written and read (schedule.h), and the runtime's
 * exit statuses. Everything that writes or reads a schedule string comes
 * here, so that a choice means the same to the runtime that makes it, to
 * paintshop_sim and the lab that take it on their command lines, and to
 * the readers of a record.
 */
#include "schedule.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>

int sim_exit_is_runtime(int status) {
    return (status >= SIM_EXIT_DEADLOCK && status <= SIM_EXIT_BAD_SETTING) ||
           status == SIM_EXIT_RAN_ON;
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
    *r = (struct schedule_reader){.at = text};
}

/* Reads the next letter and its count; with r->left 0 and r->at at the
 * problem if there is one. */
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
        errno = 0;
        count = strtol(digits, &end, 10);
        if (*digits == '0' || errno != 0)
            return SCHEDULE_BAD_COUNT;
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
    case SCHEDULE_BAD_COUNT:
        return "has a count that is 0, begins with 0 or is too large";
    case SCHEDULE_CHOICE:
        break;
    }
    return "is a schedule string";
}

const char *schedule_check(const char *text, long long *choices) {
    struct schedule_reader r;
    schedule_read_from(&r, text);
    long long n = 0;
    enum schedule_status status;
    while ((status = next_run(&r)) == SCHEDULE_CHOICE) {
        if (r.left > LLONG_MAX - n) {
            if (choices != NULL)
                *choices = -1;
            return "has more choices than can be counted";
        }
        n += r.left;
    }
    if (choices != NULL)
        *choices = status == SCHEDULE_END ? n : -1;
    return status == SCHEDULE_END ? NULL : schedule_problem(status);
}
