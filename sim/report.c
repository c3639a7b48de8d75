/*
 * Every report that ends a run is built here: a deadlock, a misuse of a
 * lock or a condition, a call that the runtime does not model, a thread
 * that hangs, a program that runs on after the stop, a replay string that
 * does not fit the run, and a setting that cannot be read. What went wrong
 * goes to standard error in lines that begin with "paintshop_sim: ", with
 * the threads by their one name (the record's as well), the program's
 * variables and functions by their names where the executable's symbol
 * table has them, and for a run that went wrong on its own the command
 * that replays it. A data race is reported with the source lines of its
 * two accesses, which the program's debug information gives through a
 * module of the runtime's own (lines.c), loaded for the first report. The
 * program's standard output is flushed before the run ends, so the
 * narrative up to the report is kept on a pipe as on a terminal.
 */
#define _GNU_SOURCE
#include "sim.h"

#include "cmdutil/quote.h"
#include "lines.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <inttypes.h>
#include <limits.h>
#include <link.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

void sim_say(const char *format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    int n = snprintf(line, sizeof line, "paintshop_sim: ");
    vsnprintf(line + n, sizeof line - (size_t)n - 1, format, args);
    va_end(args);
    strcat(line, "\n");
    if (write(STDERR_FILENO, line, strlen(line)) < 0)
        return;
}

/* The executable's symbol table, mapped once. */
static const Elf64_Sym *symbols;
static size_t symbol_count;
static const char *symbol_names;
static uintptr_t load_bias;
static uintptr_t program_low, program_high; /* where it is loaded */
static char program_name[256];              /* its file's base name */

/* A loaded object that holds an address, or the first one, which is the
 * executable. */
struct loaded {
    const void *addr; /* NULL: the first */
    uintptr_t bias, low, high;
    const char *name; /* its file; empty for the executable */
};

static int find_loaded(struct dl_phdr_info *info, size_t size, void *data) {
    (void)size;
    struct loaded *l = data;
    uintptr_t low = UINTPTR_MAX, high = 0;
    for (int i = 0; i < info->dlpi_phnum; i++) {
        const ElfW(Phdr) *ph = &info->dlpi_phdr[i];
        if (ph->p_type != PT_LOAD)
            continue;
        uintptr_t from = info->dlpi_addr + ph->p_vaddr;
        if (from < low)
            low = from;
        if (from + ph->p_memsz > high)
            high = from + ph->p_memsz;
    }
    uintptr_t a = (uintptr_t)l->addr;
    if (l->addr != NULL && (a < low || a >= high))
        return 0;
    *l = (struct loaded){l->addr, info->dlpi_addr, low, high,
                         info->dlpi_name != NULL ? info->dlpi_name : ""};
    return 1;
}

void sim_loaded_range(const void *addr, uintptr_t *low, uintptr_t *high) {
    struct loaded l = {.addr = addr};
    dl_iterate_phdr(find_loaded, &l);
    *low = l.low;
    *high = l.high;
}

static void map_symbols(void) {
    static int tried;
    if (tried++)
        return;
    struct loaded program = {.addr = NULL};
    dl_iterate_phdr(find_loaded, &program);
    load_bias = program.bias;
    program_low = program.low;
    program_high = program.high;
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    path[length > 0 ? length : 0] = '\0';
    const char *slash = strrchr(path, '/');
    snprintf(program_name, sizeof program_name, "%.255s",
             slash != NULL ? slash + 1 : path);
    int fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) < 0 ||
        (size_t)st.st_size < sizeof(Elf64_Ehdr)) {
        if (fd >= 0)
            close(fd);
        return;
    }
    const unsigned char *file =
        mmap(NULL, (size_t)st.st_size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (file == MAP_FAILED)
        return;
    const Elf64_Ehdr *eh = (const Elf64_Ehdr *)file;
    if (memcmp(eh->e_ident, ELFMAG, SELFMAG) != 0 ||
        eh->e_ident[EI_CLASS] != ELFCLASS64 ||
        eh->e_shoff + (size_t)eh->e_shnum * sizeof(Elf64_Shdr) >
            (size_t)st.st_size)
        return;
    const Elf64_Shdr *sh = (const Elf64_Shdr *)(file + eh->e_shoff);
    for (int i = 0; i < eh->e_shnum; i++) {
        if (sh[i].sh_type != SHT_SYMTAB || sh[i].sh_link >= eh->e_shnum)
            continue;
        const Elf64_Shdr *names = &sh[sh[i].sh_link];
        if (sh[i].sh_offset + sh[i].sh_size > (size_t)st.st_size ||
            names->sh_offset + names->sh_size > (size_t)st.st_size)
            return;
        symbols = (const Elf64_Sym *)(file + sh[i].sh_offset);
        symbol_count = sh[i].sh_size / sizeof(Elf64_Sym);
        symbol_names = (const char *)(file + names->sh_offset);
        return;
    }
}

