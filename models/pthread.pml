/*
 * pthread.pml: the POSIX mutexes and condition variables of the paint
 * shops, as SPIN sees them. Every model includes this file.
 *
 * The including model calls the part index of the running process `part`
 * (0 to PARTS-1), gives every process a scratch byte `i` that is 0 between
 * steps, and defines check_shop(): the shop's invariants, checked each time
 * a mutex is let go, that is whenever what the mutex guards is at rest.
 *
 * Critical sections. A model writes each critical section of the program,
 * from pthread_mutex_lock to pthread_mutex_unlock, as one atomic sequence
 * that begins with lock() and ends with unlock(). Everything such a section
 * reads and writes is guarded by its mutex, so no other thread can see its
 * inner states or change what it reads; running it uninterrupted therefore
 * leaves out no state that the threads can tell apart (the classical
 * reduction of lock-protected code), and it keeps the state space small.
 * A section is broken where the program's is: in cond_wait, which lets the
 * mutex go. So between steps every mutex is free, and two parts that
 * contend for one show up as the two orders in which their sections may
 * run, both of which are checked.
 *
 * Mutex. A byte: 0 while free, the holder's part index plus 1 while held.
 * lock is a test-and-set that waits while the mutex is held; there is no
 * queue, so which of several parts gets a freed mutex is left open, as with
 * a default pthread mutex. unlock is allowed to the holder only.
 *
 * Condition variable. The set of parts asleep on it, one bit per part
 * index. cond_wait lets the mutex go and joins the set in one step, so no
 * wake-up can fall in between; the part then sleeps until it is taken out
 * of the set, by cond_signal (one member, any one) or cond_broadcast (every
 * member), and only then takes the mutex again, like any part that calls
 * lock, and goes on with its section. Every caller tests its condition
 * again in a loop. Signals and broadcasts are made with the mutex held,
 * and an empty set makes them do nothing. A model that defines SPURIOUS
 * also runs spurious_wakeups(), which takes any sleeper out of a set at any
 * time, as pthread_cond_wait allows; that also covers a signal that wakes
 * more than one sleeper, which POSIX allows too.
 */

#define BIT(x, n) (((x) >> (n)) & 1)
/* Number of parts in a set of up to ten. */
#define POP(x) (BIT(x, 0) + BIT(x, 1) + BIT(x, 2) + BIT(x, 3) + BIT(x, 4) + \
                BIT(x, 5) + BIT(x, 6) + BIT(x, 7) + BIT(x, 8) + BIT(x, 9))
/* The running part, as a set. */
#define ME (1 << part)

inline lock(m) {
    m == 0 -> m = part + 1
}

inline unlock(m) {
    assert(m == part + 1);
    m = 0;
    check_shop()
}

inline cond_wait(c, m) {
    assert(m == part + 1);
    c = c | ME;
    m = 0;
    check_shop();
    /* asleep: the section is broken here until the part is woken */
    !BIT(c, part) && m == 0 -> m = part + 1
}

/* Takes one member out of c, any one; none when c is empty. */
inline wake_one(c) {
    i = 0;
    do
    :: i == PARTS -> break
    :: i < PARTS && !BIT(c, i) -> i++
    :: i < PARTS && BIT(c, i) -> c = c & ~(1 << i); break  /* this one */
    :: i < PARTS && BIT(c, i) && (c >> (i + 1)) != 0 -> i++ /* a later one */
    od;
    i = 0
}

inline cond_signal(c, m) {
    assert(m == part + 1);
    wake_one(c)
}

inline cond_broadcast(c, m) {
    assert(m == part + 1);
    c = 0
}
