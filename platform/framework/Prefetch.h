#ifndef PLATFORM_FRAMEWORK_PREFETCH_H
#define PLATFORM_FRAMEWORK_PREFETCH_H

// Asks for the cache line holding an address, to be read soon (the per-event loops read their
// tables a few entries ahead). On x86 an asm statement: GCC drops a __builtin_prefetch whose
// address comes from a small inlined helper (a member function that only prefetches, say),
// which silently undoes the prefetch; the asm statement it must keep. It reads nothing itself.

namespace edm {

  [[gnu::always_inline]] inline void prefetch(const void* address) {
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(address)));
#else
    __builtin_prefetch(address);
#endif
  }

}  // namespace edm

#endif