/* The plain name of a C or C++ variable or function:
 * "_ZN12_GLOBAL__N_15mutexE", "_ZL5mutex" and "_Z5mutexv" are "mutex"; a
 * name in a named namespace or a class keeps them ("_ZNK4shop5Dryer3dryEv"
 * is "shop::Dryer::dry"). Anything else is shown as it stands. */
static void plain_name(const char *symbol, char *out, size_t size) {
    const char *p = symbol;
    int nested = strncmp(p, "_ZN", 3) == 0;
    int local = strncmp(p, "_ZL", 3) == 0;
    int global = strncmp(p, "_Z", 2) == 0 && p[2] >= '1' && p[2] <= '9';
    if (!nested && !local && !global) {
        snprintf(out, size, "%s", symbol);
        return;
    }
    p += global ? 2 : 3;
    /* A member function's qualifiers (const, volatile, & or &&) come
     * before its name. */
    if (nested) {
        p += strspn(p, "rVK");
        p += *p == 'R' || *p == 'O';
    }
    out[0] = '\0';
    size_t used = 0;
    while (*p >= '0' && *p <= '9') {
        char *end;
        long len = strtol(p, &end, 10);
        if (len <= 0 || (long)strnlen(end, (size_t)len) < len)
            break;
        int anonymous = len == 12 && strncmp(end, "_GLOBAL__N_1", 12) == 0;
        if (!anonymous) {
            int w = snprintf(out + used, size - used, "%s%.*s",
                             used > 0 ? "::" : "", (int)len, end);
            if (w < 0 || (size_t)w >= size - used)
                break;
            used += (size_t)w;
        }
        p = end + len;
        if (!nested)
            break;
    }
    if (used == 0 || (nested && *p != 'E'))
        snprintf(out, size, "%s", symbol);
}

/* The executable's symbol of a type (STT_OBJECT, STT_FUNC) that holds an
 * address, or NULL. */
static const Elf64_Sym *symbol_at(const void *addr, int type) {
    map_symbols();
    uintptr_t a = (uintptr_t)addr - load_bias;
    for (size_t i = 0; i < symbol_count; i++) {
        const Elf64_Sym *s = &symbols[i];
        if (ELF64_ST_TYPE(s->st_info) == type && a >= s->st_value &&
            a < s->st_value + s->st_size)
            return s;
    }
    return NULL;
}

/* The name of the object of size bytes at addr by the executable's symbol
 * table, as sim_object_name gives it; NULL if it has none. */
static const char *variable_name(const void *addr, size_t size, char *buf,
                                 size_t n) {
    const Elf64_Sym *s = symbol_at(addr, STT_OBJECT);
    if (s == NULL)
        return NULL;
    char name[256];
    plain_name(symbol_names + s->st_name, name, sizeof name);
    uintptr_t offset = (uintptr_t)addr - load_bias - s->st_value;
    if (offset == 0 && s->st_size == size)
        snprintf(buf, n, "%s", name);
    else if (offset % size == 0)
        snprintf(buf, n, "%s[%lu]", name, (unsigned long)(offset / size));
    else
        snprintf(buf, n, "%s+%lu", name, (unsigned long)offset);
    return buf;
}

const char *sim_object_name(const void *addr, size_t size, char *buf,
                            size_t n) {
    if (variable_name(addr, size, buf, n) == NULL)
        snprintf(buf, n, "the object at %p", addr);
    return buf;
}

/* The program's command line as main received it, for the replay line. */
static char **program_words;
static int program_word_count;

void sim_know_program(int argc, char **argv) {
    map_symbols();
    program_words = calloc((size_t)argc + 1, sizeof *program_words);
    if (program_words == NULL)
        sim_out_of_memory("the command line");
    for (int i = 0; i < argc; i++)
        if ((program_words[i] = strdup(argv[i])) == NULL)
            sim_out_of_memory("the command line");
    program_word_count = argc;
}

