/*
 * Turns one uncalibrated hit into a hit with raw energy by finding its layer, choosing the weight
 * list and scaling the amplitude, once the setters have supplied geometry, weights and constant.
 */
#include "reconstruction/local/rechit/VexelRecHitSimpleAlgo.h"

#include "platform/framework/Exception.h"

VexRecHit VexelRecHitSimpleAlgo::makeRecHit(const VexUncalibratedRecHit& uncalibRH, const uint32_t&) const {
  if (!adcToGeVConstantIsSet_)
    throw vyr::Exception("VexelRecHitSimpleAlgoBadConfig")
        << "makeRecHit: adcToGeVConstant_ not set before calling this method!";
  const DetId id = uncalibRH.id();
  const unsigned int layer = rhtools_.getLayerWithOffset(id);
  const bool prow = id.det() == DetId::Forward && id.subdetId() == Prow;
  const std::vector<float>& weights = prow ? weightsProw_ : weights_;
  // The layer indexes the list directly, so n entries serve layers 0 to n - 1.
  if (layer >= weights.size())
    throw vyr::Exception("OutOfBound") << "Rechit with detid = " << id.rawId() << " is on layer " << layer << " but "
                                       << (prow ? "layerProwWeights" : "layerWeights") << " has " << weights.size()
                                       << " entries";
  // Amplitude 10 with weight 9 gives 90 MeV, stored as 0.09 GeV.
  const float energy = (uncalibRH.amplitude() * weights[layer]) * 0.001f;
  VexRecHit hit(id, energy, uncalibRH.jitter(), 0u, 0u, 0.f, 0.f);
  hit.setFlag(0);
  return hit;
}
