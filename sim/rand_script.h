/*
 * Scripted values of rand, "a,b,c;d,e,f": one group of values per created
 * thread, the k-th created thread (from 0) drawing from group k modulo the
 * number of groups, cycling through its group. Read by the simulation
 * runtime and by the tests' preload for the accelerated clock alike, and
 * checked by the same reader in paintshop_sim and paintshop_lab, so that a
 * script that a command takes is one that the runtime takes.
 */
#ifndef PAINTSHOP_RAND_SCRIPT_H
#define PAINTSHOP_RAND_SCRIPT_H

#ifdef __cplusplus
extern "C" {
#endif

enum { SCRIPT_GROUPS = 64, SCRIPT_VALUES = 256 };

struct rand_script {
    int groups; /* 0: no script */
    int size[SCRIPT_GROUPS];
    int values[SCRIPT_GROUPS][SCRIPT_VALUES];
};

/* Reads text into script; returns NULL, or what is wrong with the text. */
__attribute__((visibility("hidden"))) const char *
rand_script_read(const char *text, struct rand_script *script);

/* The value of the given draw (from 0) of the k-th created thread. */
__attribute__((visibility("hidden"))) int
rand_script_value(const struct rand_script *script, long thread, long draw);

#ifdef __cplusplus
}
#endif

#endif
