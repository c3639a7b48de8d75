/*
 * Message passing through an atomic flag. A sender writes the message, a
 * plain int, and then sets the flag; a receiver waits for the flag and then
 * reads the message and prints it. The first argument says how the flag is
 * stored and loaded:
 *   release  a store with release order and a load with acquire: the
 *            message's write happens before its read, and there is no race;
 *   relaxed  both relaxed, which orders nothing else: the message's read
 *            races with its write, though the receiver may well read the
 *            value written.
 * The receiver spins on the flag without yielding, as such code often
 * does; in simulation the runtime lets the sender run meanwhile.
 */
#define _POSIX_C_SOURCE 200809L
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <string.h>

static int message;
static atomic_int ready;
static int relaxed;

static void *sender(void *arg) {
    (void)arg;
    message = 42; /* ACCESS: the message's write */
    if (relaxed)
        atomic_store_explicit(&ready, 1, memory_order_relaxed);
    else
        atomic_store_explicit(&ready, 1, memory_order_release);
    return NULL;
}

static int flag_set(void) {
    return relaxed ? atomic_load_explicit(&ready, memory_order_relaxed)
                   : atomic_load_explicit(&ready, memory_order_acquire);
}

static void *receiver(void *arg) {
    (void)arg;
    while (!flag_set())
        continue;
    printf("received %d\n", message); /* ACCESS: the message's read */
    return NULL;
}

int main(int argc, char **argv) {
    if (argc != 2 ||
        (strcmp(argv[1], "release") != 0 && strcmp(argv[1], "relaxed") != 0)) {
        fprintf(stderr, "usage: message release|relaxed\n");
        return 2;
    }
    relaxed = strcmp(argv[1], "relaxed") == 0;
    pthread_t sending, receiving;
    if (pthread_create(&sending, NULL, sender, NULL) != 0 ||
        pthread_create(&receiving, NULL, receiver, NULL) != 0)
        return 2;
    pthread_join(sending, NULL);
    pthread_join(receiving, NULL);
    return 0;
}
