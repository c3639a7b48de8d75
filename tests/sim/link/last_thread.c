/*
 * A program whose last thread ends after main has left with pthread_exit:
 * the C library ends the process once that thread's specific data has been
 * destroyed, and the destructor prints. The thread joins main first, so
 * that it is the last whatever the order of the two.
 */
#include <pthread.h>
#include <stdio.h>

static pthread_key_t key;
static pthread_t main_thread;

static void destroyed(void *value) {
    puts(value);
    fflush(stdout);
}

static void *last(void *arg) {
    pthread_join(main_thread, NULL);
    pthread_setspecific(key, "destroyed");
    return arg;
}

int main(void) {
    pthread_t thread;
    main_thread = pthread_self();
    if (pthread_key_create(&key, destroyed) != 0 ||
        pthread_create(&thread, NULL, last, NULL) != 0)
        return 1;
    pthread_exit(NULL);
}
