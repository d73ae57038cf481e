#ifndef RECONSTRUCTION_PARTICLEFLOW_BASE_HITTIMERESOLUTIONMODEL_H
#define RECONSTRUCTION_PARTICLEFLOW_BASE_HITTIMERESOLUTIONMODEL_H

// Squared time resolution (ns²) of a hit as a function of its energy: a low-energy band, a
// middle band of noise and constant terms, constant above the high threshold; at most 10000
// (100 ns), and 10000 for energies of 0 or less.

#include "platform/framework/ParameterSet.h"

class HitTimeResolutionModel {
public:
  explicit HitTimeResolutionModel(const edm::ParameterSet& conf);
  double squaredResolution(double energy) const;

private:
  double noiseTerm_, constantTerm2_, noiseTermLowE_, constantTermLowE2_, corrTermLowE_, threshLowE_, threshHighE_;
  double resHighE2_;
};

#endif
