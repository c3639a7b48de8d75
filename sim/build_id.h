/*
 * A program's GNU build-id: the NT_GNU_BUILD_ID note that the linker puts
 * in an ELF file, which two builds of different code do not share. The
 * runtime names the build-id of the program it runs in the record, and
 * paintshop_sim refuses to replay a schedule on a program whose build-id is
 * another's, so that a replay never runs a different story under the old
 * schedule. Both read the note by the one walk here: the runtime in the
 * program's loaded segments, paintshop_sim in its file.
 */
#ifndef PAINTSHOP_BUILD_ID_H
#define PAINTSHOP_BUILD_ID_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Room for the longest build-id that is named, in hexadecimal, and its
 * terminating null: a note of more than 64 bytes is taken as none. */
enum { BUILD_ID_SIZE = 2 * 64 + 1 };

/* The build-id among the notes of a PT_NOTE segment, of size bytes with
 * its entries aligned to align, in lower-case hexadecimal into out, of
 * out_size bytes (at least BUILD_ID_SIZE); returns 1, or 0 if the segment
 * has none. */
__attribute__((visibility("hidden"))) int
build_id_in_notes(const void *notes, size_t size, size_t align, char *out,
                  size_t out_size);

/* The build-id of the 64-bit ELF file open as fd, as build_id_in_notes
 * gives it; 0 if the file has none or is not one. */
__attribute__((visibility("hidden"))) int build_id_of_file(int fd, char *out,
                                                           size_t out_size);

/* The build-id of the process's main program, from its loaded segments;
 * 0 if it has none. */
__attribute__((visibility("hidden"))) int build_id_of_program(char *out,
                                                              size_t out_size);

#ifdef __cplusplus
}
#endif

#endif
