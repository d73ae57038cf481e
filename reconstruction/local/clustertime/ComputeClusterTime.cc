/*
 * Models the time error of a single hit and estimates a common time for a group of hits. The
 * estimator sorts copies of the times together with their weights, slides a window over them to
 * find the most populated stretch, widens that stretch and averages what lies inside. The
 * estimator uses none of the stored model parameters, and the two parts meet only in the value -1
 * for "no error".
 */
#include "reconstruction/local/clustertime/ComputeClusterTime.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {
  constexpr float kNoTime = -99.f;
  constexpr float kNoError = -1.f;
  // The comparison is also false for NaN, so that becomes 0.1 as well.
  float checkedMinimum(float minValSiPar) { return minValSiPar > 0.f ? minValSiPar : 0.1f; }
}  // namespace

std::vector<std::size_t> decrease_sorted_indices(const std::vector<float>& v) {
  std::vector<std::size_t> idx(v.size());
  std::iota(idx.begin(), idx.end(), std::size_t(0));
  // Equal values may come out in any order. NaN must not occur in the input, as it breaks the
  // ordering std::sort relies on.
  std::sort(idx.begin(), idx.end(), [&v](std::size_t a, std::size_t b) { return v[a] < v[b]; });
  return idx;
}

namespace vexelsimclustertime {

  // With both the constant and the noise term 0, the "recHit" error is 0 until other parameters
  // are set.
  ComputeClusterTime::ComputeClusterTime() : minValSiPar(1.f), maxValSiPar(5.f), constSiPar(0.f), noiseSiPar(0.f) {}

  ComputeClusterTime::ComputeClusterTime(float minVal, float maxVal, float constTerm, float noiseTerm)
      : minValSiPar(checkedMinimum(minVal)), maxValSiPar(maxVal), constSiPar(constTerm), noiseSiPar(noiseTerm) {}

  void ComputeClusterTime::setParameters(float minVal, float maxVal, float constTerm, float noiseTerm) {
    minValSiPar = checkedMinimum(minVal);
    maxValSiPar = maxVal;
    constSiPar = constTerm;
    noiseSiPar = noiseTerm;
  }

  // A finite result needs a non-zero x; getTimeError ensures that by raising x to the positive
  // minimum.
  float ComputeClusterTime::timeResolution(float x) const {
    const float q = noiseSiPar / x;
    const double s = double(q) * double(q) + double(constSiPar) * double(constSiPar);
    return std::sqrt(float(s));
  }

  float ComputeClusterTime::getTimeError(std::string type, float x) const {
    if (type != "recHit")
      return kNoError;
    if (x < minValSiPar)
      return timeResolution(minValSiPar);
    // The model still holds at the maximum itself, so the result can jump there: with noise 0.5,
    // constant 0.02 and maximum 5 it drops from about 0.102 to 0.02.
    if (x > maxValSiPar)
      return constSiPar;
    return timeResolution(x);
  }

  std::pair<float, float> ComputeClusterTime::fixSizeHighestDensity(std::vector<float>& time, std::vector<float> weight,
                                                                    unsigned int minNhits, float deltaT,
                                                                    float timeWidthBy) const {
    const std::size_t n = time.size();
    // The empty test is separate because minNhits may be 0. The minimum applies to the whole
    // group, not to the hits in the window.
    if (n == 0 || n < minNhits)
      return {kNoTime, kNoError};
    // The weights are a copy of the caller's, so they can be filled in here. A non-empty list
    // needs at least n entries.
    if (weight.empty())
      weight.assign(n, 1.f);

    // Times (and their weights) in increasing order.
    const std::vector<std::size_t> order = decrease_sorted_indices(time);
    std::vector<float> t(n), w(n);
    for (std::size_t k = 0; k < n; ++k) {
      t[k] = time[order[k]];
      w[k] = weight[order[k]];
    }

    // Densest window. t[k] - t[i] grows with k, so the hits within the threshold of start i form
    // one run from i on, found by binary search; of equal counts the earliest start stays.
    float tolerance = 0.05f;
    std::size_t bestCount = 0, start = 0, end = 0;
    float span = 0.f;
    for (std::size_t i = 0; i < n; ++i) {
      const float threshold = deltaT + tolerance;
      const float ti = t[i];
      const auto past = std::partition_point(t.begin() + i, t.end(),
                                             [ti, threshold](float tk) { return tk - ti <= threshold; });
      const std::size_t count = std::size_t(past - (t.begin() + i));
      if (count > bestCount) {
        bestCount = count;
        end = i + count - 1;
        span = t[end] - ti;
        start = i;
        // The extra width can only shrink, and does so when a new best window has a span close to
        // deltaT: a span of 0.2 with deltaT 0.21 leaves 0.01 for later starts.
        tolerance = std::min(tolerance, std::abs(deltaT - span));
      }
    }

    // Widen the window by the margin on both sides; both edges are exclusive.
    const float margin = span * timeWidthBy;
    std::size_t first = 0;
    // With a margin of 0 or less not even t[start] lies above the edge, so first passes start and
    // no time is given. This covers single hits and groups of equal times.
    while (first <= start && !(t[first] > t[start] - margin))
      ++first;
    if (first > start)
      return {kNoTime, kNoError};
    float sumW = 0.f, sumWT = 0.f;
    // The upper edge can take in hits past end. For times 0, 0.1 and 0.15 and a factor of 0.5 the
    // margin is 0.075, so hits below 0.225 count.
    for (std::size_t k = first; k < n && t[k] < t[end] + margin; ++k) {
      sumW += w[k];
      sumWT += w[k] * t[k];
    }
    // Weights may cancel, and the mean would then divide by 0.
    if (sumW == 0.f)
      return {kNoTime, kNoError};
    return {sumWT / sumW, float(1. / std::sqrt(double(sumW)))};
  }

}  // namespace vexelsimclustertime
