/*
 * Computes the operating point of a silicon cell from its id, with an optional per-cell cache in
 * front of the computation. An id is decoded into a CellKey, its thickness type picks the cell
 * constants, its radius gives the fluence, and from there follow leakage current, CCE, MIP charge,
 * gain range, threshold and noise. The two id types share this path and differ only in the decode
 * and isOwnId specializations. With caching on, setGeometry evaluates the cells at once, so the
 * dose map, leakage and CCE parameters must be set before it.
 */
#include "digitization/noisemaps/VexelSiNoiseMap.h"

#include <boost/math/special_functions/erf.hpp>
#include <cmath>
#include <cstdlib>

#include "platform/dataformats/ProwDetId.h"
#include "platform/dataformats/VexSiliconDetId.h"
#include "platform/framework/Exception.h"
#include "platform/geometry/VexelBlueprintConstants.h"
#include "platform/geometry/VexelGeometry.h"
#include "platform/geometry/VexelTopology.h"

namespace {
  // Out-of-domain arguments give NaN (and poles infinity) instead of an exception: a CCE curve that
  // cannot be evaluated is reported as a CCE of 0.
  using QuietPolicy =
      boost::math::policies::policy<boost::math::policies::domain_error<boost::math::policies::ignore_error>,
                                    boost::math::policies::overflow_error<boost::math::policies::ignore_error>,
                                    boost::math::policies::evaluation_error<boost::math::policies::ignore_error>>;
  // Converts electrons to fC: the 8040 electrons of a 120 um cell become about 1.288 fC.
  constexpr double kElectronCharge_fC = 1.60217646e-4;
}  // namespace

template <typename T>
VexelSiNoiseMap<T>::VexelSiNoiseMap()
    : encCommonNoiseSubScale_(1.0),
      qe2fc_(kElectronCharge_fC),
      unitToMicro_(1.e6),
      unitToMicroLog_(13.815510557964274),
      defaultGain_(rangeAuto),
      defaultAimMIPtoADC_(10),
      ignoreFluence_(false),
      ignoreCCE_(false),
      ignoreNoise_(false),
      activateCachedOp_(false),
      singlePulse_(false) {
  // MIP-equivalent charge, capacitance (pF) and volume (cm^3) of a cell of 120, 200 and 300 um.
  mipEqfC_ = {8040 * qe2fc_, 14000 * qe2fc_, 21900 * qe2fc_};
  cellCapacitance_ = {50, 65, 45};
  cellVolume_ = {0.00672, 0.0252, 0.0378};
  // Gain ranges of 80, 160 and 320 fC over 10 bits, with their series-noise coefficients (a, b, c)
  // of a + b C + c C^2 electrons and their pulse shapes.
  chargeAtFullScaleADCPerGain_ = {80, 160, 320};
  // The steps are 0.078125, 0.15625 and 0.3125 fC per ADC count, indexed by GainRange_t like the
  // other per-gain tables.
  lsbPerGain_ = {80. / 1024., 160. / 1024., 320. / 1024.};
  encsParam_ = {{{636., 15.6, 0.0328}, {1045., 8.74, 0.0685}, {1915., 2.79, 0.0878}}};
  adcPulses_ = {{{0.f, 0.f, 1.f, 0.07066381f, 0.f, 0.f},
                 {0.f, 0.f, 1.f, 0.18063754f, 0.f, 0.f},
                 {0.f, 0.f, 1.f, 0.106561914f, 0.f, 0.f}}};
  defaultADCPulse_ = adcPulses_[range160fC];
}

template <typename T>
void VexelSiNoiseMap<T>::setDoseMap(const std::string& fullpath, const unsigned int& algo) {
  // Each flag is one bit of algo, so a call replaces all five. For example 18 (binary 10010) sets
  // ignoreCCE_ and activateCachedOp_ and clears the others.
  ignoreFluence_ = (algo >> kIgnoreFluence) & 1;
  ignoreCCE_ = (algo >> kIgnoreCCE) & 1;
  ignoreNoise_ = (algo >> kIgnoreNoise) & 1;
  singlePulse_ = (algo >> kSinglePulse) & 1;
  activateCachedOp_ = (algo >> kCachedOp) & 1;
  VexelRadiationMap::setDoseMap(fullpath, algo);
}

