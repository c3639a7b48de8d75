/*
 * The race detector: happens-before between the threads, as the modelled
 * primitives tell it, and the accesses of a program compiled with
 * -fsanitize=thread held against it.
 *
 * Happens-before is kept with vector clocks: each thread has one, with an
 * entry per thread, by id; each synchronisation object (a mutex, a
 * semaphore, a thread's end...) has the clock that its releases gave it,
 * and each atomic location the clock that its last release store left.
 * A release joins the thread's clock into the object's and then moves the
 * thread's own entry on, so that what it does afterwards is not covered;
 * an acquire joins the object's clock into the thread's.
 *
 * The shadow of the memory is a hash table of 8-byte granules, each with
 * a slot for every (offset, size) at which the program has accessed it.
 * A slot holds its last write and the reads since, each as the epoch of
 * its thread (the thread and its own clock entry at the time), with the
 * instruction and the virtual time, for the report; an access is before
 * the running thread's if its epoch is covered by the running thread's
 * clock. The slot also knows the first thread that touched it and whether
 * another has since: the access calls make only the accesses to a shared
 * location points of choice.
 *
 * Nothing of this is made until the program's first access call: before
 * it, no access has been made that a race could involve, so every
 * happens-before that matters comes after it, and a program not built for
 * the detector pays one test per hook.
 */
#define _GNU_SOURCE
#include "races.h"

#include <stdlib.h>
#include <string.h>

static int active; /* the program has made its first access call */

static void *allocate(void *p, size_t size) {
    void *grown = sim_real_realloc(p, size);
    if (grown == NULL)
        sim_out_of_memory("the race detector's shadow");
    return grown;
}

/* Vector clocks, by thread id; an entry past the end is 0. */
struct clock {
    uint32_t *at;
    int n;
};

static uint32_t entry(const struct clock *c, int id) {
    return id < c->n ? c->at[id] : 0;
}

static void widen(struct clock *c, int n) {
    if (n <= c->n)
        return;
    int room = n < 8 ? 8 : n;
    c->at = allocate(c->at, (size_t)room * sizeof *c->at);
    memset(c->at + c->n, 0, (size_t)(room - c->n) * sizeof *c->at);
    c->n = room;
}

static void join(struct clock *into, const struct clock *from) {
    widen(into, from->n);
    for (int i = 0; i < from->n; i++)
        if (from->at[i] > into->at[i])
            into->at[i] = from->at[i];
}

static void clear(struct clock *c) {
    if (c->n > 0)
        memset(c->at, 0, (size_t)c->n * sizeof *c->at);
}

static void copy(struct clock *into, const struct clock *from) {
    clear(into);
    join(into, from);
}

/* A thread's clocks: its own; what its relaxed loads have seen, which an
 * acquire fence takes; and its clock at its last release fence, which its
 * relaxed stores publish. */
struct hb_thread {
    int id;
    struct clock now;
    struct clock seen;
    struct clock fenced;
    int has_fenced;
};

static struct hb_thread **hb_threads; /* by thread id */
static int hb_room;

/* A thread's clocks, made at its first need: its own entry starts at 1,
 * so that nothing of it is covered by another thread's clock of 0. */
static struct hb_thread *hb_of(int id) {
    if (id >= hb_room) {
        int room = 2 * id + 8;
        hb_threads = allocate(hb_threads, (size_t)room * sizeof *hb_threads);
        memset(hb_threads + hb_room, 0,
               (size_t)(room - hb_room) * sizeof *hb_threads);
        hb_room = room;
    }
    if (hb_threads[id] == NULL) {
        struct hb_thread *t = allocate(NULL, sizeof *t);
        memset(t, 0, sizeof *t);
        t->id = id;
        widen(&t->now, id + 1);
        t->now.at[id] = 1;
        hb_threads[id] = t;
    }
    return hb_threads[id];
}

static struct hb_thread *hb_self(void) {
    return hb_of(sim_self()->id);
}

/* The thread's own entry moves on: what it does from now on is after
 * what it has just released. */
static void tick(struct hb_thread *t) {
    t->now.at[t->id]++;
}

/* Hash tables keyed by an address or a granule, with chains. */
static size_t slot_of_key(uintptr_t key, size_t buckets) {
    return (size_t)((key * UINT64_C(0x9e3779b97f4a7c15)) >> 32) & (buckets - 1);
}

