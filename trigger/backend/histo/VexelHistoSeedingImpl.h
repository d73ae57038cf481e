#ifndef TRIGGER_BACKEND_HISTO_VEXELHISTOSEEDINGIMPL_H
#define TRIGGER_BACKEND_HISTO_VEXELHISTOSEEDINGIMPL_H

// Seeds of the histogram 3D clustering. The 2D clusters of an event are projected onto one
// two-dimensional histogram per endcap, in "RPhi" (r/z, phi) or "XY" (x/|z|, y/|z|), the
// histogram is smoothed, and seeds are picked from it by one of four algorithms:
//   "HistoMaxC3d"             local maxima above the threshold
//   "HistoSecondaryMaxC3d"    local maxima, then maxima once their neighbourhoods are vetoed
//   "HistoThresholdC3d"       every bin above the threshold
//   "HistoInterpolatedMaxC3d" bins above the weighted sum of their neighbours plus the threshold
// A seed is (x/|z|, y/|z|, side) with the smoothed bin content as its weight; the seed order
// (side -1 first, then X1, then X2 ascending) is the order of the 3D clusters made from them.
//
//   VexelHistoSeedingImpl seeding(conf.getParameter<edm::ParameterSet>("histoMax_C3d_seeding_parameters"));
//   seeding.eventSetup(es);                      // every event
//   seeding.findHistoSeeds(clusters2D, seeds);
//
// Bad configuration is refused at construction; a 2D cluster outside the histogram range ends
// the event with an "OutOfBound" error.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/dataformats/GlobalPoint.h"
#include "platform/dataformats/Ptr.h"
#include "platform/framework/EventSetup.h"
#include "platform/framework/ParameterSet.h"
#include "trigger/dataformats/VexelCluster.h"
#include "trigger/frontend/tools/VexelTriggerTools.h"

class VexelHistoSeedingImpl {
public:
  using Seed = std::pair<GlobalPoint, double>;

  struct Bin {
    enum Content { Sum = 0, Ecal = 1, Hcal = 2 };
    float values[3] = {0.f, 0.f, 0.f};
    float weighted_x = 0.f;
    float weighted_y = 0.f;
    float& operator[](Content c) { return values[c]; }
    float operator[](Content c) const { return values[c]; }
  };

  template <typename T>
  class HistogramT {
  public:
    HistogramT(unsigned bins1, unsigned bins2)
        : bins1_(bins1), bins2_(bins2), binsPerSide_(bins1 * bins2), bins_(2 * binsPerSide_) {}
    // Side > 0 selects the positive half, anything else the negative one.
    unsigned index(int zside, unsigned x1, unsigned x2) const;
    T& at(int zside, unsigned x1, unsigned x2) { return bins_[index(zside, x1, x2)]; }
    const T& at(int zside, unsigned x1, unsigned x2) const { return bins_[index(zside, x1, x2)]; }
    unsigned nBins1() const { return bins1_; }
    unsigned nBins2() const { return bins2_; }
    std::vector<T>& bins() { return bins_; }
    const std::vector<T>& bins() const { return bins_; }

  private:
    unsigned bins1_;
    unsigned bins2_;
    unsigned binsPerSide_;
    std::vector<T> bins_;
  };
  using Histogram = HistogramT<Bin>;
  using FlagHistogram = HistogramT<unsigned char>;

  // Walks the neighbours of a home bin: a bounded axis has no bin beyond its ends (-1), a
  // periodic one wraps.
  class Navigator {
  public:
    enum AxisType { Bounded = 0, Periodic = 1 };
    Navigator() = default;
    Navigator(int bins1, AxisType type1, int bins2, AxisType type2);
    void setHome(int x1, int x2);
    std::pair<int, int> offset(int shift1, int shift2) const;
    std::pair<int, int> home() const { return {home_[0], home_[1]}; }

  private:
    int offsetAxis(int axis, int shift) const;
    int types_[2] = {Bounded, Bounded};
    int sizes_[2] = {0, 0};
    int home_[2] = {0, 0};
  };

  explicit VexelHistoSeedingImpl(const edm::ParameterSet& conf);

  void eventSetup(const edm::EventSetup& es) { triggerTools_.eventSetup(es); }
  // For tests and users that hold the trigger geometry already.
  VexelTriggerTools& triggerTools() { return triggerTools_; }

  // Replaces the content of `seeds` by the seeds of this event.
  void findHistoSeeds(const std::vector<edm::Ptr<l1t::VexelCluster>>& clustersPtrs, std::vector<Seed>& seeds);

  Histogram fillHistoClusters(const std::vector<edm::Ptr<l1t::VexelCluster>>& clustersPtrs);
  Histogram fillSmoothPhiHistoClusters(const Histogram& histoClusters, const std::vector<unsigned>& binSums) const;
  Histogram fillSmoothRPhiHistoClusters(const Histogram& histoClusters) const;
  Histogram fillSmoothHistoClusters(const Histogram& histoClusters, const std::vector<double>& kernel,
                                    Bin::Content binContent);
  // The smoothed histogram of the configured seeding space, from a filled one.
  Histogram smoothed(const Histogram& filled);

  std::vector<Seed> computeMaxSeeds(const Histogram& histoClusters);
  std::vector<Seed> computeSecondaryMaxSeeds(const Histogram& histoClusters);
  std::vector<Seed> computeThresholdSeeds(const Histogram& histoClusters);
  std::vector<Seed> computeInterpolatedMaxSeeds(const Histogram& histoClusters);
  void setSeedEnergyAndPosition(std::vector<Seed>& seeds, int zside, unsigned bin1, unsigned bin2,
                                const Bin& histBin) const;

  // (X1 minimum, X1 maximum, X2 minimum, X2 maximum).
  struct Boundaries {
    double x1Min, x1Max, x2Min, x2Max;
  };
  Boundaries boundaries() const;

  Navigator& navigator() { return navigator_; }

private:
  enum SeedingType { HistoMaxC3d = 0, HistoSecondaryMaxC3d = 1, HistoThresholdC3d = 2, HistoInterpolatedMaxC3d = 3 };
  enum SeedingSpace { RPhi = 0, XY = 1 };
  enum SeedingPosition { BinCentre = 0, TCWeighted = 1 };

  static void checkKernel(const std::vector<double>& kernel);

  std::string seedingAlgoType_;
  SeedingType seedingType_;
  SeedingSpace seedingSpace_;
  SeedingPosition positionType_;
  unsigned nBins1_;
  unsigned nBins2_;
  std::vector<unsigned> binsSumsHisto_;
  double histoThreshold_;
  std::vector<double> neighbour_weights_;
  std::vector<double> smoothing_ecal_;
  std::vector<double> smoothing_hcal_;
  VexelTriggerTools triggerTools_;
  Navigator navigator_;
  double kROverZMin_;
  double kROverZMax_;
};

#endif
