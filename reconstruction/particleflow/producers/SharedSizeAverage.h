#ifndef RECONSTRUCTION_PARTICLEFLOW_PRODUCERS_SHAREDSIZEAVERAGE_H
#define RECONSTRUCTION_PARTICLEFLOW_PRODUCERS_SHAREDSIZEAVERAGE_H

// Running estimate of collection sizes shared by the stream instances of a module, without
// locks: a ring of the last 16 recorded sizes and their sum, all atomic.
//   estimate(): mean of the ring plus the distance of slots 0 and 8 from it;
//   record(n):  takes the next slot (position counter incremented by compare-and-swap) and swaps
//               n in; when another stream changed the slot meanwhile the record is dropped, so
//               the sum always matches the slots.
// The slot is the low four bits of the position counter, taken as unsigned so that the counter
// may wrap past 2^31 records without giving a negative index.

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>

class SharedSizeAverage {
public:
  static constexpr int kSlots = 16;

  SharedSizeAverage() {
    for (auto& s : slots_)
      s.store(4);
  }

  int estimate() const {
    const int m = sum_.load() / kSlots;
    return m + std::abs(slots_[0].load() - m) + std::abs(slots_[8].load() - m);
  }

  void record(int size) {
    int k = position_.load();
    while (!position_.compare_exchange_weak(k, int(uint32_t(k) + 1u))) {
    }
    const unsigned s = uint32_t(k) & 0xFu;
    int old = slots_[s].load();
    if (slots_[s].compare_exchange_strong(old, size))
      sum_.fetch_add(size - old);
  }

  int sum() const { return sum_.load(); }
  int slot(int i) const { return slots_[i].load(); }
  int position() const { return position_.load(); }
  // For tests of the wrap-around.
  void setPosition(int p) { position_.store(p); }

private:
  std::array<std::atomic<int>, kSlots> slots_;
  std::atomic<int> sum_{4 * kSlots};
  std::atomic<int> position_{0};
};

#endif
