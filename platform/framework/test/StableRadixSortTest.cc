#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/framework/StableRadixSort.h"

namespace {

  using Item = std::pair<std::uint32_t, int>;  // key, position in the input

  // The same order as a stable comparison sort, for keys of one, two and three digits and keys
  // using all 32 bits, many of them repeated, also with a digit shared by every key (its pass is
  // skipped: low, middle or high); buffers reused across calls.
  TEST(StableRadixSort, MatchesAStableSortByKey) {
    std::mt19937 rng(7);
    std::vector<Item> scratch;
    std::vector<std::uint32_t> counts;
    for (const std::uint32_t maxKey : {0u, 1u, 2047u, 2048u, 5000000u, 0xFFFFFFFFu})
      for (const std::uint32_t mask : {0xFFFFFFFFu, 0xFFFFF800u, 0xFFC007FFu, 0x003FFFFFu})
        for (const std::size_t n : {std::size_t(0), std::size_t(1), std::size_t(3000)}) {
          std::uniform_int_distribution<std::uint32_t> key(0, maxKey);
          // Few distinct keys, so that stability is tested.
          std::vector<std::uint32_t> keys(16);
          for (auto& k : keys)
            k = (key(rng) & mask) | (~mask & 0x2A5A5A5u);
          std::vector<Item> items;
          for (std::size_t i = 0; i < n; ++i)
            items.emplace_back(keys[rng() % keys.size()], int(i));
          std::vector<Item> expected = items;
          std::stable_sort(expected.begin(), expected.end(),
                           [](const Item& a, const Item& b) { return a.first < b.first; });
          edm::stableRadixSort(items, scratch, counts, [](const Item& item) { return item.first; });
          EXPECT_EQ(items, expected) << "largest key " << maxKey << ", mask " << mask << ", " << n << " items";
        }
  }

}  // namespace