template <typename T>
void VexelSiNoiseMap<T>::setCceParam(const std::vector<double>& parsFine, const std::vector<double>& parsThin,
                                     const std::vector<double>& parsThick) {
  // All three sets are checked before the first is stored, so a refused call leaves cceParam_ as
  // it was. The push order below matters: the thickness type 0, 1 or 2 is the index.
  for (const auto* pars : {&parsFine, &parsThin, &parsThick})
    if (pars->size() != 3)
      throw vyr::Exception("BadConfiguration")
          << "VexelSiNoiseMap: a CCE parameter set needs 3 values, got " << pars->size();
  cceParam_.push_back(parsFine);
  cceParam_.push_back(parsThin);
  cceParam_.push_back(parsThick);
}

template <typename T>
void VexelSiNoiseMap<T>::setGeometry(const CaloSubdetectorGeometry* geom, GainRange_t gain, int aimMIPtoADC) {
  VexelRadiationMap::setGeometry(geom);
  defaultGain_ = gain;
  defaultAimMIPtoADC_ = aimMIPtoADC;
  // cacheFilled_ lets the fill run once, so a later geometry leaves the existing entries in place.
  if (activateCachedOp_ && !cacheFilled_ && geom_ != nullptr)
    fillCache();
}

namespace {
  constexpr int kWaferPositions = VexelBlueprintConstants::kWaferSlots * VexelBlueprintConstants::kWaferSlots;
  constexpr int kLayerSlots = VexelBlueprintConstants::kMaxLayer + 1;
}  // namespace

// Numbers a wafer in waferStart_ by side, then layer index, then wafer position, or gives -1 when
// the key lies outside the table. It reads cacheConstants_, which must be set: fillCache assigns
// it first and cachedOp tests it for null.
template <typename T>
long VexelSiNoiseMap<T>::waferSlot(const CellKey& key) const {
  const int li = cacheConstants_->layerIndex(key.layer);
  if (li < 0 || std::abs(key.waferU) > VexelBlueprintConstants::kMaxWafer ||
      std::abs(key.waferV) > VexelBlueprintConstants::kMaxWafer)
    return -1;
  const int position = VexelBlueprintConstants::olderWaferNumber(key.waferU, key.waferV);
  return (long(key.side > 0 ? 1 : 0) * kLayerSlots + li) * kWaferPositions + position;
}

// Adds the row-by-row offset of (cellU, cellV) to the start of the wafer. With cellsPerSide 8 a
// wafer has 16 x 16 = 256 slots, and cell (3, 5) sits at offset 3 * 16 + 5 = 53. The upper bounds
// keep a cell from running into the slots of the next wafer.
template <typename T>
long VexelSiNoiseMap<T>::cacheSlot(const CellKey& key) const {
  const long w = waferSlot(key);
  if (w < 0 || waferStart_[w] < 0 || key.cellU >= 2 * key.cellsPerSide || key.cellV >= 2 * key.cellsPerSide)
    return -1;
  return waferStart_[w] + key.cellU * 2 * key.cellsPerSide + key.cellV;
}

template <typename T>
void VexelSiNoiseMap<T>::fillCache() {
  cacheFilled_ = true;
  // Lookups number wafers with the constants used for the fill, even after setGeometry has been
  // given another geometry.
  cacheConstants_ = ddd_;
  waferStart_.assign(std::size_t(2) * kLayerSlots * kWaferPositions, -1);
  cache_.clear();
  cached_.clear();
  for (const DetId& id : geom_->getValidDetIds()) {
    if (!isOwnId(id))
      continue;  // a cell of another id type is never asked of this map
    const CellKey key = decode(T(id));
    const long w = waferSlot(key);
    if (w < 0)
      continue;
    // The first cell met of a wafer reserves the block for the whole wafer, so the ids may come in
    // any order. The start is an index, not a pointer, and so stays valid when cache_ grows.
    // cached_ grows in step and marks which slots hold a result.
    if (waferStart_[w] < 0) {
      waferStart_[w] = long(cache_.size());
      cache_.resize(cache_.size() + std::size_t(4 * key.cellsPerSide * key.cellsPerSide));
      cached_.resize(cache_.size(), 0);
    }
    const long slot = cacheSlot(key);
    if (slot < 0)
      continue;
    cache_[slot] = getSiCellOpCharacteristics(T(id), defaultGain_, defaultAimMIPtoADC_).core;
    // An id listed twice overwrites its entry but is counted once.
    if (!cached_[slot])
      ++cacheCount_;
    cached_[slot] = 1;
  }
}

