#define _GNU_SOURCE
#include "elf_file.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* The most that is read of a file at once: more than any symbol table or
 * dynamic section that a linker writes for a program, so that a header
 * that names more is taken as a broken one. */
enum { LARGEST_READ = 256 * 1024 * 1024 };

int elf_file_open(int fd, struct elf_file *file) {
    file->fd = fd;
    Elf64_Ehdr *eh = &file->header;
    return pread(fd, eh, sizeof *eh, 0) == (ssize_t)sizeof *eh &&
           memcmp(eh->e_ident, ELFMAG, SELFMAG) == 0 &&
           eh->e_ident[EI_CLASS] == ELFCLASS64;
}

/* The entry at index i of a table of headers of entry_size bytes from
 * offset, into out of that size. */
static int table_entry(const struct elf_file *file, Elf64_Off offset,
                       size_t entry_size, size_t i, void *out) {
    Elf64_Off at = offset + i * entry_size;
    return at >= offset &&
           pread(file->fd, out, entry_size, (off_t)at) == (ssize_t)entry_size;
}

int elf_file_segment(const struct elf_file *file, int i, Elf64_Phdr *out) {
    const Elf64_Ehdr *eh = &file->header;
    return i >= 0 && i < eh->e_phnum && eh->e_phentsize == sizeof *out &&
           table_entry(file, eh->e_phoff, sizeof *out, (size_t)i, out);
}

void *elf_file_read(const struct elf_file *file, Elf64_Off offset,
                    Elf64_Xword size) {
    if (size == 0 || size > LARGEST_READ || offset > (Elf64_Off)INT64_MAX)
        return NULL;
    void *data = malloc(size);
    if (data != NULL &&
        pread(file->fd, data, size, (off_t)offset) != (ssize_t)size) {
        free(data);
        return NULL;
    }
    return data;
}

/* The first program header of this type into out; 0 if there is none. */
static int find_segment(const struct elf_file *file, Elf64_Word type,
                        Elf64_Phdr *out) {
    for (int i = 0; elf_file_segment(file, i, out); i++)
        if (out->p_type == type)
            return 1;
    return 0;
}

int elf_file_interpreted(const struct elf_file *file) {
    Elf64_Phdr ph;
    return find_segment(file, PT_INTERP, &ph);
}

/* Where the loaded segments put the address in the file; 0 if none of
 * them holds it from the file. */
static int file_offset(const struct elf_file *file, Elf64_Addr address,
                       Elf64_Off *out) {
    Elf64_Phdr ph;
    for (int i = 0; elf_file_segment(file, i, &ph); i++)
        if (ph.p_type == PT_LOAD && address >= ph.p_vaddr &&
            address - ph.p_vaddr < ph.p_filesz) {
            *out = ph.p_offset + (address - ph.p_vaddr);
            return 1;
        }
    return 0;
}

/* Whether the base name of a library begins with prefix. */
static int is_library(const char *name, const char *prefix) {
    const char *slash = strrchr(name, '/');
    const char *base = slash != NULL ? slash + 1 : name;
    return strncmp(base, prefix, strlen(prefix)) == 0;
}

int elf_file_needs(const struct elf_file *file, const char *prefix, char *out,
                   size_t out_size) {
    Elf64_Phdr dynamic;
    if (!find_segment(file, PT_DYNAMIC, &dynamic))
        return 0;
    Elf64_Dyn *entries =
        elf_file_read(file, dynamic.p_offset, dynamic.p_filesz);
    if (entries == NULL)
        return 0;
    size_t count = dynamic.p_filesz / sizeof *entries;
    Elf64_Addr strtab = 0;
    Elf64_Xword strsz = 0;
    for (size_t i = 0; i < count && entries[i].d_tag != DT_NULL; i++)
        if (entries[i].d_tag == DT_STRTAB)
            strtab = entries[i].d_un.d_ptr;
        else if (entries[i].d_tag == DT_STRSZ)
            strsz = entries[i].d_un.d_val;
    Elf64_Off at;
    char *names = strtab != 0 && file_offset(file, strtab, &at)
                      ? elf_file_read(file, at, strsz)
                      : NULL;
    int found = 0;
    for (size_t i = 0;
         names != NULL && !found && i < count && entries[i].d_tag != DT_NULL;
         i++) {
        Elf64_Xword name = entries[i].d_un.d_val;
        if (entries[i].d_tag != DT_NEEDED || name >= strsz ||
            memchr(names + name, '\0', strsz - name) == NULL)
            continue;
        found =
            is_library(names + name, prefix) && strlen(names + name) < out_size;
        if (found)
            strcpy(out, names + name);
    }
    free(names);
    free(entries);
    return found;
}

/* The section header at index i into out. */
static int section(const struct elf_file *file, size_t i, Elf64_Shdr *out) {
    const Elf64_Ehdr *eh = &file->header;
    return eh->e_shoff != 0 && eh->e_shentsize == sizeof *out &&
           table_entry(file, eh->e_shoff, sizeof *out, i, out);
}

/* How many section headers there are: a file of more than SHN_LORESERVE
 * of them gives their count in the first one's size. */
static size_t section_count(const struct elf_file *file) {
    Elf64_Shdr first;
    if (file->header.e_shnum != 0)
        return file->header.e_shnum;
    return section(file, 0, &first) ? first.sh_size : 0;
}

/* Whether the symbol table of this section header defines name. */
static int table_defines(const struct elf_file *file, const Elf64_Shdr *table,
                         const char *name) {
    Elf64_Shdr strings;
    if (table->sh_entsize != sizeof(Elf64_Sym) ||
        !section(file, table->sh_link, &strings))
        return 0;
    Elf64_Sym *symbols = elf_file_read(file, table->sh_offset, table->sh_size);
    char *names = elf_file_read(file, strings.sh_offset, strings.sh_size);
    size_t length = strlen(name);
    int found = 0;
    for (size_t i = 0; symbols != NULL && names != NULL && !found &&
                       i < table->sh_size / sizeof *symbols;
         i++) {
        Elf64_Word at = symbols[i].st_name;
        found = symbols[i].st_shndx != SHN_UNDEF && at < strings.sh_size &&
                strings.sh_size - at > length &&
                memcmp(names + at, name, length + 1) == 0;
    }
    free(names);
    free(symbols);
    return found;
}

int elf_file_defines(const struct elf_file *file, const char *name) {
    size_t count = section_count(file);
    for (size_t i = 0; i < count; i++) {
        Elf64_Shdr sh;
        if (!section(file, i, &sh))
            return 0;
        if ((sh.sh_type == SHT_SYMTAB || sh.sh_type == SHT_DYNSYM) &&
            table_defines(file, &sh, name))
            return 1;
    }
    return 0;
}
