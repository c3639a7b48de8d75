#define _GNU_SOURCE
#include "build_id.h"
#include "elf_file.h"

#include <elf.h>
#include <link.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

/* The note's name for the GNU tools' own notes, with its null. */
static const char gnu_name[] = "GNU";

static size_t aligned(size_t n, size_t align) {
    return (n + align - 1) / align * align;
}

int build_id_in_notes(const void *notes, size_t size, size_t align, char *out,
                      size_t out_size) {
    /* A segment's notes are aligned to 4 bytes, or to 8 in one that the
     * linker aligned so; any other alignment is read as 4. */
    if (align != 8)
        align = 4;
    const unsigned char *p = notes;
    for (size_t at = 0; size - at >= sizeof(Elf64_Nhdr);) {
        Elf64_Nhdr head;
        memcpy(&head, p + at, sizeof head);
        size_t name_at = at + sizeof head;
        size_t desc_at = name_at + aligned(head.n_namesz, align);
        size_t next = desc_at + aligned(head.n_descsz, align);
        if (head.n_namesz > size || head.n_descsz > size || desc_at > size ||
            head.n_descsz > size - desc_at)
            return 0;
        if (head.n_type == NT_GNU_BUILD_ID &&
            head.n_namesz == sizeof gnu_name &&
            memcmp(p + name_at, gnu_name, sizeof gnu_name) == 0 &&
            head.n_descsz > 0 && 2 * (size_t)head.n_descsz < out_size) {
            static const char digits[] = "0123456789abcdef";
            for (size_t i = 0; i < head.n_descsz; i++) {
                out[2 * i] = digits[p[desc_at + i] >> 4];
                out[2 * i + 1] = digits[p[desc_at + i] & 15];
            }
            out[2 * (size_t)head.n_descsz] = '\0';
            return 1;
        }
        if (next <= at || next > size)
            return 0;
        at = next;
    }
    return 0;
}

int build_id_of_file(int fd, char *out, size_t out_size) {
    struct elf_file file;
    if (!elf_file_open(fd, &file))
        return 0;
    Elf64_Phdr ph;
    for (int i = 0; elf_file_segment(&file, i, &ph); i++) {
        /* A note segment of more than a mebibyte holds no build-id the
         * linker wrote. */
        if (ph.p_type != PT_NOTE || ph.p_filesz > 1024 * 1024)
            continue;
        void *notes = elf_file_read(&file, ph.p_offset, ph.p_filesz);
        int found =
            notes != NULL &&
            build_id_in_notes(notes, ph.p_filesz, ph.p_align, out, out_size);
        free(notes);
        if (found)
            return 1;
    }
    return 0;
}

struct search {
    char *out;
    size_t out_size;
    int found;
};

/* The first object that the loader lists is the main program. */
static int in_main_program(struct dl_phdr_info *info, size_t size, void *data) {
    (void)size;
    struct search *s = data;
    for (int i = 0; i < info->dlpi_phnum && !s->found; i++) {
        const ElfW(Phdr) *ph = &info->dlpi_phdr[i];
        if (ph->p_type == PT_NOTE)
            s->found = build_id_in_notes(
                (const void *)(uintptr_t)(info->dlpi_addr + ph->p_vaddr),
                ph->p_memsz, ph->p_align, s->out, s->out_size);
    }
    return 1;
}

int build_id_of_program(char *out, size_t out_size) {
    struct search s = {out, out_size, 0};
    dl_iterate_phdr(in_main_program, &s);
    return s.found;
}
