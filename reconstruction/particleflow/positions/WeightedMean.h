#ifndef RECONSTRUCTION_PARTICLEFLOW_POSITIONS_WEIGHTEDMEAN_H
#define RECONSTRUCTION_PARTICLEFLOW_POSITIONS_WEIGHTEDMEAN_H

// Mean of points each counted an integer number of times, Σ nᵢ pᵢ / Σ nᵢ: the mean of a sample
// holding every point nᵢ times, without the sample. Counts are 64-bit; the count of an energy is
// ⌊100 · e⌋ (one per 10 MeV), saturating far above any real energy (2⁶² counts).

#include <array>
#include <cmath>
#include <cstdint>

namespace pfclustering {

  class WeightedMean {
  public:
    static int64_t countsOf(double energy) {
      const double n = std::trunc(100. * energy);
      if (!(n > 0))
        return 0;
      constexpr double kMax = 4611686018427387904.;  // 2^62
      return n >= kMax ? int64_t(1) << 62 : int64_t(n);
    }

    void add(int64_t n, double x, double y, double z) {
      if (n <= 0)
        return;
      const double w = double(n);
      sum_[0] += w * x;
      sum_[1] += w * y;
      sum_[2] += w * z;
      count_ += w;
    }

    double count() const { return count_; }
    // The origin when nothing was counted.
    std::array<double, 3> mean() const {
      if (count_ == 0)
        return {0., 0., 0.};
      return {sum_[0] / count_, sum_[1] / count_, sum_[2] / count_};
    }

  private:
    std::array<double, 3> sum_{};
    double count_ = 0;  // exact up to 2^53 counts
  };

}  // namespace pfclustering

#endif
