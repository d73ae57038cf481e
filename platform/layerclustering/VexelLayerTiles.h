#ifndef PLATFORM_LAYERCLUSTERING_VEXELLAYERTILES_H
#define PLATFORM_LAYERCLUSTERING_VEXELLAYERTILES_H

// A square tile grid over one layer: hits are binned by (x, y) into tiles (counting sort, no
// allocation once the buffers have grown), and a box query visits the tiles it overlaps. Hits
// beyond the covered area fall into the edge tiles, so queries stay exact everywhere.

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

struct VexelTilesConstants {
  static constexpr float tileSize = 5.f;  // cm
  static constexpr float minX = -285.f, maxX = 285.f;
  static constexpr float minY = -285.f, maxY = 285.f;
};

struct ProwTilesConstants {
  static constexpr float tileSize = 2.f;  // cm
  static constexpr float minX = -120.f, maxX = 120.f;
  static constexpr float minY = -120.f, maxY = 120.f;
};

template <typename T>
class VexelLayerTilesT {
public:
  using Constants = T;
  static constexpr int nColumns = int((T::maxX - T::minX) / T::tileSize) + 1;
  static constexpr int nRows = int((T::maxY - T::minY) / T::tileSize) + 1;

  static int getXBin(float x) { return std::clamp(int((x - T::minX) / T::tileSize), 0, nColumns - 1); }
  static int getYBin(float y) { return std::clamp(int((y - T::minY) / T::tileSize), 0, nRows - 1); }
  static int getGlobalBinByBin(int xBin, int yBin) { return xBin + yBin * nColumns; }

  // Bins the points (x[i], y[i]); the hit numbers of a tile come out in increasing order.
  void fill(const std::vector<float>& x, const std::vector<float>& y) {
    start_.assign(std::size_t(nColumns) * nRows + 1, 0);
    bin_.resize(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
      bin_[i] = getGlobalBinByBin(getXBin(x[i]), getYBin(y[i]));
      ++start_[bin_[i] + 1];
    }
    std::partial_sum(start_.begin(), start_.end(), start_.begin());
    next_.assign(start_.begin(), start_.end() - 1);
    hits_.resize(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
      hits_[next_[bin_[i]]++] = int(i);
  }

  // Calls f(hit number) for every hit in the tiles overlapping [xmin, xmax] x [ymin, ymax].
  template <typename F>
  void forEachInBox(float xmin, float xmax, float ymin, float ymax, F&& f) const {
    const int x0 = getXBin(xmin), x1 = getXBin(xmax), y0 = getYBin(ymin), y1 = getYBin(ymax);
    for (int yb = y0; yb <= y1; ++yb)
      for (int xb = x0; xb <= x1; ++xb) {
        const int b = getGlobalBinByBin(xb, yb);
        for (int m = start_[b]; m < start_[b + 1]; ++m)
          f(hits_[m]);
      }
  }

private:
  std::vector<int> start_, bin_, next_, hits_;
};

#endif
