/*
 * libpaintshop_lines: the source line and the function of an instruction
 * of the program, from the debug information of the modules that the
 * process has loaded, through elfutils' libdwfl. The runtime loads it only
 * to report a data race, with every call that it makes going straight to
 * the C library, so it may use whatever libdw needs.
 *
 * Only the debug information in the loaded files themselves is read: a
 * separate file found by build-id, or worse one fetched from a server,
 * would make a run's report depend on the machine, or on the network,
 * and a replay elsewhere would not give the same bytes.
 */
#define _GNU_SOURCE
#include "lines.h"

#include <dwarf.h>
#include <elfutils/libdw.h>
#include <elfutils/libdwfl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

/* No separate debug information: see above. */
static int no_separate_debuginfo(Dwfl_Module *mod, void **userdata,
                                 const char *modname, Dwarf_Addr base,
                                 const char *file_name,
                                 const char *debuglink_file,
                                 GElf_Word debuglink_crc,
                                 char **debuginfo_file_name) {
    (void)mod, (void)userdata, (void)modname, (void)base, (void)file_name;
    (void)debuglink_file, (void)debuglink_crc, (void)debuginfo_file_name;
    return -1;
}

static const Dwfl_Callbacks callbacks = {
    .find_elf = dwfl_linux_proc_find_elf,
    .find_debuginfo = no_separate_debuginfo,
};

/* The modules as the process has them mapped now, read from the maps of
 * the calling thread: those of the process are gone once its main thread
 * has ended, while its other threads run on. */
static int report_modules(Dwfl *session) {
    dwfl_report_begin(session);
    int failed = dwfl_linux_proc_report(session, (pid_t)syscall(SYS_gettid));
    return dwfl_report_end(session, NULL, NULL) == 0 && failed == 0;
}

static Dwfl *session;

/* The name of the function whose code is at pc by the debug information:
 * the innermost, where an optimised build has put one function's code
 * into another's, so that it names the function of the line. Its linkage
 * name where it has one, which keeps a C++ function's class and
 * namespaces; NULL without debug information. */
static const char *function_by_debug_info(Dwfl_Module *module, uintptr_t pc) {
    Dwarf_Addr bias;
    Dwarf_Die *unit = dwfl_module_addrdie(module, pc, &bias);
    Dwarf_Die *scopes = NULL;
    int n = unit != NULL ? dwarf_getscopes(unit, pc - bias, &scopes) : 0;
    const char *name = NULL;
    for (int i = 0; i < n && name == NULL; i++) {
        int tag = dwarf_tag(&scopes[i]);
        if (tag != DW_TAG_subprogram && tag != DW_TAG_inlined_subroutine)
            continue;
        Dwarf_Attribute attr;
        if (dwarf_attr_integrate(&scopes[i], DW_AT_linkage_name, &attr) ||
            dwarf_attr_integrate(&scopes[i], DW_AT_MIPS_linkage_name, &attr) ||
            dwarf_attr_integrate(&scopes[i], DW_AT_name, &attr))
            name = dwarf_formstring(&attr);
    }
    free(scopes);
    return name;
}

__attribute__((visibility("default"))) sim_lines_place paintshop_lines_place;

int paintshop_lines_place(uintptr_t pc, char *function, size_t function_size,
                          char *line, size_t line_size) {
    function[0] = line[0] = '\0';
    if (session == NULL) {
        session = dwfl_begin(&callbacks);
        if (session == NULL || !report_modules(session))
            return 0;
    }
    Dwfl_Module *module = dwfl_addrmodule(session, pc);
    /* A module loaded since the modules were read. */
    if (module == NULL && report_modules(session))
        module = dwfl_addrmodule(session, pc);
    if (module == NULL)
        return 1;
    const char *name = function_by_debug_info(module, pc);
    if (name == NULL)
        name = dwfl_module_addrname(module, pc);
    if (name != NULL)
        snprintf(function, function_size, "%s", name);
    Dwfl_Line *source = dwfl_module_getsrc(module, pc);
    int number = 0;
    const char *file =
        source != NULL ? dwfl_lineinfo(source, NULL, &number, NULL, NULL, NULL)
                       : NULL;
    if (file != NULL && number > 0) {
        const char *slash = strrchr(file, '/');
        snprintf(line, line_size, "%s:%d", slash != NULL ? slash + 1 : file,
                 number);
    }
    return 1;
}
