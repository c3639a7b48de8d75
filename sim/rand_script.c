/*
 * Parses a rand script into fixed tables and finds values by remainder, so a lookup needs a script
 * read without error.
 */
#include "rand_script.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

const char *rand_script_read(const char *text, struct rand_script *script) {
    memset(script, 0, sizeof *script);
    script->groups = 1;
    for (const char *p = text; *p != '\0';) {
        char *end;
        /* strtol never clears errno, so an old error would refuse a good number. */
        errno = 0;
        long value = strtol(p, &end, 10);
        if (end == p || *p == '-' || *p == '+' || errno != 0 ||
            value > RAND_MAX)
            return "not a value from 0 to RAND_MAX";
        int g = script->groups - 1;
        if (script->size[g] == SCRIPT_VALUES)
            return "a group of more than 256 values";
        script->values[g][script->size[g]++] = (int)value;
        p = end;
        if (*p == ',') {
            p++;
        } else if (*p == ';') {
            if (++script->groups > SCRIPT_GROUPS)
                return "more than 64 groups";
            p++;
        } else if (*p != '\0') {
            return "not values separated by , and ;";
        }
    }
    /* Empty text fails here, as does "1;", whose closing ; opens a second group of size 0. */
    for (int g = 0; g < script->groups; g++)
        if (script->size[g] == 0)
            return "an empty group";
    return NULL;
}

int rand_script_value(const struct rand_script *script, long thread,
                      long draw) {
    /* With "1,2,3;4,5", thread 3 takes group 3 % 2 = 1, and its draw 4 takes index 4 % 2 = 0: the
       value 4. */
    int g = (int)(thread % script->groups);
    return script->values[g][draw % script->size[g]];
}
