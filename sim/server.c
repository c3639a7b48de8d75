/*
 * The fork server: a program started once, and forked for each schedule
 * that a caller asks for, just before main. Everything up to there (the
 * loading, the runtime's start and the program's constructors) is the
 * same in every schedule, so long as none of it depends on a schedule's
 * settings; each child then takes its settings, its standard streams and
 * its record, and runs main as a run of paintshop_sim alone with those
 * settings would.
 *
 * paintshop_sim --serve=FD sets PAINTSHOP_SIM_SERVE to FD, a Unix socket of
 * packets to the caller, and no setting of a run. At the fork point the
 * server checks that the program has done nothing before main that a
 * schedule's settings would have changed: no synchronisation point (which
 * would be a step of the strategy), no read of the clock (whose start is
 * the schedule's), no output or event for the record, no thread, timer,
 * file descriptor or handling of a signal of its own. If it has, it says
 * why, in the message "refused WHY" and on standard error, and ends with
 * SIM_EXIT_UNMODELLED. Otherwise it says "ready" and serves, one schedule
 * at a time:
 *
 *   caller: "run\0NAME=VALUE\0..."   the schedule's settings, as
 *           paintshop_sim hands them to the runtime in the environment,
 *           with its standard input, output and error as three descriptors
 *   server: "started PID"             the schedule's process, or
 *           "failed ERRNO"            if it cannot fork one
 *   caller: "kill"                    (optional) ends it by SIGKILL; one
 *                                     that comes after its end is ignored
 *   server: "ended STATUS"            its wait status, once reaped
 *
 * The end of the caller's socket ends the server, and the schedule that
 * runs with it. The server continues a schedule that stops, as a caller
 * of paintshop_sim does. Only the server reaps its schedules, and it kills
 * one only while it has not reaped it, so that a kill never reaches a
 * process that has taken over a reaped one's number. What a schedule left
 * running in its process group (a child it forked) is killed as it ends,
 * before it is reaped: nothing outlives the run that the caller made.
 *
 * The child becomes what paintshop_sim would have made: the settings in
 * its environment with its own process id, read as at the runtime's start;
 * a process group of its own; the stop's signal and the CPU as
 * sim_take_process has them; the watchdog started. It dies with the
 * server.
 */
#define _GNU_SOURCE
#include "strategy.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

/* The largest request: settings and all. */
enum { MOST_REQUEST = 1 << 20, MOST_FDS = 4096 };

static int serving;   /* PAINTSHOP_SIM_SERVE was given */
static int in_prefix; /* serving, and main has not yet begun */
static int forking;   /* the server forks a schedule */
static int socket_fd = -1;
static const char *prefix_use; /* what the prefix did that a run's settings
                                  would change; NULL: nothing */
static struct settings base;   /* the settings without a run's */
static struct sigaction dispositions[NSIG];
static sigset_t start_mask;
static unsigned char start_fds[MOST_FDS / 8];
static int fd_limit;
static pid_t server;

void sim_take_process(void) {
    /* The stop must reach the program as a terminal's signal would, even
     * where paintshop_sim was started with it ignored or blocked. */
    if (sim_settings.stop_at >= 0) {
        signal(sim_settings.stop_signal, SIG_DFL);
        sigset_t stop;
        sigemptyset(&stop);
        sigaddset(&stop, sim_settings.stop_signal);
        sigprocmask(SIG_UNBLOCK, &stop, NULL);
    }
    /* Only one thread runs at a time, and a thread handed the turn on
     * another CPU must first be woken there: on the CPU that the run
     * starts on, the hand-overs cost a fraction. */
    cpu_set_t one;
    CPU_ZERO(&one);
    int cpu = sched_getcpu();
    if (cpu >= 0) {
        CPU_SET(cpu, &one);
        sched_setaffinity(0, sizeof one, &one);
    }
}

int sim_serving(void) {
    return serving;
}

int sim_forking_schedule(void) {
    return forking;
}

void sim_prefix_use(const char *what) {
    if (in_prefix && prefix_use == NULL)
        prefix_use = what;
}

static int open_fd(int fd) {
    return fcntl(fd, F_GETFD) >= 0 || errno != EBADF;
}