/* The synchronisation objects by the program's address: the primitives'
 * (objects) and the atomic locations' (locations), apart, so that an
 * atomic's stores never meet a futex's wake-ups on the same word. */
struct sync {
    uintptr_t addr;
    struct sync *next;
    struct clock clock;      /* what the releases gave it */
    struct clock read_clock; /* what a read-write lock's readers gave it */
};

struct syncs {
    struct sync **buckets;
    size_t bucket_count, count;
};

static struct syncs objects, locations;

static struct sync *find_sync(const struct syncs *set, const void *addr) {
    if (set->count == 0)
        return NULL;
    struct sync *s =
        set->buckets[slot_of_key((uintptr_t)addr, set->bucket_count)];
    while (s != NULL && s->addr != (uintptr_t)addr)
        s = s->next;
    return s;
}

static void rehash_syncs(struct syncs *set) {
    size_t count = set->bucket_count == 0 ? 64 : 2 * set->bucket_count;
    struct sync **buckets = allocate(NULL, count * sizeof *buckets);
    memset(buckets, 0, count * sizeof *buckets);
    for (size_t i = 0; i < set->bucket_count; i++)
        for (struct sync *s = set->buckets[i], *next; s != NULL; s = next) {
            next = s->next;
            size_t b = slot_of_key(s->addr, count);
            s->next = buckets[b];
            buckets[b] = s;
        }
    sim_real_free(set->buckets);
    set->buckets = buckets;
    set->bucket_count = count;
}

static struct sync *sync_of(struct syncs *set, const void *addr) {
    struct sync *s = find_sync(set, addr);
    if (s != NULL)
        return s;
    if (set->count >= set->bucket_count)
        rehash_syncs(set);
    s = allocate(NULL, sizeof *s);
    memset(s, 0, sizeof *s);
    s->addr = (uintptr_t)addr;
    size_t b = slot_of_key(s->addr, set->bucket_count);
    s->next = set->buckets[b];
    set->buckets[b] = s;
    set->count++;
    return s;
}

/* The primitives' happens-before. */

void sim_hb_acquire_for(const struct thread *t, const void *object) {
    if (!active)
        return;
    const struct sync *s = find_sync(&objects, object);
    if (s == NULL)
        return;
    struct hb_thread *h = hb_of(t->id);
    join(&h->now, &s->clock);
    join(&h->now, &s->read_clock);
}

void sim_hb_acquire(const void *object) {
    sim_hb_acquire_for(sim_self(), object);
}

void sim_hb_acquire_read(const void *object) {
    if (!active)
        return;
    const struct sync *s = find_sync(&objects, object);
    if (s != NULL)
        join(&hb_self()->now, &s->clock);
}

void sim_hb_release(const void *object) {
    if (!active)
        return;
    struct hb_thread *t = hb_self();
    join(&sync_of(&objects, object)->clock, &t->now);
    tick(t);
}

void sim_hb_release_read(const void *object) {
    if (!active)
        return;
    struct hb_thread *t = hb_self();
    join(&sync_of(&objects, object)->read_clock, &t->now);
    tick(t);
}

void sim_hb_created(const struct thread *child) {
    if (!active)
        return;
    struct hb_thread *c = hb_of(child->id), *t = hb_self();
    join(&c->now, &t->now);
    tick(t);
}

/* The atomics' happens-before. */

static int acquires(enum sim_order order) {
    return order == SIM_CONSUME || order == SIM_ACQUIRE ||
           order == SIM_ACQ_REL || order == SIM_SEQ_CST;
}

static int releases(enum sim_order order) {
    return order == SIM_RELEASE || order == SIM_ACQ_REL || order == SIM_SEQ_CST;
}

void sim_races_atomic(const void *addr, enum sim_atomic_op op,
                      enum sim_order order) {
    if (!active)
        return;
    struct hb_thread *t = hb_self();
    if (op == SIM_LOAD || op == SIM_RMW) {
        const struct sync *l = find_sync(&locations, addr);
        if (l != NULL)
            join(acquires(order) ? &t->now : &t->seen, &l->clock);
    }
    if (op == SIM_LOAD)
        return;
    struct sync *l = sync_of(&locations, addr);
    if (releases(order)) {
        /* A store's release replaces what the location held; an RMW's
         * joins it, for the release sequence that it continues. */
        if (op == SIM_STORE)
            clear(&l->clock);
        join(&l->clock, &t->now);
        tick(t);
        return;
    }
    /* A relaxed store publishes what the thread's last release fence
     * covered, and nothing if it made none; a relaxed RMW keeps what the
     * location held. */
    if (op == SIM_STORE)
        clear(&l->clock);
    if (t->has_fenced)
        join(&l->clock, &t->fenced);
}

