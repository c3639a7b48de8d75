/*
 * The race detector: happens-before between the threads, as the modelled
 * primitives tell it, and the accesses of a program compiled with
 * -fsanitize=thread held against it.
 */
#include "sim.h"

void sim_hb_acquire(const void *object) {
    (void)object;
}

void sim_hb_acquire_read(const void *object) {
    (void)object;
}

void sim_hb_release(const void *object) {
    (void)object;
}

void sim_hb_release_read(const void *object) {
    (void)object;
}

void sim_hb_created(const struct thread *child) {
    (void)child;
}