int sim_in_program(const void *addr) {
    map_symbols();
    return (uintptr_t)addr >= program_low && (uintptr_t)addr < program_high;
}

const char *sim_function_name(const void *addr, char *buf, size_t size) {
    const Elf64_Sym *s = symbol_at(addr, STT_FUNC);
    if (s == NULL)
        return NULL;
    plain_name(symbol_names + s->st_name, buf, size);
    return buf;
}

/* Seconds as an option or a report gives them: "10", "0.25". */
static const char *seconds_text(int64_t ns, char *buf, size_t size) {
    int n = snprintf(buf, size, "%" PRId64 ".%09" PRId64, ns / 1000000000,
                     ns % 1000000000);
    while (n > 0 && buf[n - 1] == '0')
        buf[--n] = '\0';
    if (n > 0 && buf[n - 1] == '.')
        buf[--n] = '\0';
    return buf;
}

/* Appends a word to the command, after a blank and the prefix, quoted for
 * the shell where it must be. */
static void append_option(char *out, size_t size, const char *prefix,
                          const char *word) {
    size_t used = strlen(out);
    snprintf(out + used, size - used, " %s", prefix);
    used = strlen(out);
    paintshop_quote(out + used, size - used, word);
}

/* The command that makes this run again: the same settings, the choices
 * made so far, and the program with its arguments. */
/* The stop as paintshop_sim reads it, as a user would write it: the
 * seconds without trailing zeros and the signal by its name, such as
 * --stop=5:WINCH or --stop=2.5:INT. */
static void stop_word(char *out, size_t size) {
    char at[32];
    seconds_text(sim_settings.stop_at, at, sizeof at);
    const char *abbrev = sigabbrev_np(sim_settings.stop_signal);
    if (abbrev != NULL)
        snprintf(out, size, "--stop=%s:%s", at, abbrev);
    else
        snprintf(out, size, "--stop=%s:%d", at, sim_settings.stop_signal);
}

/* The choices by the seed and the strategy that drew them, for a run whose
 * schedule would be too long to give and would not reach its end. */
static void seed_words(char *out, size_t size) {
    int used = snprintf(out, size, " --seed=%llu",
                        (unsigned long long)sim_settings.seed);
    if (sim_settings.pct_depth > 0)
        used += snprintf(out + used, size - (size_t)used, " --strategy=pct:%d",
                         sim_settings.pct_depth);
    /* The estimate of the steps only if one was given: without it, PCT
     * adapts to the run. */
    if (sim_settings.pct_steps > 0)
        snprintf(out + used, size - (size_t)used, ":%lld",
                 (long long)sim_settings.pct_steps);
}

/* The command that runs the run again: by its schedule, or, by_seed, by
 * the seed and the strategy, unless the run replayed a schedule itself. */
static void print_again(int by_seed) {
    by_seed = by_seed && sim_settings.replay == NULL;
    const char *schedule = by_seed ? "" : sim_schedule();
    const char *rand_script = getenv("PAINTSHOP_SIM_RAND");
    /* Room for the settings, the rand script and each word of the program,
     * quoted, and the schedule with the build-id. */
    size_t size = strlen(schedule) + strlen(sim_build_id()) + 1024;
    if (rand_script != NULL)
        size += paintshop_quote(NULL, 0, rand_script);
    for (int i = 0; i < program_word_count; i++)
        size += paintshop_quote(NULL, 0, program_words[i]) + 1;
    char *command = malloc(size);
    if (command == NULL)
        return;
    char word[256];
    snprintf(command, size, "paintshop_sim: replay: paintshop_sim");
    snprintf(word, sizeof word, "--start=@%lld", (long long)sim_settings.start);
    append_option(command, size, "", word);
    if (sim_settings.spurious)
        append_option(command, size, "", "--spurious");
    if (sim_settings.all_races)
        append_option(command, size, "", "--all-races");
    if (sim_settings.stop_at >= 0) {
        stop_word(word, sizeof word);
        append_option(command, size, "", word);
    }
    if (rand_script != NULL && *rand_script != '\0')
        append_option(command, size, "--rand=", rand_script);
    if (sim_settings.fail_start > 0) {
        snprintf(word, sizeof word, "--fail-start=%ld",
                 sim_settings.fail_start);
        append_option(command, size, "", word);
    }
    if (sim_settings.watchdog != SIM_DEFAULT_WATCHDOG * INT64_C(1000000000)) {
        char limit[32];
        snprintf(word, sizeof word, "--watchdog=%s",
                 seconds_text(sim_settings.watchdog, limit, sizeof limit));
        append_option(command, size, "", word);
    }
    size_t used = strlen(command);
    if (by_seed) {
        seed_words(word, sizeof word);
        snprintf(command + used, size - used, "%s", word);
    } else {
        /* Quoted where it must be: the brackets of an option without a
         * letter are a pattern to the shell. */
        append_option(command, size, "--replay=", schedule);
        /* The schedule is this build's: on another, it would tell
         * another story, which paintshop_sim then refuses to run. */
        if (*sim_build_id() != '\0')
            append_option(command, size, "--build-id=", sim_build_id());
    }
    used = strlen(command);
    snprintf(command + used, size - used, " --");
    for (int i = 0; i < program_word_count; i++)
        append_option(command, size, "", program_words[i]);
    used = strlen(command);
    snprintf(command + used, size - used, "\n");
    ssize_t written = write(STDERR_FILENO, command, strlen(command));
    (void)written; /* with standard error gone, there is no one to tell */
    free(command);
}

