/*
 * Turns a hit's energy into a squared time resolution. The constructor reads the parameters once,
 * squares the constant terms and precomputes the high-energy value, so a later query only picks an
 * energy band and evaluates it without changing the object.
 */
#include "reconstruction/particleflow/base/HitTimeResolutionModel.h"

#include <algorithm>

HitTimeResolutionModel::HitTimeResolutionModel(const edm::ParameterSet& conf)
    : noiseTerm_(conf.getParameter<double>("noiseTerm")),
      constantTerm2_(conf.getParameter<double>("constantTerm")),
      noiseTermLowE_(conf.getParameter<double>("noiseTermLowE")),
      constantTermLowE2_(0),
      corrTermLowE_(conf.getParameter<double>("corrTermLowE")),
      threshLowE_(0),
      threshHighE_(0),
      resHighE2_(0) {
  // Read in the configured order; the constant terms are kept squared.
  constantTermLowE2_ = conf.getParameter<double>("constantTermLowE");
  threshLowE_ = conf.getParameter<double>("threshLowE");
  threshHighE_ = conf.getParameter<double>("threshHighE");
  constantTerm2_ *= constantTerm2_;
  constantTermLowE2_ *= constantTermLowE2_;
  // Needs constantTerm2_ already squared. This is the middle band's formula taken at threshHighE_,
  // so the curve has no jump there: noise 2, constant 0.5 and threshold 10 give 0.04 + 0.25 =
  // 0.29.
  resHighE2_ = (noiseTerm_ / threshHighE_) * (noiseTerm_ / threshHighE_) + constantTerm2_;
}

double HitTimeResolutionModel::squaredResolution(double energy) const {
  // Leaves before the divisions by energy below.
  if (energy <= 0.)
    return 10000.;
  double r;
  if (energy < threshLowE_) {
    // A positive correlation term takes the place of the constant term, so constantTermLowE2_ then
    // has no effect.
    if (corrTermLowE_ > 0.) {
      const double t = noiseTermLowE_ / energy + corrTermLowE_ / (energy * energy);
      r = t * t;
    } else {
      const double t = noiseTermLowE_ / energy;
      r = t * t + constantTermLowE2_;
    }
  } else if (energy < threshHighE_) {
    const double t = noiseTerm_ / energy;
    r = t * t + constantTerm2_;
  } else {
    r = resHighE2_;
  }
  return std::min(r, 10000.);
}
