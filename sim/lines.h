/*
 * Where an instruction of the program lies in its source, as the program's
 * debug information says: the one call of libpaintshop_lines, a module of
 * the runtime's own that the reports of data races load, and which alone
 * is linked against elfutils' libdw, so that a run that reports no race
 * never loads it and the runtime needs nothing more than the C library.
 */
#ifndef PAINTSHOP_SIM_LINES_H
#define PAINTSHOP_SIM_LINES_H

#include <stddef.h>
#include <stdint.h>

/* The name by which the runtime finds the call in the module. */
#define SIM_LINES_CALL "paintshop_lines_place"

/* The instruction at pc: the name of its function, by its linkage name
 * (mangled, for C++), the innermost one by the debug information where one
 * function was put into another, else the symbol table's; and "FILE:LINE"
 * with the base name of the source file. Either is empty where the program does
 * not say; 0 if the process's modules cannot be read at all. Called by one
 * thread at a time. */
typedef int sim_lines_place(uintptr_t pc, char *function, size_t function_size,
                            char *line, size_t line_size);

#endif