template <typename T>
const typename VexelSiNoiseMap<T>::SiCellOpCharacteristicsCore* VexelSiNoiseMap<T>::cachedOp(const T& did) const {
  // The id type is tested before decoding, since the fields of a foreign id would be read with the
  // wrong meaning.
  if (cacheConstants_ == nullptr || !isOwnId(did))
    return nullptr;
  const long slot = cacheSlot(decode(did));
  // A wafer's square block can have slots that no valid cell filled; cached_ tells them from real
  // entries.
  if (slot < 0 || !cached_[slot])
    return nullptr;
  return &cache_[slot];
}

template <typename T>
typename VexelSiNoiseMap<T>::SiCellOpCharacteristicsCore VexelSiNoiseMap<T>::getSiCellOpCharacteristicsCore(
    const T& did, GainRange_t gain, int aimMIPtoADC) const {
  if (activateCachedOp_)
    if (const auto* op = cachedOp(did))
      return *op;
  return getSiCellOpCharacteristics(did, gain, aimMIPtoADC).core;
}

template <>
VexelSiNoiseMap<VexSiliconDetId>::CellKey VexelSiNoiseMap<VexSiliconDetId>::decode(const VexSiliconDetId& did) {
  // The values fill CellKey by position, so their order must follow its declaration.
  return {did.type(),  did.layer(), int(did.det()), did.waferU(), did.waferV(),
          did.cellU(), did.cellV(), did.zside(),    did.nCells()};
}

template <>
VexelSiNoiseMap<ProwDetId>::CellKey VexelSiNoiseMap<ProwDetId>::decode(const ProwDetId& did) {
  // The sub-detector code is fixed at 6, the code under which the dose map lists the Prow layers.
  return {did.type(), did.layer(), 6, did.waferU(), did.waferV(), did.cellU(), did.cellV(), did.zside(), did.nCells()};
}

template <>
bool VexelSiNoiseMap<VexSiliconDetId>::isOwnId(const DetId& id) {
  return id.det() == DetId::VexelEE || id.det() == DetId::VexelHSi;
}

template <>
bool VexelSiNoiseMap<ProwDetId>::isOwnId(const DetId& id) {
  return id.det() == DetId::Forward && id.subdetId() == 6;
}

// Distance of the cell from the beam axis, the radius at which the fluence is looked up. It is
// computed even when fluence is ignored, so every evaluation by id needs a geometry.
template <typename T>
double VexelSiNoiseMap<T>::cellRadius(const CellKey& key) const {
  if (ddd_ == nullptr)
    throw vyr::Exception("LogicError") << "VexelSiNoiseMap: a cell is to be located but no geometry was set";
  const auto xy = ddd_->locateCell(key.layer, key.waferU, key.waferV, key.cellU, key.cellV, true, true, false);
  const double x = xy.first, y = xy.second;
  return std::sqrt(x * x + y * y);
}

