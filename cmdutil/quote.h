/* Shell quoting of one word, in plain C, so that the simulation runtime,
 * which is plain C, and the C++ commands quote a command line alike. */
#ifndef PAINTSHOP_CMDUTIL_QUOTE_H
#define PAINTSHOP_CMDUTIL_QUOTE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Writes word into out, of size bytes and always terminated, as a POSIX
 * shell reads it back as that same single word: as it is when it is not
 * empty and every character is one that the shell takes literally, or else
 * in single quotes with each single quote in it written as '\''. Returns
 * the length of the whole quoted word, as snprintf does, so that a result
 * of size or more says that out was too short. */
size_t paintshop_quote(char *out, size_t size, const char *word);

#ifdef __cplusplus
}
#endif

#endif
