/*
 * The run's record: one line per event, "SECONDS THREAD KIND REST". Every
 * line of the program's standard output is recorded with the exact virtual
 * time and the thread of the output call that ended it, whatever the
 * stream's buffering does with the bytes afterwards. Each record is one
 * write, so a record survives a process that dies by a signal.
 *
 * The first line, written as the runtime starts, names the program's GNU
 * build-id ("0.000000000 - build-id 3f2a...", or "none"): a replay of the
 * schedule can then be held to the same program, and a record without it
 * is the record of a run that the runtime never took over.
 *
 * The file is opened where it is, whatever it is: a regular file is
 * truncated, a device, a FIFO or a pipe named by /dev/fd/N is written as
 * it stands. A record that cannot be written is no record: the first write
 * that fails, or the close at the end, ends the run with its report.
 */
#include "sim.h"

#include "build_id.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int record_fd = -1;
/* The run's end is recorded, and nothing comes after it: what a program
 * prints after the stop belongs to no run. */
static int ended;

/* Standard output so far that no line end has closed yet. */
static char *pending;
static size_t pending_size, pending_room;

static char build_id[BUILD_ID_SIZE];

const char *sim_build_id(void) {
    return build_id;
}

void sim_record_open(void) {
    if (!build_id_of_program(build_id, sizeof build_id))
        build_id[0] = '\0';
    if (sim_settings.record == NULL)
        return;
    record_fd = open(sim_settings.record,
                     O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (record_fd < 0)
        sim_cannot_record("open", errno);
    const char *id = build_id[0] != '\0' ? build_id : "none";
    sim_record(NULL, "build-id", id, strlen(id));
}

/* Stops recording before the report, so that the end of the run that the
 * report brings writes nothing more to the file and says nothing twice. */
static _Noreturn void record_failed(int error) {
    int fd = record_fd;
    record_fd = -1;
    close(fd);
    sim_cannot_record("write", error);
}

static void write_all(const char *p, size_t n) {
    while (n > 0) {
        ssize_t w = write(record_fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            record_failed(w < 0 ? errno : EIO);
        p += w;
        n -= (size_t)w;
    }
}

void sim_record(const struct thread *t, const char *kind, const char *text,
                size_t n) {
    sim_prefix_use("records an event before main");
    /* The child of a fork writes nothing to its parent's record. */
    if (record_fd < 0 || ended || sim_outside())
        return;
    char name[16], head[96];
    int h = snprintf(head, sizeof head, "%lld.%09lld %s %s ",
                     (long long)(sim_now / 1000000000),
                     (long long)(sim_now % 1000000000),
                     sim_thread_name(t, "", name, sizeof name), kind);
    /* One write per record: head, text and line end together. */
    char small[512];
    size_t total = (size_t)h + n + 1;
    char *line = total <= sizeof small ? small : malloc(total);
    if (line == NULL)
        return;
    memcpy(line, head, (size_t)h);
    memcpy(line + h, text, n);
    line[total - 1] = '\n';
    write_all(line, total);
    if (line != small)
        free(line);
}

void sim_note_output(const char *s, size_t n) {
    sim_prefix_use("writes to standard output before main");
    if (ended)
        return;
    struct thread *self = sim_self();
    for (size_t i = 0; i < n; i++) {
        if (s[i] == '\n') {
            sim_record(self, "out", pending, pending_size);
            pending_size = 0;
            continue;
        }
        if (pending_size == pending_room) {
            pending_room = pending_room == 0 ? 256 : 2 * pending_room;
            char *grown = realloc(pending, pending_room);
            if (grown == NULL)
                return;
            pending = grown;
        }
        pending[pending_size++] = s[i];
    }
}

/* The end of the run, however it comes: what is left of a line, and the
 * schedule that replays the run; then the file is closed, as the last
 * place where a file system may tell that the record did not fit. */
void sim_record_end(void) {
    if (ended || sim_outside())
        return;
    if (pending_size > 0)
        sim_record(sim_self(), "part", pending, pending_size);
    /* Only where there are any, so that most records are as they were. */
    const char *preemptions = sim_preemptions();
    if (*preemptions != '\0')
        sim_record(NULL, "preemptions", preemptions, strlen(preemptions));
    const char *departures = sim_departures();
    if (*departures != '\0')
        sim_record(NULL, "departures", departures, strlen(departures));
    const char *schedule = sim_schedule();
    sim_record(NULL, "schedule", schedule, strlen(schedule));
    ended = 1;
    int fd = record_fd;
    record_fd = -1;
    if (fd >= 0 && close(fd) != 0 && errno != EINTR)
        sim_cannot_record("write", errno);
}
