/*
 * Computes a tile's signal, noise, gain range and threshold from its radius, its id and the loaded
 * maps. scaleByDose combines four independent factors: light yield, dark-current noise, tile size
 * and SiPM size. Flags decoded from the algorithm bits in setDoseMap can switch each of them to a
 * fixed value, so that call has to come before the queries. Without a dose map, light yield and
 * noise fall back to values that do not depend on the radius.
 */
#include "digitization/noisemaps/VexelSciNoiseMap.h"

#include <cmath>
#include <fstream>

#include "platform/framework/Exception.h"
#include "platform/framework/FileInPath.h"

namespace {
  constexpr double kAngle1deg = 0.017453292519943295;   // phi width of a tile of type 0
  constexpr double kAngle125deg = 0.02181661564992912;  // of the other types
  constexpr int kScintillator = 10;

  // The larger SiPM collects twice the light and takes the higher range when the choice is automatic.
  std::pair<VexelSciNoiseMap::GainRange_t, double> sipmChoice(bool larger, VexelSciNoiseMap::GainRange_t g) {
    // An explicit range is passed through unchanged; the SiPM size still sets the factor.
    if (larger)
      return {g == VexelSciNoiseMap::gainAuto ? VexelSciNoiseMap::gain1 : g, 2.};
    return {g == VexelSciNoiseMap::gainAuto ? VexelSciNoiseMap::gain0 : g, 1.};
  }
}  // namespace

// The LSB and full-scale pairs are indexed by gain range, the second entry twice the first, and
// each full scale is 1024 LSBs (1024 * 2.677 = 2741.248).
VexelSciNoiseMap::VexelSciNoiseMap()
    : nPEperMIP_{40.155, 28.675},
      lsbPerGain_{2.677, 5.354},
      fscADCPerGain_{2741.248, 5482.496},
      refEdge_(3.0),
      refDarkCurrent_(0.5),
      refXtalk_(0.),
      sipmPixels_(8888.f) {}

// Hides the base method, which is not virtual, so the call must be made on this type for the flags
// to follow algo. For example, algo 5 sets flags 0 and 2.
void VexelSciNoiseMap::setDoseMap(const std::string& fullpath, const unsigned int algo) {
  for (int n = 0; n <= kIgnoreTileType; ++n)
    flags_[n] = (algo >> n) & 1;
  VexelRadiationMap::setDoseMap(fullpath, algo);
}

VexelSciNoiseMap::SipmMap VexelSciNoiseMap::readSipmPars(const std::string& fullpath) const {
  SipmMap result;
  if (fullpath.empty())
    return result;
  std::ifstream infile = openMapFile(edm::FileInPath(fullpath).fullPath(), fullpath);
  std::string line;
  for (int lineNumber = 1; std::getline(infile, line); ++lineNumber) {
    int layer;
    // A line with a layer but no radius keeps 0, which puts no tile of that layer inside the
    // larger-SiPM region.
    double radius = 0.;
    if (readRecord(line, 1, &layer, 1, &radius, fullpath, lineNumber))
      result[layer] = float(radius);
  }
  return result;
}

double VexelSciNoiseMap::scaleByTileArea(const VexScintillatorDetId& cellId, double radius) const {
  if (flags_[kIgnoreTileArea])
    return 1.;
  const double edge = cellId.type() != 0 ? kAngle125deg : kAngle1deg;
  // The factor follows the edge length, not its square. At radius 200 with the wider angle the
  // edge is 4.36, giving 3 / 4.36 = 0.69.
  return refEdge_ / (radius * edge);
}

std::pair<VexelSciNoiseMap::GainRange_t, double> VexelSciNoiseMap::scaleBySipmArea(const VexScintillatorDetId& cellId,
                                                                                   double radius,
                                                                                   GainRange_t gainPreChoice) const {
  // Tested first, so it wins when the override flag is set as well.
  if (flags_[kIgnoreSipmArea])
    return sipmChoice(false, gainPreChoice);
  if (!flags_[kOverrideSipmArea])
    return sipmChoice(cellId.sipm() == 0, gainPreChoice);
  const auto it = sipmMap_.find(cellId.layer());
  // A layer absent from the SiPM map gets the smaller SiPM, and so does a tile exactly at the
  // listed radius.
  return sipmChoice(it != sipmMap_.end() && radius < it->second, gainPreChoice);
}

