/*
 * A program's file as the loader and the linker left it: a 64-bit ELF
 * file read by its headers, its program interpreter, the libraries that
 * its dynamic section needs and the symbols that it defines. paintshop_sim
 * looks at a program through these before it runs it, and the build-id is
 * read through them too, so that the file is read in one place. Every read
 * is checked against the file: a file that is not what its headers say is
 * taken as having nothing, never read past.
 */
#ifndef PAINTSHOP_ELF_FILE_H
#define PAINTSHOP_ELF_FILE_H

#include <elf.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A 64-bit ELF file open for reading, by its header. */
struct elf_file {
    int fd;
    Elf64_Ehdr header;
};

/* Reads the header of the file open as fd into file; returns 1, or 0 if
 * the file is not a 64-bit ELF file whose headers can be read. */
__attribute__((visibility("hidden"))) int elf_file_open(int fd,
                                                        struct elf_file *file);

/* The program header at index i into out; returns 1, or 0 past the last
 * or if it cannot be read. */
__attribute__((visibility("hidden"))) int
elf_file_segment(const struct elf_file *file, int i, Elf64_Phdr *out);

/* size bytes of the file from offset, in memory that the caller frees;
 * NULL if they cannot be read, or size is 0 or more than any part of a
 * program that is read here. */
__attribute__((visibility("hidden"))) void *
elf_file_read(const struct elf_file *file, Elf64_Off offset, Elf64_Xword size);

/* Whether the file names a program interpreter (PT_INTERP), as every
 * dynamically linked program does. */
__attribute__((visibility("hidden"))) int
elf_file_interpreted(const struct elf_file *file);

/* The first library that the dynamic section needs (DT_NEEDED) whose base
 * name begins with prefix, into out, of out_size bytes; returns 1, or 0 if
 * the file needs none (out untouched). */
__attribute__((visibility("hidden"))) int
elf_file_needs(const struct elf_file *file, const char *prefix, char *out,
               size_t out_size);

/* Whether the symbol table or the dynamic symbol table defines a symbol of
 * this name; a stripped file has only the second. */
__attribute__((visibility("hidden"))) int
elf_file_defines(const struct elf_file *file, const char *name);

#ifdef __cplusplus
}
#endif

#endif
