#ifndef PLATFORM_FRAMEWORK_STABLERADIXSORT_H
#define PLATFORM_FRAMEWORK_STABLERADIXSORT_H

// Sorts a list by a 32-bit key in linear time, for the per-event lists of tens of thousands of
// entries (signals by cell, energies by tower) where a comparison sort costs several times more.

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace edm {

  // Sorts `items` by key(item), stably: items of equal key keep their order. Passes of 11 bits,
  // least significant first, through `scratch` (its contents unspecified afterwards); `counts`
  // holds the digit counters. Both are the caller's, reused from call to call. The passes stop
  // once the digits left in the largest key are zero.
  template <class T, class Key>
  void stableRadixSort(std::vector<T>& items, std::vector<T>& scratch, std::vector<std::uint32_t>& counts, Key key) {
    constexpr unsigned kBits = 11;
    constexpr std::uint32_t kDigits = 1u << kBits;
    std::uint32_t maxKey = 0;
    for (const T& item : items)
      maxKey = std::max(maxKey, std::uint32_t(key(item)));
    scratch.resize(items.size());
    counts.resize(kDigits);
    for (unsigned shift = 0; shift < 32 && (maxKey >> shift) != 0; shift += kBits) {
      std::fill(counts.begin(), counts.end(), 0u);
      for (const T& item : items)
        ++counts[(std::uint32_t(key(item)) >> shift) & (kDigits - 1)];
      std::uint32_t start = 0;
      for (std::uint32_t& count : counts)
        start += std::exchange(count, start);
      for (const T& item : items)
        scratch[counts[(std::uint32_t(key(item)) >> shift) & (kDigits - 1)]++] = item;
      items.swap(scratch);
    }
  }

}  // namespace edm

#endif