void sim_races_fence(enum sim_order order) {
    struct hb_thread *t = hb_self();
    if (acquires(order))
        join(&t->now, &t->seen);
    if (releases(order)) {
        copy(&t->fenced, &t->now);
        t->has_fenced = 1;
        tick(t);
    }
}

/* The shadow. */

/* One access of a slot: the epoch of its thread, and what the report
 * says of it. */
struct mark {
    int thread; /* -1: none */
    uint32_t clock;
    int atomic;
    const void *pc;
    int64_t time;
};

struct slot {
    unsigned char offset, size;
    unsigned char shared; /* a thread other than first has touched it */
    int first;            /* the thread that touched it first */
    struct mark write;    /* the last write */
    struct mark *reads;   /* the reads since, at most one per thread */
    int read_count, read_room;
};

struct granule {
    uintptr_t key; /* the address / 8 */
    struct granule *next;
    int count, room;
    struct slot slots[];
};

static struct granule **buckets;
/* The count is read by any thread that frees memory, and written only by
 * the thread that has the turn: atomically, so that the test is the only
 * cost of a free until the program's first access. */
static size_t bucket_count, granules;

int sim_races_shadowed(void) {
    return __atomic_load_n(&granules, __ATOMIC_RELAXED) != 0;
}

/* Where the granule of key is linked: its chain's link to it, or the
 * chain's last link (NULL) if there is none. */
static struct granule **link_of(uintptr_t key) {
    if (bucket_count == 0)
        return NULL;
    struct granule **link = &buckets[slot_of_key(key, bucket_count)];
    while (*link != NULL && (*link)->key != key)
        link = &(*link)->next;
    return link;
}

static void rehash_granules(void) {
    size_t count = bucket_count == 0 ? 1024 : 2 * bucket_count;
    struct granule **grown = allocate(NULL, count * sizeof *grown);
    memset(grown, 0, count * sizeof *grown);
    for (size_t i = 0; i < bucket_count; i++)
        for (struct granule *g = buckets[i], *next; g != NULL; g = next) {
            next = g->next;
            size_t b = slot_of_key(g->key, count);
            g->next = grown[b];
            grown[b] = g;
        }
    sim_real_free(buckets);
    buckets = grown;
    bucket_count = count;
}

/* A slot of the granule behind link, added with room for one more; the
 * granule is made if it is not there yet. */
static struct slot *add_slot(struct granule **link, uintptr_t key,
                             unsigned offset, unsigned size, int first) {
    if (link == NULL || (*link == NULL && granules >= bucket_count)) {
        rehash_granules();
        link = link_of(key);
    }
    struct granule *g = *link;
    if (g == NULL || g->count == g->room) {
        int room = g == NULL ? 1 : 2 * g->room;
        struct granule *grown =
            allocate(g, sizeof *g + (size_t)room * sizeof g->slots[0]);
        if (g == NULL) {
            grown->key = key;
            grown->next = NULL;
            grown->count = 0;
            __atomic_store_n(&granules, granules + 1, __ATOMIC_RELAXED);
        }
        grown->room = room;
        *link = g = grown;
    }
    struct slot *s = &g->slots[g->count++];
    memset(s, 0, sizeof *s);
    s->offset = (unsigned char)offset;
    s->size = (unsigned char)size;
    s->first = first;
    s->write.thread = -1;
    return s;
}

static void remove_granule(struct granule **link) {
    struct granule *g = *link;
    *link = g->next;
    for (int i = 0; i < g->count; i++)
        sim_real_free(g->slots[i].reads);
    sim_real_free(g);
    __atomic_store_n(&granules, granules - 1, __ATOMIC_RELAXED);
}

