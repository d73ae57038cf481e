#ifndef TRIGGER_DATAFORMATS_VEXELCLUSTERARENA_H
#define TRIGGER_DATAFORMATS_VEXELCLUSTERARENA_H

// Memory for the constituent and fraction tables of trigger clusters, taken in bulk.
//
// A producer making many clusters opens a scope; every table created on that thread while the
// scope is open takes its nodes and bucket arrays from the scope's arena, a chain of growing
// blocks bumped through, instead of one operator new per node:
//
//   void produce(edm::Event& event, const edm::EventSetup& es) override {
//     l1t::VexelClusterArenaScope arena;   // the clusters made below share one arena
//     ...
//   }
//
// Lifetime. The arena counts its users (the scope and every table allocator that names it) with
// an atomic count; the last one to go, on whichever thread, frees the blocks as a whole. Clusters
// may therefore outlive the scope (they do: they are put into the event), be moved anywhere and
// be destroyed on any thread. Freed blocks go back through operator delete, so a use of a
// cluster's tables after the last cluster of its arena died is a use after free for the address
// sanitizer; under it, memory a table gives back is poisoned at once and each piece is followed
// by a poisoned gap.
//
// Threads. Only the thread that opened the scope, and only while it is open, bumps through the
// arena (its allocators check both). A table of an arena allocating at any other time (changed
// after the scope closed, or on another thread) takes plain operator new; giving memory back
// asks the arena whether the address is one of its blocks (a list only ever prepended to, with
// release/acquire, by the opening thread) and calls operator delete otherwise. Const operations
// on a table never touch the arena, so products read by several streams at once share nothing
// non-atomic. A table made with no scope open uses plain new and delete throughout.
//
// Copies. A copy of a table (a copied cluster) takes the arena of the copying thread's open
// scope, or none: a copy never extends the life of the source's arena. Moves hand the nodes over
// with the allocator (no allocation, noexcept); a copy assignment keeps the target's allocator.
// Iteration order does not depend on the allocator: equal hash, equality and insertion sequence
// give equal bucket counts and node order.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <thread>
#include <type_traits>

#if defined(__SANITIZE_ADDRESS__)
#define VEXEL_CLUSTER_ARENA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VEXEL_CLUSTER_ARENA_ASAN 1
#endif
#endif

namespace l1t {

  class VexelClusterArena {
  public:
    VexelClusterArena(const VexelClusterArena&) = delete;
    VexelClusterArena& operator=(const VexelClusterArena&) = delete;

    // The innermost open arena of the calling thread, or null.
    static VexelClusterArena* current() noexcept;

    // Whether the calling thread may bump through this arena now.
    bool allocatesHere() const noexcept {
      return owner_ == std::this_thread::get_id() && open_.load(std::memory_order_relaxed);
    }
    // `bytes` aligned to `alignment` (a power of two); only where allocatesHere().
    void* allocate(std::size_t bytes, std::size_t alignment) {
#ifndef VEXEL_CLUSTER_ARENA_ASAN
      const std::uintptr_t p = (next_ + (alignment - 1)) & ~(alignment - 1);
      if (p <= end_ && end_ - p >= bytes) {
        next_ = p + bytes;
        bytes_ += bytes;
        return reinterpret_cast<void*>(p);
      }
#endif
      return allocateSlow(bytes, alignment);
    }
    // Whether p lies in one of the arena's blocks. Any thread.
    bool owns(const void* p) const noexcept;
    // Memory of this arena a table gives back: kept until the arena goes (poisoned under ASan,
    // nothing to do otherwise).
#ifdef VEXEL_CLUSTER_ARENA_ASAN
    static void discard(void* p, std::size_t bytes) noexcept;
#else
    static void discard(void*, std::size_t) noexcept {}
#endif

    void acquire() noexcept { users_.fetch_add(1, std::memory_order_relaxed); }
    void release() noexcept {
      if (users_.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
    }

    // Blocks so far (any thread) and bytes handed out so far (the owner thread).
    std::size_t blockCount() const noexcept;
    std::size_t bytesAllocated() const noexcept { return bytes_; }

  private:
    friend class VexelClusterArenaScope;
    struct Block;
    VexelClusterArena() noexcept;
    ~VexelClusterArena();
    void* allocateSlow(std::size_t bytes, std::size_t alignment);

    std::atomic<Block*> blocks_{nullptr};  // newest first
    std::uintptr_t next_ = 0, end_ = 0;    // free part of the newest block
    std::size_t nextBlockBytes_;
    std::size_t bytes_ = 0;
    std::atomic<std::size_t> users_{1};
    std::atomic<bool> open_{true};
    const std::thread::id owner_;
  };

  // Opens an arena for the clusters made on this thread until the scope ends (see above). Scopes
  // nest: an inner one has its own arena, and the outer one is current again after it. A scope is
  // a local: scopes of a thread end in the reverse order of their start.
  class VexelClusterArenaScope {
  public:
    VexelClusterArenaScope();
    ~VexelClusterArenaScope();
    VexelClusterArenaScope(const VexelClusterArenaScope&) = delete;
    VexelClusterArenaScope& operator=(const VexelClusterArenaScope&) = delete;
    VexelClusterArena& arena() const noexcept { return *arena_; }

  private:
    VexelClusterArena* arena_;
    VexelClusterArena* previous_;
  };

  // The allocator of the cluster tables: the arena of the scope open when the table was made, or
  // plain new and delete. Two allocators are equal when they name the same arena (or none).
  template <class T>
  class VexelClusterAllocator {
  public:
    using value_type = T;
    using propagate_on_container_copy_assignment = std::false_type;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;
    using is_always_equal = std::false_type;

    VexelClusterAllocator() noexcept : arena_(VexelClusterArena::current()) { hold(); }
    VexelClusterAllocator(const VexelClusterAllocator& o) noexcept : arena_(o.arena_) { hold(); }
    template <class U>
    VexelClusterAllocator(const VexelClusterAllocator<U>& o) noexcept : arena_(o.arena()) {
      hold();
    }
    VexelClusterAllocator& operator=(const VexelClusterAllocator& o) noexcept {
      if (o.arena_ != arena_) {
        if (o.arena_)
          o.arena_->acquire();
        if (arena_)
          arena_->release();
        arena_ = o.arena_;
      }
      return *this;
    }
    ~VexelClusterAllocator() {
      if (arena_)
        arena_->release();
    }

    T* allocate(std::size_t n) {
      if (arena_ && arena_->allocatesHere()) {
        if (n > std::size_t(-1) / sizeof(T))
          throw std::bad_array_new_length();
        return static_cast<T*>(arena_->allocate(n * sizeof(T), alignof(T)));
      }
      return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, std::size_t n) noexcept {
      if (arena_ && arena_->owns(p))
        VexelClusterArena::discard(p, n * sizeof(T));
      else
        std::allocator<T>().deallocate(p, n);
    }

    // A copied table takes the copying thread's open arena, not the source's.
    VexelClusterAllocator select_on_container_copy_construction() const noexcept { return VexelClusterAllocator(); }

    VexelClusterArena* arena() const noexcept { return arena_; }
    template <class U>
    bool operator==(const VexelClusterAllocator<U>& o) const noexcept {
      return arena_ == o.arena();
    }

  private:
    void hold() noexcept {
      if (arena_)
        arena_->acquire();
    }
    VexelClusterArena* arena_;
  };

}  // namespace l1t

#endif
