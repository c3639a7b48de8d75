/*
 * Reports that end a run: what went wrong, in lines on standard error that
 * begin with "paintshop_sim: ", the names of the program's variables where
 * the executable's symbol table has them, and the command that replays the
 * run. The program's standard output is flushed first, so the narrative up
 * to the report is kept on a pipe as on a terminal.
 */
#define _GNU_SOURCE
#include "sim.h"

#include <elf.h>
#include <fcntl.h>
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

static int find_bias(struct dl_phdr_info *info, size_t size, void *data) {
    (void)size;
    (void)data;
    load_bias = info->dlpi_addr; /* the first object is the executable */
    return 1;
}

static void map_symbols(void) {
    static int tried;
    if (tried++)
        return;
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
        dl_iterate_phdr(find_bias, NULL);
        return;
    }
}

/* The plain name of a C or C++ variable: "_ZN12_GLOBAL__N_15mutexE" and
 * "_ZL5mutex" are "mutex"; a name in a named namespace keeps its
 * namespaces. Anything else is shown as it stands. */
static void plain_name(const char *symbol, char *out, size_t size) {
    const char *p = symbol;
    int nested = strncmp(p, "_ZN", 3) == 0;
    if (!nested && strncmp(p, "_ZL", 3) != 0 && strncmp(p, "_Z", 2) == 0) {
        snprintf(out, size, "%s", symbol);
        return;
    }
    if (strncmp(p, "_Z", 2) != 0) {
        snprintf(out, size, "%s", symbol);
        return;
    }
    p += 3;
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

const char *sim_object_name(const void *addr, size_t size, char *buf,
                            size_t n) {
    map_symbols();
    uintptr_t a = (uintptr_t)addr - load_bias;
    for (size_t i = 0; i < symbol_count; i++) {
        const Elf64_Sym *s = &symbols[i];
        if (ELF64_ST_TYPE(s->st_info) != STT_OBJECT || a < s->st_value ||
            a >= s->st_value + s->st_size)
            continue;
        char name[256];
        plain_name(symbol_names + s->st_name, name, sizeof name);
        uintptr_t offset = a - s->st_value;
        if (offset == 0 && s->st_size == size)
            snprintf(buf, n, "%s", name);
        else if (offset % size == 0)
            snprintf(buf, n, "%s[%lu]", name, (unsigned long)(offset / size));
        else
            snprintf(buf, n, "%s+%lu", name, (unsigned long)offset);
        return buf;
    }
    snprintf(buf, n, "the object at %p", addr);
    return buf;
}

/* Appends a word to the command, after a blank and the prefix, quoted for
 * the shell where it must be. */
static void append_option(char *out, size_t size, const char *prefix,
                          const char *word) {
    size_t used = strlen(out);
    snprintf(out + used, size - used, " %s", prefix);
    used = strlen(out);
    int plain = *word != '\0';
    for (const char *c = word; *c != '\0'; c++)
        if (strchr("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                   "0123456789-_./=:@,+%",
                   *c) == NULL)
            plain = 0;
    if (plain) {
        snprintf(out + used, size - used, "%s", word);
        return;
    }
    snprintf(out + used, size - used, "'");
    for (const char *c = word; *c != '\0'; c++) {
        used = strlen(out);
        if (*c == '\'')
            snprintf(out + used, size - used, "'\\''");
        else
            snprintf(out + used, size - used, "%c", *c);
    }
    used = strlen(out);
    snprintf(out + used, size - used, "'");
}

/* The command that makes this run again: the same settings, the choices
 * made so far, and the program with its arguments. */
void sim_print_replay(void) {
    const char *schedule = sim_schedule();
    size_t size = strlen(schedule) + 32768;
    char *command = malloc(size);
    if (command == NULL)
        return;
    char word[256];
    snprintf(command, size, "paintshop_sim: replay: paintshop_sim");
    snprintf(word, sizeof word, "--start=@%lld", (long long)sim_settings.start);
    append_option(command, size, "", word);
    if (sim_settings.spurious)
        append_option(command, size, "", "--spurious");
    if (sim_settings.stop_at >= 0) {
        snprintf(word, sizeof word, "--stop=%lld.%09lld:%d",
                 (long long)(sim_settings.stop_at / 1000000000),
                 (long long)(sim_settings.stop_at % 1000000000),
                 sim_settings.stop_signal);
        append_option(command, size, "", word);
    }
    const char *rand_script = getenv("PAINTSHOP_SIM_RAND");
    if (rand_script != NULL && *rand_script != '\0')
        append_option(command, size, "--rand=", rand_script);
    if (sim_settings.fail_start > 0) {
        snprintf(word, sizeof word, "--fail-start=%ld",
                 sim_settings.fail_start);
        append_option(command, size, "", word);
    }
    size_t used = strlen(command);
    snprintf(command + used, size - used, " --replay=%s --",
             *schedule != '\0' ? schedule : "''");

    int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        static char args[8192];
        ssize_t n = read(fd, args, sizeof args - 1);
        close(fd);
        if (n > 0) {
            args[n] = '\0';
            for (ssize_t i = 0; i < n; i += (ssize_t)strlen(args + i) + 1)
                append_option(command, size, "", args + i);
        }
    }
    used = strlen(command);
    snprintf(command + used, size - used, "\n");
    if (write(STDERR_FILENO, command, strlen(command)) < 0)
        return;
    free(command);
}

_Noreturn void sim_end_run(int status) {
    sim_record_end();
    fflush(stdout);
    _exit(status);
}
