/* Shell quoting of one word: see quote.h. */
#include "quote.h"

#include <string.h>

/* The characters that no shell treats specially anywhere in a word. */
static const char literal[] =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
    "0123456789-_./=:@,+%";

/* Puts c at position n of out if it fits, leaving room for the end. */
static void put(char *out, size_t size, size_t n, char c) {
    if (n + 1 < size)
        out[n] = c;
}

size_t paintshop_quote(char *out, size_t size, const char *word) {
    size_t length = strlen(word);
    size_t n = 0;
    if (length > 0 && strspn(word, literal) == length) {
        for (const char *c = word; *c != '\0'; c++)
            put(out, size, n++, *c);
    } else {
        put(out, size, n++, '\'');
        for (const char *c = word; *c != '\0'; c++) {
            if (*c != '\'') {
                put(out, size, n++, *c);
                continue;
            }
            /* Ends the quotes, writes the quote escaped, and opens them
             * again. */
            put(out, size, n++, '\'');
            put(out, size, n++, '\\');
            put(out, size, n++, '\'');
            put(out, size, n++, '\'');
        }
        put(out, size, n++, '\'');
    }
    if (size > 0)
        out[n < size ? n : size - 1] = '\0';
    return n;
}