template <typename T>
typename VexelSiNoiseMap<T>::SiCellOpCharacteristics VexelSiNoiseMap<T>::getSiCellOpCharacteristics(
    const T& did, GainRange_t gain, int aimMIPtoADC) const {
  const CellKey key = decode(did);
  if (key.thicknessType < 0 || key.thicknessType > 2)
    throw vyr::Exception("OutOfBound") << "VexelSiNoiseMap: cell 0x" << std::hex << did.rawId() << std::dec
                                       << " has thickness type " << key.thicknessType << ", not 0, 1 or 2";
  const std::size_t type = std::size_t(key.thicknessType);
  double radius = cellRadius(key);
  // Local copies, because the general form takes its arguments by non-const reference. The
  // automatic gain choice is likewise written into this function's own copy of gain; the caller
  // reads it from core.gain.
  double cellCap = cellCapacitance_[type], cellVol = cellVolume_[type], mipEqfC = mipEqfC_[type];
  static const std::vector<double> kNone;
  // A missing set becomes an empty vector rather than an error here, because the general form
  // needs the parameters only when both fluence and CCE are in use.
  std::vector<double> cceParam = type < cceParam_.size() ? cceParam_[type] : kNone;
  int subdet = key.subdet, layer = key.layer;
  return getSiCellOpCharacteristics(cellCap, cellVol, mipEqfC, cceParam, subdet, layer, radius, gain, aimMIPtoADC);
}

template <typename T>
double VexelSiNoiseMap<T>::chargeCollectionEfficiency(double fluence, double lnFluence,
                                                      const std::vector<double>& cceParam) const {
  // 1 at zero fluence, y at p0 (error-function roll-off below), linear in ln(fluence) above p0.
  const double p0 = cceParam[0], p1 = cceParam[1], p2 = cceParam[2];
  if (fluence > p0)
    return lnFluence * p2 + p1;
  // z is chosen so that y * erfc(z) = 1, which makes the two pieces meet at p0 and the curve start
  // at 1. With y = 0.8, erfc(z) = 1.25 gives z = -0.225; at half of p0 the result is 0.8 *
  // erfc(-0.113), about 0.90. If y lies between 0 and 0.5, 1 / y exceeds 2, outside the range of
  // erfc, and the NaN ends as a CCE of 0 in the caller.
  const double y = std::log(p0) * p2 + p1;
  const double z = boost::math::erfc_inv(1. / y, QuietPolicy());
  return y * std::erfc((fluence - p0) / (-p0 / z));
}