static void print_replay(void) {
    print_again(0);
}

/* The program's standard output, flushed unless another thread holds it:
 * a thread that the watchdog holds still may have stopped inside an
 * output call, and its lock is never given back. */
static void flush_output(void) {
    if (ftrylockfile(stdout) != 0)
        return;
    fflush_unlocked(stdout);
    funlockfile(stdout);
}

/* The races reported so far, and whether the status that the process ends
 * with has been given (sim_end_status). */
static int races;
static int status_given;

_Noreturn void sim_end_run(int status) {
    status_given = 1;
    sim_record_end();
    flush_output();
    _exit(status);
}

/* Names. */

const char *sim_thread_name(const struct thread *t, const char *prefix,
                            char *buf, size_t size) {
    if (t == NULL)
        snprintf(buf, size, "-");
    else if (t->id == 0)
        snprintf(buf, size, "main");
    else
        snprintf(buf, size, "%s%d", prefix, t->id - 1);
    return buf;
}

/* The thread that makes the call being reported, in a report's words. */
static const char *caller(char *buf, size_t size) {
    const struct thread *self = sim_self();
    return self != NULL ? sim_thread_name(self, "thread ", buf, size)
                        : "a thread";
}

const char *sim_mutex_name(const struct mutex *m, char *buf, size_t size) {
    return sim_object_name(m->addr, sizeof(pthread_mutex_t), buf, size);
}

const char *sim_cond_name(const void *cond, char *buf, size_t size) {
    return sim_object_name(cond, sizeof(pthread_cond_t), buf, size);
}

/* A virtual time as a report gives it: "3 s", "2.500000000 s". */
static const char *time_text(int64_t time, char *buf, size_t size) {
    long long s = time / 1000000000, ns = time % 1000000000;
    if (ns == 0)
        snprintf(buf, size, "%lld s", s);
    else
        snprintf(buf, size, "%lld.%09lld s", s, ns);
    return buf;
}

/* The virtual time of a report. */
static const char *when(char *buf, size_t size) {
    return time_text(sim_now, buf, size);
}

/* The run went wrong on its own: the report, and the command that replays
 * it. */

_Noreturn void sim_deadlock(void) {
    char at[64], who[32], what[512];
    sim_say("deadlock at %s: no thread can run", when(at, sizeof at));
    for (int i = 0; i < sim_thread_count; i++) {
        const struct thread *t = sim_threads[i];
        if (t->state != BLOCKED)
            continue;
        t->wait->describe(t, what, sizeof what);
        sim_say("  %s %s", sim_thread_name(t, "thread ", who, sizeof who),
                what);
    }
    print_replay();
    sim_end_run(SIM_EXIT_DEADLOCK);
}

/* A race's report. Runs are address-randomised, so it gives no address:
 * a replay, and a run that a server forked, must say the same bytes. */

/* The report's own calls (the stacks' ranges, and the lines module with
 * all that libdw does) are made as by a thread that the runtime did not
 * start, straight to the C library: none of them is the program's, and
 * the running thread keeps its turn. Returns the running thread, for
 * step_back. */