void sim_races_forget(const void *addr, size_t size) {
    if (granules == 0 || size == 0)
        return;
    uintptr_t low = (uintptr_t)addr / 8,
              high = ((uintptr_t)addr + size - 1) / 8;
    /* A range wider than the shadow is forgotten by a walk over the
     * shadow: a thread's stack is megabytes of which a few words were
     * touched. */
    if (high - low >= granules) {
        for (size_t i = 0; i < bucket_count; i++)
            for (struct granule **link = &buckets[i]; *link != NULL;)
                if ((*link)->key >= low && (*link)->key <= high)
                    remove_granule(link);
                else
                    link = &(*link)->next;
        return;
    }
    for (uintptr_t key = low; key <= high; key++) {
        struct granule **link = link_of(key);
        if (*link != NULL)
            remove_granule(link);
    }
}

/* A thread's stack is forgotten as it finishes, while it can still read
 * where its stack lies. The main thread's is not, as no other thread's
 * stack takes its place. */
void sim_races_thread_ends(void) {
    if (granules == 0 || sim_self()->id == 0)
        return;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return;
    void *stack;
    size_t size;
    if (pthread_attr_getstack(&attr, &stack, &size) == 0)
        sim_races_forget(stack, size);
    pthread_attr_destroy(&attr);
}

static int overlap(const struct slot *s, unsigned offset, unsigned size) {
    return s->offset < offset + size && offset < s->offset + s->size;
}

static int before(const struct mark *m, const struct hb_thread *t) {
    return m->clock <= entry(&t->now, m->thread);
}

/* The pairs of instructions already reported, with all_races, each once:
 * the lower address first. */
struct pair {
    const void *a, *b;
};
static struct pair *reported;
static size_t reported_count, reported_room;

static int first_report(const void *pc, const void *other) {
    struct pair p = {pc < other ? pc : other, pc < other ? other : pc};
    for (size_t i = 0; i < reported_count; i++)
        if (reported[i].a == p.a && reported[i].b == p.b)
            return 0;
    if (reported_count == reported_room) {
        reported_room = reported_room == 0 ? 16 : 2 * reported_room;
        reported = allocate(reported, reported_room * sizeof *reported);
    }
    reported[reported_count++] = p;
    return 1;
}

/* The running thread's access (this), to the size bytes at addr, meets an
 * earlier one (m) of another thread: a race unless one is before the
 * other (m before this, as they are made one at a time), or both are
 * atomic. */
static void hold_against(const struct mark *m, int write,
                         const struct mark *this, int this_write,
                         const struct hb_thread *t, const void *addr,
                         size_t size) {
    if (m->thread < 0 || m->thread == t->id || (m->atomic && this->atomic) ||
        before(m, t))
        return;
    if (sim_settings.all_races && !first_report(m->pc, this->pc))
        return;
    struct sim_access earlier = {sim_threads[m->thread], write, m->atomic,
                                 m->pc, m->time};
    struct sim_access later = {sim_threads[t->id], this_write, this->atomic,
                               this->pc, this->time};
    sim_race(addr, size, &earlier, &later);
}

static void add_read(struct slot *s, const struct mark *this,
                     const struct hb_thread *t) {
    /* A read before this one is covered by it, unless it is plain and
     * this one atomic: an atomic write may race with it alone. */
    int kept = 0;
    for (int i = 0; i < s->read_count; i++) {
        const struct mark *r = &s->reads[i];
        if (r->thread != t->id &&
            !(before(r, t) && (r->atomic || !this->atomic)))
            s->reads[kept++] = *r;
    }
    s->read_count = kept;
    if (s->read_count == s->read_room) {
        s->read_room = s->read_room == 0 ? 2 : 2 * s->read_room;
        s->reads = allocate(s->reads, (size_t)s->read_room * sizeof *s->reads);
    }
    s->reads[s->read_count++] = *this;
}

/* The part of an access that lies in one granule. */
struct piece {
    uintptr_t key;
    unsigned offset, size;
};

/* Whether another thread than t has touched the bytes of a piece. */
static int shared_piece(const struct piece *p, int t) {
    struct granule **link = link_of(p->key);
    const struct granule *g = link != NULL ? *link : NULL;
    for (int i = 0; g != NULL && i < g->count; i++) {
        const struct slot *s = &g->slots[i];
        if (overlap(s, p->offset, p->size) && (s->shared || s->first != t))
            return 1;
    }
    return 0;
}

/* Judges the piece: 1, with nothing done, if it is shared and may_wait;
 * else it is held against every overlapping slot and recorded in its
 * own, and 0. */