void sim_serve_init(void) {
    const char *fd = getenv("PAINTSHOP_SIM_SERVE");
    if (fd == NULL || *fd == '\0')
        return;
    char *end;
    errno = 0;
    long n = strtol(fd, &end, 10);
    if (errno != 0 || *end != '\0' || n < 0 || n > INT32_MAX)
        sim_bad_setting("PAINTSHOP_SIM_SERVE", fd, "not a descriptor");
    serving = in_prefix = 1;
    socket_fd = (int)n;
    server = getpid();
    base = sim_settings;
    /* What the program starts with, to tell at main what its constructors
     * changed. */
    for (int sig = 1; sig < NSIG; sig++)
        sigaction(sig, NULL, &dispositions[sig]);
    sigprocmask(SIG_SETMASK, NULL, &start_mask);
    struct rlimit files;
    fd_limit = getrlimit(RLIMIT_NOFILE, &files) == 0 &&
                       files.rlim_cur < (rlim_t)MOST_FDS
                   ? (int)files.rlim_cur
                   : MOST_FDS;
    for (int f = 0; f < fd_limit; f++)
        if (open_fd(f))
            start_fds[f / 8] |= (unsigned char)(1u << (f % 8));
}

static int threads_of_process(void) {
    DIR *tasks = opendir("/proc/self/task");
    if (tasks == NULL)
        return -1;
    int n = 0;
    for (struct dirent *e; (e = readdir(tasks)) != NULL;)
        n += e->d_name[0] != '.';
    closedir(tasks);
    return n;
}

static int same_disposition(const struct sigaction *a,
                            const struct sigaction *b) {
    return a->sa_handler == b->sa_handler && a->sa_flags == b->sa_flags;
}

/* What the program did before main that a schedule's settings would have
 * changed, in words after "it", or NULL. */
static const char *refusal(void) {
    if (prefix_use != NULL)
        return prefix_use;
    if (sim_steps() != 0 || sim_thread_count != 1 || sim_now != 0)
        return "synchronises before main";
    if (sim_timer_next() != SIM_NEVER)
        return "sets a timer before main";
    if (threads_of_process() != 1)
        return "starts a thread of its own before main";
    for (int sig = 1; sig < NSIG; sig++) {
        struct sigaction now;
        if (sigaction(sig, NULL, &now) == 0 &&
            !same_disposition(&now, &dispositions[sig]))
            return "changes the handling of a signal before main";
    }
    sigset_t mask;
    sigprocmask(SIG_SETMASK, NULL, &mask);
    for (int sig = 1; sig < NSIG; sig++)
        if (sigismember(&mask, sig) != sigismember(&start_mask, sig))
            return "changes its signal mask before main";
    for (int f = 0; f < fd_limit; f++)
        if (!(start_fds[f / 8] & (1u << (f % 8))) && open_fd(f))
            return "opens a file before main";
    return NULL;
}

static void say(const char *text) {
    /* A packet, whole or not at all; a caller that has gone ends the
     * server at its next read. */
    while (send(socket_fd, text, strlen(text), MSG_NOSIGNAL) < 0 &&
           errno == EINTR)
        continue;
}

static _Noreturn void leave(int status) {
    sim_real.quick_exit(status);
    __builtin_unreachable();
}

/* A request: its text (NUL-terminated words) and, for "run", three
 * descriptors. Returns its length; 0 at the caller's end. */
