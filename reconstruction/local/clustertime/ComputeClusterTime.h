#ifndef RECONSTRUCTION_LOCAL_CLUSTERTIME_COMPUTECLUSTERTIME_H
#define RECONSTRUCTION_LOCAL_CLUSTERTIME_COMPUTECLUSTERTIME_H

// Time of silicon hits and of groups of hits.
//
// The resolution model gives the expected time error of one silicon hit from its signal over
// noise x: sqrt((noiseSiPar / x)^2 + constSiPar^2), evaluated at minValSiPar below that value and
// replaced by constSiPar alone above maxValSiPar. The highest-density estimator looks, among the
// times of a group of hits taken in increasing order, for the window of the given width that
// holds the most hits, widens it by a fraction of its span, and returns the weighted mean time of
// the hits inside with the error 1 / sqrt(sum of weights); (-99, -1) when no time can be given.
// Times in ns; signal over noise and weights are pure numbers.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace vexelsimclustertime {

  class ComputeClusterTime {
  public:
    ComputeClusterTime();
    // A minimum that is not greater than 0 is stored as 0.1.
    ComputeClusterTime(float minValSiPar, float maxValSiPar, float constSiPar, float noiseSiPar);

    void setParameters(float minValSiPar, float maxValSiPar, float constSiPar, float noiseSiPar);

    // Time resolution at signal over noise x, ns.
    float timeResolution(float x) const;
    // Time error of a hit of the given type ("recHit" is the only type with one) at signal over
    // noise x; -1 when no error applies.
    float getTimeError(std::string type, float x) const;

    // (time, error) of the densest group of times; (-99, -1) when none can be estimated. The
    // times are only read; an empty weight list weighs every time 1, otherwise weight i belongs
    // to time i.
    std::pair<float, float> fixSizeHighestDensity(std::vector<float>& time, std::vector<float> weight,
                                                  unsigned int minNhits, float deltaT, float timeWidthBy) const;

  private:
    float minValSiPar;
    float maxValSiPar;
    float constSiPar;
    float noiseSiPar;
  };

}  // namespace vexelsimclustertime

// Positions 0..n-1 of the values, ordered by increasing value (smallest first).
std::vector<std::size_t> decrease_sorted_indices(const std::vector<float>& v);

#endif