static void record(struct slot *s, int write, const struct mark *this,
                   const struct hb_thread *t) {
    if (write) {
        s->write = *this;
        s->read_count = 0;
    } else {
        add_read(s, this, t);
    }
}

/* Whether the thread's access repeats one that the slot holds, of the
 * same kind and in the same epoch: it has been held against all that the
 * slot holds already, and only its instruction and time are new. */
static int repeated(struct slot *s, int write, const struct mark *this) {
    struct mark *m = NULL;
    if (write && s->read_count == 0)
        m = &s->write;
    for (int i = 0; !write && i < s->read_count; i++)
        if (s->reads[i].thread == this->thread)
            m = &s->reads[i];
    if (m == NULL || m->thread != this->thread || m->clock != this->clock ||
        m->atomic != this->atomic)
        return 0;
    m->pc = this->pc;
    m->time = this->time;
    return 1;
}

static int judge_piece(const struct piece *p, int kind, const struct mark *this,
                       const struct hb_thread *t, const void *addr, size_t size,
                       int may_wait) {
    int write = (kind & SIM_WRITE) != 0;
    struct granule **link = link_of(p->key);
    struct granule *g = link != NULL ? *link : NULL;
    /* Most accesses meet a word accessed only ever at their own offset
     * and size: one that only their thread has touched, which nothing
     * can race with, or one that they have touched in this epoch. */
    if (g != NULL && g->count == 1 && g->slots[0].offset == p->offset &&
        g->slots[0].size == p->size) {
        struct slot *s = &g->slots[0];
        if (!s->shared && s->first == t->id) {
            record(s, write, this, t);
            return 0;
        }
        if (may_wait)
            return 1;
        if (repeated(s, write, this))
            return 0;
    }
    int shared = 0, own = -1;
    for (int i = 0; g != NULL && i < g->count; i++) {
        const struct slot *s = &g->slots[i];
        if (!overlap(s, p->offset, p->size))
            continue;
        if (s->shared || s->first != t->id)
            shared = 1;
        if (s->offset == p->offset && s->size == p->size)
            own = i;
    }
    if (shared && may_wait)
        return 1;
    for (int i = 0; g != NULL && i < g->count; i++) {
        struct slot *s = &g->slots[i];
        if (!overlap(s, p->offset, p->size))
            continue;
        hold_against(&s->write, 1, this, write, t, addr, size);
        for (int r = 0; write && r < s->read_count; r++)
            hold_against(&s->reads[r], 0, this, write, t, addr, size);
        if (s->first != t->id)
            s->shared = 1;
    }
    struct slot *s = own >= 0
                         ? &g->slots[own]
                         : add_slot(link, p->key, p->offset, p->size, t->id);
    if (shared)
        s->shared = 1;
    record(s, write, this, t);
    return 0;
}

/* The piece of the access from at to end that lies in the granule of key. */
static struct piece piece_of(uintptr_t key, uintptr_t at, uintptr_t end) {
    uintptr_t low = key * 8 > at ? key * 8 : at;
    uintptr_t high = key * 8 + 8 < end ? key * 8 + 8 : end;
    return (struct piece){key, (unsigned)(low % 8), (unsigned)(high - low)};
}

int sim_races_judge(const void *addr, size_t size, int kind, const void *pc,
                    int chosen) {
    active = 1;
    if (size == 0)
        return 0;
    struct hb_thread *t = hb_self();
    struct mark this = {t->id, entry(&t->now, t->id), (kind & SIM_ATOMIC) != 0,
                        pc, sim_now};
    uintptr_t at = (uintptr_t)addr, end = at + size;
    uintptr_t first = at / 8, last = (end - 1) / 8;
    /* The common access lies in one granule, judged at one look. */
    if (first == last) {
        struct piece p = piece_of(first, at, end);
        return judge_piece(&p, kind, &this, t, addr, size, !chosen);
    }
    /* A wider one is a point of choice if any of its pieces is shared. */
    for (uintptr_t key = first; !chosen && key <= last; key++) {
        struct piece p = piece_of(key, at, end);
        if (shared_piece(&p, t->id))
            return 1;
    }
    for (uintptr_t key = first; key <= last; key++) {
        struct piece p = piece_of(key, at, end);
        judge_piece(&p, kind, &this, t, addr, size, 0);
    }
    return 0;
}
