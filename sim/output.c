/*
 * The calls that write to standard output, taken over so that every line
 * is recorded with the virtual time and the thread of the call that ended
 * it. What reaches the stream is untouched: each call formats its text
 * once to see it, then the C library's own call writes it, so the
 * stream's buffering, errors and return values stay the program's.
 *
 * Taken over: the printf family (their checked forms too, which a build
 * with _FORTIFY_SOURCE calls), puts, fputs, fputc, putc, putchar, fwrite,
 * fputs_unlocked and fwrite_unlocked, and dprintf, vdprintf (checked forms
 * too) and write on the file descriptor 1. Not seen: putc_unlocked,
 * putchar_unlocked and fputc_unlocked, which an optimised build writes into the
 * stream's buffer in line, without a call.
 */
#undef _FORTIFY_SOURCE
#define _GNU_SOURCE
#include "sim.h"

#include <dlfcn.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static struct {
    int (*vfprintf)(FILE *, const char *, va_list);
    int (*vfprintf_chk)(FILE *, int, const char *, va_list);
    int (*puts)(const char *);
    int (*fputs)(const char *, FILE *);
    int (*fputc)(int, FILE *);
    int (*putc)(int, FILE *);
    size_t (*fwrite)(const void *, size_t, size_t, FILE *);
    int (*fputs_unlocked)(const char *, FILE *);
    size_t (*fwrite_unlocked)(const void *, size_t, size_t, FILE *);
    int (*vdprintf)(int, const char *, va_list);
    int (*vdprintf_chk)(int, int, const char *, va_list);
    ssize_t (*write)(int, const void *, size_t);
} real;

#define FIND(field, name)                                                      \
    (real.field != NULL                                                        \
         ? (void)0                                                             \
         : (void)(*(void **)&real.field = dlsym(RTLD_NEXT, name)))

/* Records what the format gives, as the call is about to print it. */
static void note_format(FILE *fp, const char *format, va_list args) {
    if (fp != stdout || sim_self() == NULL)
        return;
    char small[512];
    va_list copy;
    va_copy(copy, args);
    int n = vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0)
        return;
    if ((size_t)n < sizeof small) {
        sim_note_output(small, (size_t)n);
        return;
    }
    char *text = malloc((size_t)n + 1);
    if (text == NULL)
        return;
    va_copy(copy, args);
    vsnprintf(text, (size_t)n + 1, format, copy);
    va_end(copy);
    sim_note_output(text, (size_t)n);
    free(text);
}

static void note(FILE *fp, const char *s, size_t n) {
    if (fp == stdout && sim_self() != NULL)
        sim_note_output(s, n);
}

/* Output that bypasses the stream, on the file descriptor. */
static int standard_output(int fd) {
    return fd == STDOUT_FILENO && sim_self() != NULL;
}

int vfprintf(FILE *restrict fp, const char *restrict format, va_list args) {
    FIND(vfprintf, "vfprintf");
    note_format(fp, format, args);
    return real.vfprintf(fp, format, args);
}

int vprintf(const char *restrict format, va_list args) {
    return vfprintf(stdout, format, args);
}

int fprintf(FILE *restrict fp, const char *restrict format, ...) {
    va_list args;
    va_start(args, format);
    int n = vfprintf(fp, format, args);
    va_end(args);
    return n;
}

int printf(const char *restrict format, ...) {
    va_list args;
    va_start(args, format);
    int n = vfprintf(stdout, format, args);
    va_end(args);
    return n;
}

int __vfprintf_chk(FILE *fp, int flag, const char *format, va_list args) {
    FIND(vfprintf_chk, "__vfprintf_chk");
    note_format(fp, format, args);
    return real.vfprintf_chk(fp, flag, format, args);
}

int __vprintf_chk(int flag, const char *format, va_list args) {
    return __vfprintf_chk(stdout, flag, format, args);
}

int __fprintf_chk(FILE *fp, int flag, const char *format, ...) {
    va_list args;
    va_start(args, format);
    int n = __vfprintf_chk(fp, flag, format, args);
    va_end(args);
    return n;
}

int __printf_chk(int flag, const char *format, ...) {
    va_list args;
    va_start(args, format);
    int n = __vfprintf_chk(stdout, flag, format, args);
    va_end(args);
    return n;
}

int puts(const char *s) {
    FIND(puts, "puts");
    note(stdout, s, strlen(s));
    note(stdout, "\n", 1);
    return real.puts(s);
}

int fputs(const char *restrict s, FILE *restrict fp) {
    FIND(fputs, "fputs");
    note(fp, s, strlen(s));
    return real.fputs(s, fp);
}

int fputc(int c, FILE *fp) {
    FIND(fputc, "fputc");
    char byte = (char)c;
    note(fp, &byte, 1);
    return real.fputc(c, fp);
}

int putc(int c, FILE *fp) {
    FIND(putc, "putc");
    char byte = (char)c;
    note(fp, &byte, 1);
    return real.putc(c, fp);
}

int putchar(int c) {
    return putc(c, stdout);
}

size_t fwrite(const void *restrict p, size_t size, size_t n,
              FILE *restrict fp) {
    FIND(fwrite, "fwrite");
    note(fp, p, size * n);
    return real.fwrite(p, size, n, fp);
}

int fputs_unlocked(const char *restrict s, FILE *restrict fp) {
    FIND(fputs_unlocked, "fputs_unlocked");
    note(fp, s, strlen(s));
    return real.fputs_unlocked(s, fp);
}

/* An optimised build makes fwrite_unlocked a macro that writes a small
 * constant size in line; its calls are the function's. */
#undef fwrite_unlocked
size_t fwrite_unlocked(const void *restrict p, size_t size, size_t n,
                       FILE *restrict fp) {
    FIND(fwrite_unlocked, "fwrite_unlocked");
    note(fp, p, size * n);
    return real.fwrite_unlocked(p, size, n, fp);
}

int vdprintf(int fd, const char *restrict format, va_list args) {
    FIND(vdprintf, "vdprintf");
    if (standard_output(fd))
        note_format(stdout, format, args);
    return real.vdprintf(fd, format, args);
}

int dprintf(int fd, const char *restrict format, ...) {
    va_list args;
    va_start(args, format);
    int n = vdprintf(fd, format, args);
    va_end(args);
    return n;
}

int __vdprintf_chk(int fd, int flag, const char *format, va_list args) {
    FIND(vdprintf_chk, "__vdprintf_chk");
    if (standard_output(fd))
        note_format(stdout, format, args);
    return real.vdprintf_chk(fd, flag, format, args);
}

int __dprintf_chk(int fd, int flag, const char *format, ...) {
    va_list args;
    va_start(args, format);
    int n = __vdprintf_chk(fd, flag, format, args);
    va_end(args);
    return n;
}

/* The runtime's own writes (the record, its reports) come here too, on
 * other descriptors. */
ssize_t write(int fd, const void *p, size_t n) {
    FIND(write, "write");
    if (standard_output(fd))
        sim_note_output(p, n);
    return real.write(fd, p, n);
}
