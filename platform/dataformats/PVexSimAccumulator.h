#ifndef PLATFORM_DATAFORMATS_PVEXSIMACCUMULATOR_H
#define PLATFORM_DATAFORMATS_PVEXSIMACCUMULATOR_H

// Pre-mixing stage 1: the simulated charge a section accumulated in one event, before noise and
// shaping, kept so that stage 2 can add pile-up and digitize. Layout: one entry per cell and
// bunch crossing with charge, sorted by detector id and then sample index (0-14, 9 in time);
// each entry holds the raw id, the sample index, the charge (fC, keV for tiles) and the
// charge-weighted time sum (fC ns) as single-precision floats. Entries of zero charge are not kept.

#include <algorithm>
#include <cstdint>
#include <vector>

class PVexSimAccumulator {
public:
  struct Entry {
    std::uint32_t detId;
    std::uint8_t sampleIndex;
    float charge;
    float time;
    bool operator<(const Entry& o) const {
      return detId < o.detId || (detId == o.detId && sampleIndex < o.sampleIndex);
    }
  };

  PVexSimAccumulator() = default;

  void reserve(std::size_t n) { entries_.reserve(n); }
  void emplace_back(std::uint32_t detId, std::uint8_t sampleIndex, float charge, float time) {
    entries_.push_back({detId, sampleIndex, charge, time});
  }
  // Restores the id and sample order (called as the product enters the event).
  void post_insert() { std::sort(entries_.begin(), entries_.end()); }

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
  std::vector<Entry>::const_iterator end() const { return entries_.end(); }
  const Entry& operator[](std::size_t i) const { return entries_[i]; }

private:
  std::vector<Entry> entries_;
};

#endif