static struct thread *step_aside_of_model(void) {
    struct thread *self = sim_self();
    sim_stand_in(NULL);
    return self;
}

static void step_back(struct thread *self) {
    sim_stand_in(self);
}

/* The thread whose stack (with its static thread-local storage) holds
 * addr, among those that live; NULL if none does. */
static const struct thread *stack_of(const void *addr) {
    for (int i = 0; i < sim_thread_count; i++) {
        const struct thread *t = sim_threads[i];
        pthread_attr_t attr;
        if (t->state == FINISHED ||
            __atomic_load_n(&t->tid, __ATOMIC_ACQUIRE) == 0 ||
            pthread_getattr_np(t->handle, &attr) != 0)
            continue;
        void *low;
        size_t size;
        int found = pthread_attr_getstack(&attr, &low, &size) == 0 &&
                    (uintptr_t)addr >= (uintptr_t)low &&
                    (uintptr_t)addr - (uintptr_t)low < size;
        pthread_attr_destroy(&attr);
        if (found)
            return t;
    }
    return NULL;
}

/* The loaded object that holds addr, by its file's base name, and addr's
 * offset in it: "shop+0x1234"; false if no object holds it. */
static int image_place(const void *addr, char *buf, size_t size) {
    struct loaded l = {.addr = addr, .name = NULL};
    dl_iterate_phdr(find_loaded, &l);
    if (l.name == NULL)
        return 0;
    const char *slash = strrchr(l.name, '/');
    const char *file = *l.name == '\0' ? program_name
                       : slash != NULL ? slash + 1
                                       : l.name;
    snprintf(buf, size, "%s+0x%" PRIxPTR, file, (uintptr_t)addr - l.bias);
    return 1;
}

/* The race's location: a variable by the executable's symbol table, else
 * the part of memory it lies in, "4 bytes of thread 2's stack", "4 bytes
 * at shop+0x4010" in a loaded object's image, or "4 bytes of the heap". */
static void location_name(const void *addr, size_t size, char *buf, size_t n) {
    if (variable_name(addr, size, buf, n) != NULL)
        return;
    char bytes[32], who[32], image[300];
    snprintf(bytes, sizeof bytes, "%zu byte%s", size, size == 1 ? "" : "s");
    const struct thread *owner = stack_of(addr);
    if (owner != NULL)
        snprintf(buf, n, "%s of %s's stack", bytes,
                 sim_thread_name(owner, "thread ", who, sizeof who));
    else if (image_place(addr, image, sizeof image))
        snprintf(buf, n, "%s at %s", bytes, image);
    else
        snprintf(buf, n, "%s of the heap", bytes);
}

/* The lines module's call, loaded once from the runtime's own directory;
 * NULL without it. */
static sim_lines_place *lines_module(void) {
    static int tried;
    static sim_lines_place *place;
    if (tried++)
        return place;
    Dl_info self;
    if (dladdr(&tried, &self) == 0 || self.dli_fname == NULL)
        return NULL;
    const char *slash = strrchr(self.dli_fname, '/');
    char path[PATH_MAX];
    int n = snprintf(path, sizeof path, "%.*s%s",
                     slash != NULL ? (int)(slash + 1 - self.dli_fname) : 0,
                     self.dli_fname, LINES_NAME);
    if (n < 0 || (size_t)n >= sizeof path)
        return NULL;
    void *module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (module != NULL)
        *(void **)&place = dlsym(module, SIM_LINES_CALL);
    return place;
}

/* Where the program made an access: "in painting (shop.c:61)" by its
 * debug information; "in painting (shop+0x1234)" by its symbol table
 * alone; "(shop+0x1234)" without a symbol. pc is where the call that made
 * the access returns to, which may be the next line's: the place is the
 * byte before it, within the call, so that the offset given names the
 * same line and function to a reader of the file as the report does. */
static void access_place(const void *pc, char *buf, size_t size) {
    char symbol[256] = "", name[256] = "", line[300] = "";
    uintptr_t instruction = (uintptr_t)pc - 1;
    sim_lines_place *place = lines_module();
    if (place != NULL)
        place(instruction, symbol, sizeof symbol, line, sizeof line);
    if (*symbol != '\0')
        plain_name(symbol, name, sizeof name);
    else if (sim_function_name((const void *)instruction, name, sizeof name) ==
             NULL)
        name[0] = '\0';
    if (*line == '\0' &&
        !image_place((const void *)instruction, line, sizeof line))
        snprintf(line, sizeof line, "at an unknown place");
    if (*name != '\0')
        snprintf(buf, size, ", in %s (%s)", name, line);
    else
        snprintf(buf, size, " (%s)", line);
}

