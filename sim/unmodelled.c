/*
 * The calls of the pthread and semaphore families that the runtime does not
 * model. Run unserialised, they would escape the schedule, so none of them
 * runs: each ends the run with a report that names it. A primitive that
 * comes to be modelled leaves this list for a file of its own.
 */
#define _GNU_SOURCE
#include "sim.h"

#include <semaphore.h>
#include <time.h>

#pragma GCC diagnostic ignored "-Wunused-parameter"
#define UNMODELLED(ret, name, params)                                          \
    ret name params {                                                          \
        sim_unmodelled(#name);                                                 \
    }

UNMODELLED(int, pthread_cond_timedwait,
           (pthread_cond_t * c, pthread_mutex_t *m, const struct timespec *t))
UNMODELLED(int, pthread_cond_clockwait,
           (pthread_cond_t * c, pthread_mutex_t *m, clockid_t k,
            const struct timespec *t))
UNMODELLED(int, pthread_mutex_timedlock,
           (pthread_mutex_t * m, const struct timespec *t))
UNMODELLED(int, pthread_mutex_clocklock,
           (pthread_mutex_t * m, clockid_t k, const struct timespec *t))
UNMODELLED(int, pthread_detach, (pthread_t t))
UNMODELLED(int, pthread_cancel, (pthread_t t))
UNMODELLED(int, pthread_timedjoin_np,
           (pthread_t t, void **r, const struct timespec *a))
UNMODELLED(int, pthread_tryjoin_np, (pthread_t t, void **r))
UNMODELLED(int, pthread_rwlock_rdlock, (pthread_rwlock_t * l))
UNMODELLED(int, pthread_rwlock_wrlock, (pthread_rwlock_t * l))
UNMODELLED(int, pthread_rwlock_tryrdlock, (pthread_rwlock_t * l))
UNMODELLED(int, pthread_rwlock_trywrlock, (pthread_rwlock_t * l))
UNMODELLED(int, pthread_rwlock_unlock, (pthread_rwlock_t * l))
UNMODELLED(int, pthread_rwlock_timedrdlock,
           (pthread_rwlock_t * l, const struct timespec *t))
UNMODELLED(int, pthread_rwlock_timedwrlock,
           (pthread_rwlock_t * l, const struct timespec *t))
UNMODELLED(int, pthread_rwlock_clockrdlock,
           (pthread_rwlock_t * l, clockid_t k, const struct timespec *t))
UNMODELLED(int, pthread_rwlock_clockwrlock,
           (pthread_rwlock_t * l, clockid_t k, const struct timespec *t))
UNMODELLED(int, pthread_spin_lock, (pthread_spinlock_t * l))
UNMODELLED(int, pthread_spin_trylock, (pthread_spinlock_t * l))
UNMODELLED(int, pthread_spin_unlock, (pthread_spinlock_t * l))
UNMODELLED(int, pthread_barrier_wait, (pthread_barrier_t * b))
UNMODELLED(int, sem_wait, (sem_t * s))
UNMODELLED(int, sem_trywait, (sem_t * s))
UNMODELLED(int, sem_timedwait, (sem_t * s, const struct timespec *t))
UNMODELLED(int, sem_post, (sem_t * s))
UNMODELLED(int, sem_clockwait,
           (sem_t * s, clockid_t k, const struct timespec *t))
