/*
 * Parses the text into groups of numbers in one pass, then answers draws by wrapping both the
 * thread and the draw index.
 */
#include "rand_script.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#define TEXT_OF(x) #x
/* The second step lets RAND_MAX expand before # quotes it. */
#define NUMBER_TEXT(x) TEXT_OF(x)

const char *rand_script_read(const char *text, struct rand_script *script) {
    memset(script, 0, sizeof *script);
    script->groups = 1;
    /* A value first, and after every separator: digits alone, as strtol
     * would let blanks and signs through. */
    for (const char *p = text;;) {
        if (*p < '0' || *p > '9')
            return "not values separated by , and ;";
        char *end;
        errno = 0;
        long value = strtol(p, &end, 10);
        if (errno != 0 || value > RAND_MAX)
            return "not a value from 0 to " NUMBER_TEXT(RAND_MAX);
        int g = script->groups - 1;
        if (script->size[g] == SCRIPT_VALUES)
            return "a group of more than 256 values";
        script->values[g][script->size[g]++] = (int)value;
        p = end;
        if (*p == '\0')
            return NULL;
        /* The group is opened before its first value is read, so the digit check refuses a
           trailing separator and no accepted group is empty. */
        if (*p == ';' && ++script->groups > SCRIPT_GROUPS)
            return "more than 64 groups";
        if (*p != ',' && *p != ';')
            return "not values separated by , and ;";
        p++;
    }
}

int rand_script_value(const struct rand_script *script, long thread,
                      long draw) {
    int g = (int)(thread % script->groups);
    /* An accepted group's size is at least 1, so the modulo is defined: with "1,2;3", thread 2
       takes group 0 and draw 3 gives 2. */
    return script->values[g][draw % script->size[g]];
}