/* "write", "atomic read", with its article for line 1 of the report. */
static const char *access_kind(const struct sim_access *a) {
    return a->atomic ? (a->write ? "atomic write" : "atomic read")
                     : (a->write ? "write" : "read");
}

static const char *article(const struct sim_access *a) {
    return a->atomic ? "an" : "a";
}

/* "write by thread 1 at 2 s, in painting (shop.c:61)" */
static void access_line(const struct sim_access *a, char *buf, size_t size) {
    char who[32], at[64], place[700];
    access_place(a->pc, place, sizeof place);
    snprintf(buf, size, "%s by %s at %s%s", access_kind(a),
             sim_thread_name(a->thread, "thread ", who, sizeof who),
             time_text(a->time, at, sizeof at), place);
}

void sim_race(const void *addr, size_t size, const struct sim_access *earlier,
              const struct sim_access *later) {
    char at[64], name[512], first[32], second[32], one[1024], other[1024];
    struct thread *self = step_aside_of_model();
    location_name(addr, size, name, sizeof name);
    access_line(earlier, one, sizeof one);
    access_line(later, other, sizeof other);
    step_back(self);
    sim_say("data race at %s on %s: %s %s by %s and %s %s by %s, neither "
            "before the other",
            when(at, sizeof at), name, article(earlier), access_kind(earlier),
            sim_thread_name(earlier->thread, "thread ", first, sizeof first),
            article(later), access_kind(later),
            sim_thread_name(later->thread, "thread ", second, sizeof second));
    sim_say("  %s", one);
    sim_say("  %s", other);
    char text[520];
    snprintf(text, sizeof text, "on %s", name);
    sim_record(later->thread, "race", text, strlen(text));
    races++;
    /* The run goes on; its end gives the command that replays it all. */
    if (sim_settings.all_races)
        return;
    print_replay();
    sim_end_run(SIM_EXIT_RACE);
}

int sim_end_status(int status) {
    if (status_given || sim_outside())
        return status;
    status_given = 1;
    if (races == 0)
        return status;
    print_replay();
    return SIM_EXIT_RACE;
}

_Noreturn void sim_ran_on(void) {
    char at[64], name[32];
    sim_say("stop at %s: the program ran on after %s; ended",
            when(at, sizeof at),
            sim_signal_name(sim_sent_signal(), name, sizeof name));
    print_replay();
    sim_end_run(SIM_EXIT_RAN_ON);
}

_Noreturn void sim_misuse(const char *format, ...) {
    char at[64], who[32], what[512];
    va_list args;
    va_start(args, format);
    vsnprintf(what, sizeof what, format, args);
    va_end(args);
    sim_say("misuse at %s: %s %s", when(at, sizeof at), caller(who, sizeof who),
            what);
    print_replay();
    sim_end_run(SIM_EXIT_MISUSE);
}

_Noreturn void sim_misuse_of_mutex(const struct mutex *m, const char *format) {
    char name[128];
    sim_misuse(format, sim_mutex_name(m, name, sizeof name));
}

_Noreturn void sim_misuse_of_cond(const void *cond, const char *format) {
    char name[128];
    sim_misuse(format, sim_cond_name(cond, name, sizeof name));
}

_Noreturn void sim_unmodelled(const char *call) {
    char at[64], who[32];
    sim_init();
    sim_say("unmodelled call at %s: %s calls %s, which the runtime does not "
            "model",
            when(at, sizeof at), caller(who, sizeof who), call);
    print_replay();
    sim_end_run(SIM_EXIT_UNMODELLED);
}

/* Where in the program a thread is, for a report: ", in FUNCTION", or its
 * address when the symbol table does not say; nothing if not known. */
static void place_text(const void *where, char *out, size_t size) {
    char name[256];
    out[0] = '\0';
    if (where != NULL && sim_function_name(where, name, sizeof name) != NULL)
        snprintf(out, size, ", in %s", name);
    else if (where != NULL)
        snprintf(out, size, ", at 0x%" PRIxPTR " in the program",
                 (uintptr_t)where - load_bias);
}

