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
  // holds the digit counters. Both are the caller's, reused from call to call. The counters of
  // all passes are filled in one read of the list; a pass whose digit is the same for every item
  // would leave the order as it is, and is skipped.
  template <class T, class Key>
  void stableRadixSort(std::vector<T>& items, std::vector<T>& scratch, std::vector<std::uint32_t>& counts, Key key) {
    constexpr unsigned kBits = 11, kPasses = 3;  // 3 x 11 bits cover the 32-bit key
    constexpr std::uint32_t kDigits = 1u << kBits, kMask = kDigits - 1;
    const std::size_t n = items.size();
    if (n < 2)
      return;
    counts.assign(std::size_t(kPasses) * kDigits, 0u);
    std::uint32_t* const count[kPasses] = {counts.data(), counts.data() + kDigits, counts.data() + 2 * kDigits};
    for (const T& item : items) {
      const std::uint32_t k = std::uint32_t(key(item));
      ++count[0][k & kMask];
      ++count[1][(k >> kBits) & kMask];
      ++count[2][k >> (2 * kBits)];
    }
    const std::uint32_t firstKey = std::uint32_t(key(items.front()));
    scratch.resize(n);
    for (unsigned pass = 0; pass < kPasses; ++pass) {
      const unsigned shift = pass * kBits;
      std::uint32_t* const c = count[pass];
      if (c[(firstKey >> shift) & kMask] == n)
        continue;
      std::uint32_t start = 0;
      for (std::uint32_t d = 0; d < kDigits; ++d)
        start += std::exchange(c[d], start);
      for (const T& item : items)
        scratch[c[(std::uint32_t(key(item)) >> shift) & kMask]++] = item;
      items.swap(scratch);
    }
  }

}  // namespace edm

#endif