double VexelSciNoiseMap::lightYieldFactor(int layer, double radius, bool hasDoseMap) const {
  if (flags_[kIgnoreDoseScale] || !hasDoseMap)
    return 1.;
  const double dose = getDoseValue(kScintillator, layer, radius, false);
  // A layer without a record has dose 0 and keeps the full yield, exp(0) = 1. A dose of 1000 gives
  // about exp(-0.447) = 0.64.
  return std::exp(-std::pow(dose, 0.65) * 0.00501002004008016);
}

double VexelSciNoiseMap::noiseBase(int layer, double radius, bool hasDoseMap) const {
  if (flags_[kIgnoreNoise])
    return 0.;
  const bool fixed = flags_[kIgnoreFluenceScale] || !hasDoseMap;
  const double fluence = fixed ? 0. : getFluenceValue(kScintillator, layer, radius, false);
  // A negative reference current selects a different formula, in which the current's size plays no
  // part.
  if (refDarkCurrent_ < 0)
    return fixed ? 2.18 : 2.18 * std::sqrt(fluence * 1e-13);
  // With the default 0.5 this is about 13.3, hence a noise of 3.16 * 3.64 = 11.5. Scaling leaves
  // that unchanged at a fluence of 2e13 and doubles it at 8e13.
  double x = refDarkCurrent_ * 1e-12 / 3.7651150899e-14;
  if (!fixed)
    x *= fluence / 2e13;
  return 3.16 * std::sqrt(x);
}

VexelSciNoiseMap::SciCellOpCharacteristics VexelSciNoiseMap::scaleByDose(const VexScintillatorDetId& cellId,
                                                                         double radius, int /*aimMIPtoADC*/,
                                                                         GainRange_t gainPreChoice) const {
  // The range later indexes two-entry arrays. Automatic is allowed here because scaleBySipmArea
  // turns it into 0 or 1 first.
  if (gainPreChoice < gain0 || gainPreChoice > gainAuto)
    throw vyr::Exception("OutOfBound") << "VexelSciNoiseMap: gain range " << int(gainPreChoice)
                                       << " is not 0, 1 or automatic (2)";
  const int layer = cellId.layer();
  const bool hasDoseMap = !doseMap_.empty();
  const double lightYield = lightYieldFactor(layer, radius, hasDoseMap);
  const double noise = noiseBase(layer, radius, hasDoseMap);
  const double tileArea = scaleByTileArea(cellId, radius);
  const auto [gain, sipmArea] = scaleBySipmArea(cellId, radius, gainPreChoice);

  SciCellOpCharacteristics op;
  const double scaleFactor = (tileArea * sipmArea) * lightYield;
  op.scaleFactor = float(scaleFactor);
  // Noise grows with the square root of the SiPM area while the signal grows linearly, so the
  // larger SiPM has twice the signal but 1.41 times the noise.
  op.noise = float(std::sqrt(sipmArea) * noise);
  const double npe = (!flags_[kIgnoreTileType] && cellId.type() == 2) ? nPEperMIP_[1] : nPEperMIP_[0];
  const double signal = npe * scaleFactor;
  op.signal = float(signal);
  op.gain = uint16_t(gain);
  // With all factors 1 and 40.155 photo-electrons, half is 20.08, or 7.5 LSB, cut to 7. The larger
  // SiPM in automatic gain doubles both signal and LSB, so the threshold remains 7.
  op.thresholdADC = uint16_t(std::floor(0.5 * signal / lsbPerGain_[gain]));
  // With the default pixel count the larger SiPM gives 17776, which fits in 16 bits.
  op.totalPixels = uint16_t(sipmPixels_ * sipmArea);
  op.crossTalk = float(refXtalk_);
  return op;
}