_Noreturn void sim_hung(const struct thread *t, const void *where) {
    char at[64], who[32], limit[32], place[300];
    place_text(where, place, sizeof place);
    sim_say("hang at %s: %s ran for %s s of real time without a "
            "synchronisation point%s",
            when(at, sizeof at), sim_thread_name(t, "thread ", who, sizeof who),
            seconds_text(sim_settings.watchdog, limit, sizeof limit), place);
    print_replay();
    sim_end_run(SIM_EXIT_HUNG);
}

_Noreturn void sim_real_sleep(const struct thread *t, const char *call,
                              const void *where) {
    char at[64], who[32], place[300];
    place_text(where, place, sizeof place);
    sim_say("real sleep at %s: %s sleeps on the real clock in the system "
            "call %s%s, which the runtime does not see",
            when(at, sizeof at), sim_thread_name(t, "thread ", who, sizeof who),
            call, place);
    print_replay();
    sim_end_run(SIM_EXIT_UNMODELLED);
}

_Noreturn void sim_livelock(void) {
    char at[64], limit[32];
    sim_say("livelock at %s: for %s s of real time the threads did nothing "
            "but yield, and none sleeps",
            when(at, sizeof at),
            seconds_text(sim_settings.watchdog, limit, sizeof limit));
    for (int i = 0; i < sim_thread_count; i++) {
        const struct thread *t = sim_threads[i];
        char who[32];
        if (t->state == RUNNABLE)
            sim_say("  %s yields",
                    sim_thread_name(t, "thread ", who, sizeof who));
    }
    /* Its schedule grows with the real time it ran, and a replay of it
     * would end before the livelock does: the seed makes it again. */
    print_again(1);
    sim_end_run(SIM_EXIT_HUNG);
}

/* A name as the kernel keeps it, at most 15 characters, from a file of
 * /proc; empty if it cannot be read. */
static void kernel_name(const char *path, char *out, size_t size) {
    out[0] = '\0';
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    ssize_t n = read(fd, out, size - 1);
    close(fd);
    out[n > 0 ? n : 0] = '\0';
    out[strcspn(out, "\n")] = '\0';
}

/* The thread is named only by a name of its own, which the program gave
 * it: its kernel id differs from run to run, and a thread made by clone
 * has the program's name. No replay line: every run of the program would
 * end the same way, and none of them would be checked. */
_Noreturn void sim_unseen_thread(pid_t tid) {
    char at[64], path[64], own[32], program[32], named[48] = "";
    snprintf(path, sizeof path, "/proc/self/task/%ld/comm", (long)tid);
    kernel_name(path, own, sizeof own);
    kernel_name("/proc/self/comm", program, sizeof program);
    if (own[0] != '\0' && strcmp(own, program) != 0)
        snprintf(named, sizeof named, " \"%s\"", own);
    sim_say("unseen thread at %s: the program runs a thread%s that the "
            "runtime never saw start (made by clone(2), not by "
            "pthread_create), whose steps it cannot check",
            when(at, sizeof at), named);
    sim_end_run(SIM_EXIT_UNSEEN);
}

/* The run cannot be made as asked: the report alone. */

_Noreturn void sim_diverged(const char *format, ...) {
    char what[512];
    va_list args;
    va_start(args, format);
    vsnprintf(what, sizeof what, format, args);
    va_end(args);
    sim_say("replay: %s", what);
    sim_end_run(SIM_EXIT_DIVERGED);
}

_Noreturn void sim_bad_setting(const char *name, const char *value,
                               const char *why) {
    sim_say("%s: %s: %s", name, why, value);
    sim_end_run(SIM_EXIT_BAD_SETTING);
}

_Noreturn void sim_cannot_record(const char *doing, int error) {
    sim_say("cannot %s the record %s: %s", doing, sim_settings.record,
            strerror(error));
    sim_end_run(SIM_EXIT_RECORD);
}

_Noreturn void sim_out_of_memory(const char *what) {
    sim_say("out of memory for %s", what);
    sim_end_run(SIM_EXIT_BAD_SETTING);
}

/* Said before the runtime has its own calls, and so without them. */
_Noreturn void sim_missing_calls(void) {
    static const char text[] = "paintshop_sim: cannot find the C library's "
                               "calls\n";
    if (write(STDERR_FILENO, text, sizeof text - 1) < 0)
        _exit(SIM_EXIT_BAD_SETTING);
    _exit(SIM_EXIT_BAD_SETTING);
}