static ssize_t receive(char *text, size_t size, int fds[3]) {
    union {
        struct cmsghdr head;
        char room[CMSG_SPACE(3 * sizeof(int))];
    } control;
    struct iovec io = {text, size - 1};
    struct msghdr m = {.msg_iov = &io,
                       .msg_iovlen = 1,
                       .msg_control = control.room,
                       .msg_controllen = sizeof control.room};
    ssize_t n;
    while ((n = recvmsg(socket_fd, &m, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR)
        continue;
    fds[0] = fds[1] = fds[2] = -1;
    if (n <= 0)
        return 0;
    text[n] = '\0';
    for (struct cmsghdr *c = CMSG_FIRSTHDR(&m); c != NULL;
         c = CMSG_NXTHDR(&m, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
            size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            int got[3] = {-1, -1, -1};
            memcpy(got, CMSG_DATA(c), (count < 3 ? count : 3) * sizeof(int));
            for (size_t k = 0; k < 3; k++)
                fds[k] = got[k];
            for (size_t k = 3; k < count; k++) {
                int extra;
                memcpy(&extra, CMSG_DATA(c) + k * sizeof(int), sizeof extra);
                close(extra);
            }
        }
    if ((m.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0)
        return -1;
    return n;
}

static void close_fds(const int fds[3]) {
    for (int k = 0; k < 3; k++)
        if (fds[k] >= 0)
            close(fds[k]);
}

static pid_t kernel_thread_id(void) {
    return (pid_t)syscall(SYS_gettid);
}

static int starts_with(const char *text, const char *prefix) {
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

/* The settings of a run, by their names after PAINTSHOP_SIM_, in the order
 * in which paintshop_sim sets them. */
static const char *const settings[] = {
    "START",    "SEED",   "STRATEGY", "REPLAY",     "LENIENT",  "STOP",
    "SPURIOUS", "RECORD", "RAND",     "FAIL_START", "WATCHDOG", "ALL_RACES",
};

/* The value of a setting in a request's words (NUL-terminated, the first
 * one "run"), or NULL; a word that is no setting of a run is refused. */
static const char *setting_of(const char *words, size_t n, const char *name) {
    const char *found = NULL;
    for (size_t at = strlen(words) + 1; at < n; at += strlen(words + at) + 1) {
        const char *word = words + at, *equals = strchr(word, '=');
        size_t k = 0;
        while (k < sizeof settings / sizeof settings[0] &&
               !(equals != NULL && starts_with(word, "PAINTSHOP_SIM_") &&
                 (size_t)(equals - word) == 14 + strlen(settings[k]) &&
                 starts_with(word + 14, settings[k])))
            k++;
        if (k == sizeof settings / sizeof settings[0])
            sim_bad_setting("a served run's setting", word,
                            "not PAINTSHOP_SIM_NAME=VALUE of a run");
        if (strcmp(settings[k], name) == 0)
            found = equals + 1;
    }
    return found;
}

/* In the child: the environment as paintshop_sim leaves it, in its order:
 * the settings of the request (its NAME=VALUE words after the first) after
 * the variables of the caller, then the process that is simulated, this
 * one, and the runtime in front of LD_PRELOAD; nothing of the server's.
 * The last two stay where they are if the caller had them, and go after
 * the settings if paintshop_sim added them. */
static void take_environment(const char *words, size_t n) {
    extern char **environ;
    unsetenv("PAINTSHOP_SIM_SERVE");
    size_t count = 0;
    while (environ[count] != NULL)
        count++;
    int preload_added =
        count >= 1 && starts_with(environ[count - 1], "LD_PRELOAD=");
    int process_added = count >= (size_t)1 + (size_t)preload_added &&
                        starts_with(environ[count - 1 - (size_t)preload_added],
                                    "PAINTSHOP_SIM_PROCESS=");
    char *preload = preload_added ? strdup(getenv("LD_PRELOAD")) : NULL;
    if (preload_added && preload == NULL)
        sim_out_of_memory("the settings");
    if (preload_added)
        unsetenv("LD_PRELOAD");
    if (process_added)
        unsetenv("PAINTSHOP_SIM_PROCESS");
    /* Each of them in paintshop_sim's order, whatever the request's. */
    for (size_t k = 0; k < sizeof settings / sizeof settings[0]; k++) {
        const char *value = setting_of(words, n, settings[k]);
        char name[32];
        snprintf(name, sizeof name, "PAINTSHOP_SIM_%s", settings[k]);
        if (value != NULL && setenv(name, value, 1) != 0)
            sim_out_of_memory("the settings");
    }
    char pid[24];
    snprintf(pid, sizeof pid, "%ld", (long)getpid());
    if (setenv("PAINTSHOP_SIM_PROCESS", pid, 1) != 0 ||
        (preload != NULL && setenv("LD_PRELOAD", preload, 1) != 0))
        sim_out_of_memory("the settings");
    free(preload);
}

/* In the child: the run that paintshop_sim alone would have started with
 * these settings, up to main. */
static void become_schedule(const char *words, size_t n, const int fds[3],
                            int signals) {
    forking = 0;
    in_prefix = 0;
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != server)
        leave(127);
    setpgid(0, 0);
    for (int k = 0; k < 3; k++)
        if (dup2(fds[k], k) < 0)
            leave(126);
    close_fds(fds);
    if (socket_fd > 2)
        close(socket_fd);
    close(signals);
    sigprocmask(SIG_SETMASK, &start_mask, NULL);
    take_environment(words, n);
    sim_settings = base;
    sim_read_settings();
    /* The runtime's start, as sim_init makes it for the main thread, which
     * has made no step. */
    struct thread *main_thread = sim_threads[0];
    main_thread->tid = kernel_thread_id();
    sim_choose_init();
    sim_record_open();
    sim_clock_start();
    sim_thread_born(main_thread);
    sim_take_process();
    sim_watchdog_start();
}

/* Kills the schedule, not yet reaped, with whatever it started in its
 * group. */
static void kill_schedule(pid_t child) {
    kill(-child, SIGKILL);
    kill(child, SIGKILL);
}

/* Waits for the schedule to end, continuing it when it stops and killing
 * it when asked; returns its wait status, once reaped. */
static int await(pid_t child, int signals) {
    static int (*real_poll)(struct pollfd *, nfds_t, int);
    if (real_poll == NULL)
        *(void **)&real_poll = sim_next_definition("poll", NULL);
    for (;;) {
        int status;
        siginfo_t info = {0};
        /* Looked at and left unreaped, so that its number, and so its
         * process group's, is still its own when the group is killed. */
        if (waitid(P_PID, (id_t)child, &info,
                   WEXITED | WSTOPPED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == child) {
            if (info.si_code == CLD_STOPPED || info.si_code == CLD_TRAPPED) {
                waitpid(child, &status, WUNTRACED | WNOHANG);
                kill(child, SIGCONT);
                continue;
            }
            kill(-child, SIGKILL);
            while (waitpid(child, &status, 0) < 0 && errno == EINTR)
                continue;
            return status;
        }
        struct pollfd p[2] = {{socket_fd, POLLIN, 0}, {signals, POLLIN, 0}};
        if (real_poll(p, 2, -1) < 0 && errno != EINTR)
            leave(125);
        if (p[1].revents != 0) {
            struct signalfd_siginfo info;
            while (read(signals, &info, sizeof info) > 0)
                continue;
        }
        if (p[0].revents != 0) {
            char text[16];
            ssize_t n = recv(socket_fd, text, sizeof text - 1, MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            /* The caller has gone: so does the schedule, and the server. */
            if (n <= 0) {
                kill_schedule(child);
                while (waitpid(child, &status, 0) < 0 && errno == EINTR)
                    continue;
                leave(0);
            }
            text[n] = '\0';
            if (strcmp(text, "kill") == 0)
                kill_schedule(child);
        }
    }
}

void sim_serve(void) {
    if (!serving)
        return;
    const char *why = refusal();
    if (why != NULL) {
        char text[160];
        snprintf(text, sizeof text, "refused it %s", why);
        say(text);
        sim_say("cannot serve the program: it %s", why);
        leave(SIM_EXIT_UNMODELLED);
    }
    sigset_t child_signal;
    sigemptyset(&child_signal);
    sigaddset(&child_signal, SIGCHLD);
    sigprocmask(SIG_BLOCK, &child_signal, NULL);
    int signals = signalfd(-1, &child_signal, SFD_CLOEXEC | SFD_NONBLOCK);
    char *request = malloc(MOST_REQUEST);
    if (signals < 0 || request == NULL)
        leave(125);
    say("ready");
    for (;;) {
        int fds[3];
        ssize_t n = receive(request, MOST_REQUEST, fds);
        if (n == 0)
            leave(0);
        if (n < 0 || strcmp(request, "run") != 0 || fds[2] < 0) {
            close_fds(fds);
            /* A kill that comes once its run has ended is late, no
             * mistake. */
            if (n < 0 || strcmp(request, "kill") != 0)
                say("refused a request that is not one");
            continue;
        }
        forking = 1;
        pid_t child = fork();
        if (child == 0) {
            become_schedule(request, (size_t)n, fds, signals);
            free(request);
            return;
        }
        forking = 0;
        close_fds(fds);
        char text[48];
        if (child < 0) {
            snprintf(text, sizeof text, "failed %d", errno);
            say(text);
            continue;
        }
        snprintf(text, sizeof text, "started %ld", (long)child);
        say(text);
        snprintf(text, sizeof text, "ended %d", await(child, signals));
        say(text);
    }
}
