/*
 * Takes four lengths from a parameter set or straight from the caller. Both constructors end in
 * the same check, so an object with an unusable size never gets out.
 */
#include "platform/simulation/AHCalParameters.h"

#include <cmath>

#include "platform/framework/Exception.h"

AHCalParameters::AHCalParameters(const edm::ParameterSet& p)
    : deltaX_(p.getParameter<double>("TileSizeX")),
      deltaY_(p.getParameter<double>("TileSizeY")),
      deltaZ_(p.getParameter<double>("LayerSpacing")),
      zFirst_(p.getParameter<double>("FirstLayerZ")) {
  check();
}

AHCalParameters::AHCalParameters(double dx, double dy, double dz, double z0)
    : deltaX_(dx), deltaY_(dy), deltaZ_(dz), zFirst_(z0) {
  check();
}

void AHCalParameters::check() const {
  // Written as !(x > 0) so that NaN is refused too. The sum is finite only if its four terms are,
  // which covers zFirst_, whose sign is free.
  if (!(deltaX_ > 0) || !(deltaY_ > 0) || !(deltaZ_ > 0) || !std::isfinite(deltaX_ + deltaY_ + deltaZ_ + zFirst_))
    throw vyr::Exception("BadConfiguration")
        << "AHCalParameters: TileSizeX (" << deltaX_ << "), TileSizeY (" << deltaY_ << ") and LayerSpacing (" << deltaZ_
        << ") must be positive and FirstLayerZ (" << zFirst_ << ") finite";
}
