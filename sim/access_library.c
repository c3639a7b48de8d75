/*
 * The access library: what a program compiled with -fsanitize=thread is
 * linked against in place of the sanitizer's own runtime (paintshop_sim
 * --link-flags). Its calls do no more than the program would do without
 * them: a plain access's call does nothing, since the access follows it in
 * the program, and an atomic operation is made as the program asked, so
 * that the program runs as it always did. Under paintshop_sim the
 * preloaded runtime defines every one of these calls as well, and its
 * definitions, found first, are the ones that the program calls: there
 * they are points of choice and the accesses of the race detector.
 */
#include "access_abi.h"

#include <stddef.h>

#pragma GCC visibility push(default)

void __tsan_init(void) {}
void __tsan_func_entry(void *call_pc) {
    (void)call_pc;
}
void __tsan_func_exit(void) {}
void __tsan_ignore_thread_begin(void) {}
void __tsan_ignore_thread_end(void) {}

#define PLAIN(n)                                                               \
    void __tsan_read##n(void *addr) {                                          \
        (void)addr;                                                            \
    }                                                                          \
    void __tsan_write##n(void *addr) {                                         \
        (void)addr;                                                            \
    }                                                                          \
    void __tsan_unaligned_read##n(void *addr) {                                \
        (void)addr;                                                            \
    }                                                                          \
    void __tsan_unaligned_write##n(void *addr) {                               \
        (void)addr;                                                            \
    }                                                                          \
    void __tsan_volatile_read##n(void *addr) {                                 \
        (void)addr;                                                            \
    }                                                                          \
    void __tsan_volatile_write##n(void *addr) {                                \
        (void)addr;                                                            \
    }                                                                          \
    void __tsan_read##n##_pc(void *addr, void *pc) {                           \
        (void)addr, (void)pc;                                                  \
    }                                                                          \
    void __tsan_write##n##_pc(void *addr, void *pc) {                          \
        (void)addr, (void)pc;                                                  \
    }
SIM_PLAIN_SIZES(PLAIN)
#undef PLAIN

void __tsan_read_range(void *addr, unsigned long size) {
    (void)addr, (void)size;
}
void __tsan_write_range(void *addr, unsigned long size) {
    (void)addr, (void)size;
}
void __tsan_read_range_pc(void *addr, unsigned long size, void *pc) {
    (void)addr, (void)size, (void)pc;
}
void __tsan_write_range_pc(void *addr, unsigned long size, void *pc) {
    (void)addr, (void)size, (void)pc;
}
void __tsan_vptr_read(void **vptr_p) {
    (void)vptr_p;
}
void __tsan_vptr_update(void **vptr_p, void *new_val) {
    (void)vptr_p, (void)new_val;
}

/* The atomic operations, each made sequentially consistent: the strongest
 * order is right for any order asked for. */
#define ATOMIC(bits, type)                                                     \
    type __tsan_atomic##bits##_load(const volatile type *a, int mo) {          \
        (void)mo;                                                              \
        return __atomic_load_n(a, __ATOMIC_SEQ_CST);                           \
    }                                                                          \
    void __tsan_atomic##bits##_store(volatile type *a, type v, int mo) {       \
        (void)mo;                                                              \
        __atomic_store_n(a, v, __ATOMIC_SEQ_CST);                              \
    }                                                                          \
    int __tsan_atomic##bits##_compare_exchange_strong(                         \
        volatile type *a, type *c, type v, int mo, int fmo) {                  \
        (void)mo, (void)fmo;                                                   \
        return __atomic_compare_exchange_n(a, c, v, 0, __ATOMIC_SEQ_CST,       \
                                           __ATOMIC_SEQ_CST);                  \
    }                                                                          \
    int __tsan_atomic##bits##_compare_exchange_weak(volatile type *a, type *c, \
                                                    type v, int mo, int fmo) { \
        (void)mo, (void)fmo;                                                   \
        return __atomic_compare_exchange_n(a, c, v, 0, __ATOMIC_SEQ_CST,       \
                                           __ATOMIC_SEQ_CST);                  \
    }                                                                          \
    type __tsan_atomic##bits##_compare_exchange_val(volatile type *a, type c,  \
                                                    type v, int mo, int fmo) { \
        (void)mo, (void)fmo;                                                   \
        __atomic_compare_exchange_n(a, &c, v, 0, __ATOMIC_SEQ_CST,             \
                                    __ATOMIC_SEQ_CST);                         \
        return c;                                                              \
    }                                                                          \
    SIM_ATOMIC_RMW(RMW, bits, type)
#define RMW(bits, type, name, op)                                              \
    type __tsan_atomic##bits##_##name(volatile type *a, type v, int mo) {      \
        (void)mo;                                                              \
        return op(a, v, __ATOMIC_SEQ_CST);                                     \
    }
SIM_ATOMIC_TYPES(ATOMIC)

void __tsan_atomic_thread_fence(int mo) {
    (void)mo;
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
}
void __tsan_atomic_signal_fence(int mo) {
    (void)mo;
    __atomic_signal_fence(__ATOMIC_SEQ_CST);
}

#pragma GCC visibility pop