template <typename T>
typename VexelSiNoiseMap<T>::SiCellOpCharacteristics VexelSiNoiseMap<T>::getSiCellOpCharacteristics(
    double& cellCap, double& cellVol, double& mipEqfC, std::vector<double>& cceParam, int& subdet, int& layer,
    double& radius, GainRange_t& gain, int& /*aimMIPtoADC*/) const {
  SiCellOpCharacteristics siop;
  // Checked before the branch because both ways of computing the leakage current read the second
  // parameter.
  if (ileakParam_.size() < 2)
    throw vyr::Exception("BadConfiguration")
        << "VexelSiNoiseMap: the leakage-current parameters need 2 values, got " << ileakParam_.size();
  if (ignoreFluence_) {
    siop.lnFluence = -1;
    siop.leakageCurrent = std::exp(ileakParam_[1]) * cellVol * unitToMicro_;
    siop.core.cce = 1.f;
  } else {
    if (doseMap_.empty())
      throw vyr::Exception("BadConfiguration")
          << " Fluence is required but no DoseMap has been passed to VexelSiNoiseMap";
    // The final argument asks for the natural logarithm, which the leakage and CCE formulas use
    // directly.
    siop.lnFluence = getFluenceValue(subdet, layer, radius, true);
    siop.fluence = std::exp(siop.lnFluence);
    // The product exp(p1) * fluence^p0 * volume * 1e6, summed as logarithms; unitToMicroLog_ is
    // ln(1e6).
    siop.leakageCurrent = std::exp(ileakParam_[0] * siop.lnFluence + ileakParam_[1] +
                                   (std::log(cellVol) + unitToMicroLog_));
    if (ignoreCCE_) {
      siop.core.cce = 1.f;
    } else {
      if (cceParam.size() < 3)
        throw vyr::Exception("BadConfiguration") << "VexelSiNoiseMap: no CCE parameters (3 values) for this thickness; "
                                                 << cceParam_.size() << " sets were given";
      const float cce = float(chargeCollectionEfficiency(siop.fluence, siop.lnFluence, cceParam));
      siop.core.cce = cce > 0.f ? cce : 0.f;  // negative and NaN give 0
    }
  }
  const double cce = siop.core.cce;
  siop.mipCharge = cce * mipEqfC;
  // Takes the widest range in which a MIP exceeds 16 counts, or the 80 fC range if none does. At
  // full CCE a 300 um cell has 3.51 fC, 22.5 counts at 160 fC, so it gets 320 fC. A 200 um cell
  // has 2.24 fC, only 14.4 counts at 160 fC but 28.7 at 80 fC, so it gets 160 fC.
  if (gain == rangeAuto) {
    gain = range320fC;
    if (!(siop.mipCharge / lsbPerGain_[range160fC] > 16)) {
      gain = range160fC;
      if (!(siop.mipCharge / lsbPerGain_[range80fC] > 16))
        gain = range80fC;
    }
  }
  // Must come before the per-gain tables are indexed.
  if (gain < range80fC || gain > range320fC)
    throw vyr::Exception("OutOfBound") << "VexelSiNoiseMap: gain range " << int(gain) << " is not 0, 1, 2 or automatic";
  const double lsb = lsbPerGain_[gain];
  siop.core.gain = uint16_t(gain);
  siop.mipADC = int(std::floor(siop.mipCharge / lsb));
  // Half a MIP, rounded down: 2.24 fC at 0.15625 fC per count gives a MIP of 14 counts and a
  // threshold of 7.
  siop.core.thresholdADC = uint16_t(std::floor(0.5 * siop.mipCharge / lsb));
  if (ignoreNoise_)
    return siop;
  const auto& encs = encsParam_[gain];
  siop.encSeries = encs[0] + encs[1] * cellCap + encs[2] * cellCap * cellCap;
  siop.encParallel = getENCpad(siop.leakageCurrent);
  // Independent noise sources add in quadrature, and the common-noise scale acts on the leakage
  // part alone. The series part of a 65 pF cell at 160 fC is 1045 + 568 + 289 = 1902 electrons,
  // about 0.30 fC.
  siop.core.noise = float(std::hypot(siop.encParallel * encCommonNoiseSubScale_, siop.encSeries) * qe2fc_);
  return siop;
}

template <typename T>
double VexelSiNoiseMap<T>::getTDCOnsetAuto(uint32_t gainIdx) const {
  if (gainIdx > range320fC)
    return -1;
  // Just below full scale, for example 79.999999 fC for index 0.
  return chargeAtFullScaleADCPerGain_[gainIdx] - 1e-6;
}

// Noise in electrons for a leakage current in microamperes, fitted piecewise. The tests run from
// the highest bound down, so their order selects the piece, and a value equal to a bound uses the
// piece below it: 6.53 takes the last formula, 10 gives about 1309 electrons.
template <typename T>
double VexelSiNoiseMap<T>::getENCpad(double x) const {
  if (x > 45.40)
    return 23.30 * x + 1410.04;
  if (x > 38.95)
    return 30.07 * x + 1156.76;
  if (x > 32.50)
    return 38.58 * x + 897.94;
  if (x > 26.01)
    return 193.67 * std::pow(x, 0.70) + 21.12;
  if (x > 19.59)
    return 167.60 * std::pow(x, 0.77);
  if (x > 13.06)
    return 162.35 * std::pow(x, 0.82);
  if (x > 6.53)
    return 202.73 * std::pow(x, 0.81);
  return 457.15 * std::pow(x, 0.57);
}

template <typename T>
const typename VexelSiNoiseMap<T>::Pulse& VexelSiNoiseMap<T>::adcPulseForGain(GainRange_t gain) const {
  // rangeAuto has no pulse of its own and would index past the table, so it gets the default
  // shape, which is that of 160 fC until setDefaultADCPulseShape replaces it.
  if (singlePulse_ || gain > range320fC)
    return defaultADCPulse_;
  return adcPulses_[gain];
}

// The instantiations must follow the decode and isOwnId specializations, which have no general
// definition to fall back on.
template class VexelSiNoiseMap<VexSiliconDetId>;
template class VexelSiNoiseMap<ProwDetId>;
