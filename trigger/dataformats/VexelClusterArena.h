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
// Lifetime. The arena counts its users (the scope and every table allocator that names it); the
// last one to go, on whichever thread, frees the blocks as a whole. Clusters may therefore outlive
// the scope (they do: they are put into the event), be moved anywhere and be destroyed on any
// thread. A table takes and gives back such a reference for every bucket array it allocates, so
// the count is split: the users taken and given back on the owner thread while the scope is open
// are counted on a plain counter of that thread; all others on an atomic count, which holds a
// large bias for the open scope instead of 1, so that users given back on other threads meanwhile
// never bring it to 0. Closing the scope adds the plain count and takes the bias off at once. An
// allocator remembers which count holds its reference (a bit of its arena pointer).
//
// Freed blocks go back through operator delete, so a use of a cluster's tables after the last
// cluster of its arena died is a use after free for the address sanitizer; under it, memory a
// table gives back is poisoned at once and each piece is followed by a poisoned gap.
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

    // Takes a user's reference: true when it is counted on the owner thread's plain count.
    bool hold() noexcept {
      if (allocatesHere()) {
        ++localUsers_;
        return true;
      }
      users_.fetch_add(1, std::memory_order_relaxed);
      return false;
    }
    // Gives back a reference that hold() counted as it says.
    void drop(bool local) noexcept {
      if (local && allocatesHere()) {
        --localUsers_;
        return;
      }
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
    // The scope's end: no more bumping, the plain count joins the atomic one, the bias goes.
    void close() noexcept;

    static constexpr std::size_t kOpenBias = std::size_t(1) << 62;

    std::atomic<Block*> blocks_{nullptr};  // newest first
    std::uintptr_t next_ = 0, end_ = 0;    // free part of the newest block
    std::size_t nextBlockBytes_;
    std::size_t bytes_ = 0;
    std::atomic<std::size_t> users_{kOpenBias};
    std::size_t localUsers_ = 0;  // the owner thread's, while open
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

    VexelClusterAllocator() noexcept : arena_(held(VexelClusterArena::current())) {}
    VexelClusterAllocator(const VexelClusterAllocator& o) noexcept : arena_(held(o.arena())) {}
    template <class U>
    VexelClusterAllocator(const VexelClusterAllocator<U>& o) noexcept : arena_(held(o.arena())) {}
    VexelClusterAllocator& operator=(const VexelClusterAllocator& o) noexcept {
      if (o.arena() != arena()) {
        const std::uintptr_t next = held(o.arena());
        drop();
        arena_ = next;
      }
      return *this;
    }
    ~VexelClusterAllocator() { drop(); }

    T* allocate(std::size_t n) {
      VexelClusterArena* a = arena();
      if (a && a->allocatesHere()) {
        if (n > std::size_t(-1) / sizeof(T))
          throw std::bad_array_new_length();
        return static_cast<T*>(a->allocate(n * sizeof(T), alignof(T)));
      }
      return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, std::size_t n) noexcept {
      VexelClusterArena* a = arena();
      if (a && a->owns(p))
        VexelClusterArena::discard(p, n * sizeof(T));
      else
        std::allocator<T>().deallocate(p, n);
    }

    // A copied table takes the copying thread's open arena, not the source's.
    VexelClusterAllocator select_on_container_copy_construction() const noexcept { return VexelClusterAllocator(); }

    VexelClusterArena* arena() const noexcept { return reinterpret_cast<VexelClusterArena*>(arena_ & ~kLocal); }
    template <class U>
    bool operator==(const VexelClusterAllocator<U>& o) const noexcept {
      return arena() == o.arena();
    }

  private:
    // The arena pointer, its low bit set when the reference is on the owner thread's plain count.
    static constexpr std::uintptr_t kLocal = 1;
    static_assert(alignof(VexelClusterArena) > kLocal);
    static std::uintptr_t held(VexelClusterArena* a) noexcept {
      if (!a)
        return 0;
      return reinterpret_cast<std::uintptr_t>(a) | (a->hold() ? kLocal : 0);
    }
    void drop() noexcept {
      if (VexelClusterArena* a = arena())
        a->drop((arena_ & kLocal) != 0);
    }
    std::uintptr_t arena_;
  };

}  // namespace l1t

#endif
