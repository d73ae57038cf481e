#include "trigger/dataformats/VexelClusterArena.h"

#include <algorithm>
#include <new>

#ifdef VEXEL_CLUSTER_ARENA_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace l1t {

  namespace {
    // The calling thread's innermost open arena.
    thread_local VexelClusterArena* tCurrent = nullptr;

    constexpr std::size_t kFirstBlockBytes = 16 * 1024;
    constexpr std::size_t kLargestBlockBytes = 1024 * 1024;
#ifdef VEXEL_CLUSTER_ARENA_ASAN
    // A poisoned gap after every piece, so that running past one is seen.
    constexpr std::size_t kRedzoneBytes = 16;
#else
    constexpr std::size_t kRedzoneBytes = 0;
#endif

    void poison([[maybe_unused]] const void* p, [[maybe_unused]] std::size_t bytes) {
#ifdef VEXEL_CLUSTER_ARENA_ASAN
      ASAN_POISON_MEMORY_REGION(p, bytes);
#endif
    }
    void unpoison([[maybe_unused]] const void* p, [[maybe_unused]] std::size_t bytes) {
#ifdef VEXEL_CLUSTER_ARENA_ASAN
      ASAN_UNPOISON_MEMORY_REGION(p, bytes);
#endif
    }
  }  // namespace

  // A block's header; its memory follows, up to `end`. Immutable once published in blocks_.
  struct VexelClusterArena::Block {
    Block* previous;
    std::uintptr_t begin, end;
  };

  VexelClusterArena::VexelClusterArena() noexcept
      : nextBlockBytes_(kFirstBlockBytes), owner_(std::this_thread::get_id()) {}

  VexelClusterArena::~VexelClusterArena() {
    Block* b = blocks_.load(std::memory_order_acquire);
    while (b) {
      Block* previous = b->previous;
      unpoison(reinterpret_cast<void*>(b->begin), b->end - b->begin);
      ::operator delete(static_cast<void*>(b));
      b = previous;
    }
  }

  VexelClusterArena* VexelClusterArena::current() noexcept { return tCurrent; }

  void* VexelClusterArena::allocateSlow(std::size_t bytes, std::size_t alignment) {
    const std::size_t need = bytes + kRedzoneBytes;
    std::uintptr_t p = (next_ + (alignment - 1)) & ~(alignment - 1);
    if (next_ == 0 || p > end_ || end_ - p < need) {
      // A new block, twice the last one up to the cap, or larger for a large piece. The rest of
      // the old block is left unused.
      const std::size_t header = (sizeof(Block) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
      const std::size_t size = std::max(nextBlockBytes_, header + need + alignment);
      nextBlockBytes_ = std::min(nextBlockBytes_ * 2, kLargestBlockBytes);
      void* memory = ::operator new(size);
      Block* b = static_cast<Block*>(memory);
      b->previous = blocks_.load(std::memory_order_relaxed);
      b->begin = reinterpret_cast<std::uintptr_t>(memory) + header;
      b->end = reinterpret_cast<std::uintptr_t>(memory) + size;
      poison(reinterpret_cast<void*>(b->begin), b->end - b->begin);
      // Readers on other threads (owns) see the header complete.
      blocks_.store(b, std::memory_order_release);
      next_ = b->begin;
      end_ = b->end;
      p = (next_ + (alignment - 1)) & ~(alignment - 1);
    }
    next_ = p + need;
    bytes_ += bytes;
    unpoison(reinterpret_cast<void*>(p), bytes);
    return reinterpret_cast<void*>(p);
  }

  bool VexelClusterArena::owns(const void* p) const noexcept {
    const auto a = reinterpret_cast<std::uintptr_t>(p);
    for (const Block* b = blocks_.load(std::memory_order_acquire); b; b = b->previous)
      if (a >= b->begin && a < b->end)
        return true;
    return false;
  }

#ifdef VEXEL_CLUSTER_ARENA_ASAN
  void VexelClusterArena::discard(void* p, std::size_t bytes) noexcept { poison(p, bytes); }
#endif

  std::size_t VexelClusterArena::blockCount() const noexcept {
    std::size_t n = 0;
    for (const Block* b = blocks_.load(std::memory_order_acquire); b; b = b->previous)
      ++n;
    return n;
  }

  VexelClusterArenaScope::VexelClusterArenaScope() : arena_(new VexelClusterArena), previous_(tCurrent) {
    tCurrent = arena_;
  }

  void VexelClusterArena::close() noexcept {
    open_.store(false, std::memory_order_relaxed);
    // One atomic step: the users counted here join, the open scope's bias goes (modulo 2^64).
    const std::size_t delta = localUsers_ - kOpenBias;
    localUsers_ = 0;
    if (users_.fetch_add(delta, std::memory_order_acq_rel) + delta == 0)
      delete this;
  }

  VexelClusterArenaScope::~VexelClusterArenaScope() {
    tCurrent = previous_;
    arena_->close();
  }

}  // namespace l1t
