/*
 * The calls that a compiler makes at every memory access of a program built
 * with -fsanitize=thread (GCC and Clang alike), by their names and types,
 * in one place: the access library, which a program so built is linked
 * against and which does no more than the accesses themselves, and the
 * runtime, which takes the same calls over when it is preloaded, are both
 * made from these lists.
 *
 * Each list is an X-macro: SIM_PLAIN_SIZES(X) calls X(N) for each size in
 * bytes of a plain access (__tsan_readN, __tsan_writeN and their unaligned,
 * volatile and _pc kin); SIM_ATOMIC_TYPES(X) calls X(BITS, TYPE) for each
 * width of an atomic operation (__tsan_atomicBITS_load ...); and
 * SIM_ATOMIC_RMW(X, BITS, TYPE) calls X(BITS, TYPE, NAME, OP) for each
 * read-modify-write of that width, by the name of its call and the GCC
 * builtin that does it (__tsan_atomic32_fetch_add, __atomic_fetch_add).
 */
#ifndef PAINTSHOP_SIM_ACCESS_ABI_H
#define PAINTSHOP_SIM_ACCESS_ABI_H

#include <stdint.h>

#define SIM_PLAIN_SIZES(X) X(1) X(2) X(4) X(8) X(16)

/* No 128-bit operations: the compilers make those through libatomic, a
 * library of their own that neither the program nor the runtime needs
 * otherwise. */
#define SIM_ATOMIC_TYPES(X)                                                    \
    X(8, uint8_t) X(16, uint16_t) X(32, uint32_t) X(64, uint64_t)

#define SIM_ATOMIC_RMW(X, bits, type)                                          \
    X(bits, type, exchange, __atomic_exchange_n)                               \
    X(bits, type, fetch_add, __atomic_fetch_add)                               \
    X(bits, type, fetch_sub, __atomic_fetch_sub)                               \
    X(bits, type, fetch_and, __atomic_fetch_and)                               \
    X(bits, type, fetch_or, __atomic_fetch_or)                                 \
    X(bits, type, fetch_xor, __atomic_fetch_xor)                               \
    X(bits, type, fetch_nand, __atomic_fetch_nand)

/* A memory order as the calls pass it: C11's orders in their order, the
 * values of GCC's __ATOMIC_RELAXED to __ATOMIC_SEQ_CST. GCC may add
 * hardware lock elision hints above the low bits, which SIM_ORDER takes
 * off. */
enum sim_order {
    SIM_RELAXED,
    SIM_CONSUME,
    SIM_ACQUIRE,
    SIM_RELEASE,
    SIM_ACQ_REL,
    SIM_SEQ_CST,
};
#define SIM_ORDER(mo) ((enum sim_order)((mo)&0xffff))

#endif
