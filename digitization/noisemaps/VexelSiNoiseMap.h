#ifndef DIGITIZATION_NOISEMAPS_VEXELSINOISEMAP_H
#define DIGITIZATION_NOISEMAPS_VEXELSINOISEMAP_H

// Operating point of an irradiated silicon cell: fluence, leakage current, charge-collection
// efficiency (CCE), front-end gain range, zero-suppression threshold and noise. One instance per
// id type: VexSiliconDetId (EE and hadronic silicon cells) and ProwDetId (Prow cells), which differ
// only in how an id gives its thickness type, layer and sub-detector code.
//
// Algorithm bits (setDoseMap): 0 no fluence (CCE 1, leakage from the second parameter alone),
// 1 CCE taken as 1, 2 no noise, 3 one pulse shape for every gain range, 4 operating points cached
// per cell. The cache holds every valid cell of the geometry given to the first setGeometry, wafer by
// wafer: a table by (side, layer, wafer) gives the start of the wafer's cells, each wafer holding one
// entry per (cell u, cell v) slot, so a cached query is two table reads.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "digitization/noisemaps/VexelRadiationMap.h"

class VexelBlueprintConstants;

template <typename T>
class VexelSiNoiseMap : public VexelRadiationMap {
public:
  enum GainRange_t { range80fC = 0, range160fC = 1, range320fC = 2, rangeAuto = 3 };
  enum AlgoBits { kIgnoreFluence = 0, kIgnoreCCE = 1, kIgnoreNoise = 2, kSinglePulse = 3, kCachedOp = 4 };

  struct SiCellOpCharacteristicsCore {
    float cce = 0.f;
    float noise = 0.f;
    uint16_t gain = 0;
    uint16_t thresholdADC = 0;
  };

  struct SiCellOpCharacteristics {
    SiCellOpCharacteristicsCore core;
    double lnFluence = 0., fluence = 0., leakageCurrent = 0., encSeries = 0., encParallel = 0., mipCharge = 0.;
    int mipADC = 0;
  };

  using Pulse = std::array<float, 6>;

  VexelSiNoiseMap();

  void setDoseMap(const std::string& fullpath, const unsigned int& algo);
  // Keeps the geometry and the default gain range and MIP target; with caching on and an empty cache,
  // fills it with every valid cell of the geometry.
  void setGeometry(const CaloSubdetectorGeometry* geom, GainRange_t gain = rangeAuto, int aimMIPtoADC = 10);

  SiCellOpCharacteristics getSiCellOpCharacteristics(const T& did, GainRange_t gain = rangeAuto,
                                                     int aimMIPtoADC = 10) const;
  // The general form; `gain` is replaced by the chosen range when it asks for the automatic choice.
  SiCellOpCharacteristics getSiCellOpCharacteristics(double& cellCap, double& cellVol, double& mipEqfC,
                                                     std::vector<double>& cceParam, int& subdet, int& layer,
                                                     double& radius, GainRange_t& gain, int& aimMIPtoADC) const;
  // With caching on, the cached entry (a cell the cache lacks is computed, not recorded).
  SiCellOpCharacteristicsCore getSiCellOpCharacteristicsCore(const T& did, GainRange_t gain, int aimMIPtoADC) const;
  SiCellOpCharacteristicsCore getSiCellOpCharacteristicsCore(const T& did) const {
    return getSiCellOpCharacteristicsCore(did, defaultGain_, defaultAimMIPtoADC_);
  }

  double getTDCOnsetAuto(uint32_t gainIdx) const;
  double getENCpad(double ileak) const;

  void setCceParam(const std::vector<double>& parsFine, const std::vector<double>& parsThin,
                   const std::vector<double>& parsThick);
  void setIleakParam(const std::vector<double>& pars) { ileakParam_ = pars; }
  void setDefaultADCPulseShape(const Pulse& pulse) { defaultADCPulse_ = pulse; }
  const Pulse& adcPulseForGain(GainRange_t gain) const;
  void setCachedOp(bool flag) { activateCachedOp_ = flag; }
  void setENCCommonNoiseSubScale(double scale) { encCommonNoiseSubScale_ = scale; }

  const std::array<double, 3>& getMipEqfC() const { return mipEqfC_; }
  const std::array<double, 3>& getCellCapacitance() const { return cellCapacitance_; }
  const std::array<double, 3>& getCellVolume() const { return cellVolume_; }
  const std::vector<std::vector<double>>& getCCEParam() const { return cceParam_; }
  const std::vector<double>& getIleakParam() const { return ileakParam_; }
  const std::array<std::array<double, 3>, 3>& getENCsParam() const { return encsParam_; }
  const std::array<double, 3>& getLSBPerGain() const { return lsbPerGain_; }
  const std::array<double, 3>& getMaxADCPerGain() const { return chargeAtFullScaleADCPerGain_; }
  GainRange_t defaultGain() const { return defaultGain_; }
  int defaultAimMIPtoADC() const { return defaultAimMIPtoADC_; }
  bool ignoreFluence() const { return ignoreFluence_; }
  bool ignoreCCE() const { return ignoreCCE_; }
  bool ignoreNoise() const { return ignoreNoise_; }
  bool activateCachedOp() const { return activateCachedOp_; }

  // The cache: number of cells held, and a cell's entry (null when not cached).
  std::size_t cacheSize() const { return cacheCount_; }
  const SiCellOpCharacteristicsCore* cachedOp(const T& did) const;

private:
  struct CellKey {
    int thicknessType, layer, subdet, waferU, waferV, cellU, cellV, side, cellsPerSide;
  };
  static CellKey decode(const T& did);
  static bool isOwnId(const DetId& id);
  double cellRadius(const CellKey& key) const;
  void fillCache();
  // Position of a cell in the cache; -1 when its wafer or slot is not there.
  long cacheSlot(const CellKey& key) const;
  long waferSlot(const CellKey& key) const;
  double chargeCollectionEfficiency(double fluence, double lnFluence, const std::vector<double>& cceParam) const;

  std::array<double, 3> mipEqfC_, cellCapacitance_, cellVolume_;
  std::vector<std::vector<double>> cceParam_;
  std::vector<double> ileakParam_;
  std::array<std::array<double, 3>, 3> encsParam_;
  std::array<double, 3> lsbPerGain_, chargeAtFullScaleADCPerGain_;
  std::array<Pulse, 3> adcPulses_;
  Pulse defaultADCPulse_;
  double encCommonNoiseSubScale_;
  const double qe2fc_, unitToMicro_, unitToMicroLog_;
  GainRange_t defaultGain_;
  int defaultAimMIPtoADC_;
  bool ignoreFluence_, ignoreCCE_, ignoreNoise_, activateCachedOp_, singlePulse_;

  // Operating-point cache of the cells of cacheConstants_'s section: waferStart_ by (side, layer
  // index, wafer position) gives the first of the wafer's (2N)^2 slots in cache_, or -1.
  const VexelBlueprintConstants* cacheConstants_ = nullptr;
  std::vector<long> waferStart_;
  std::vector<SiCellOpCharacteristicsCore> cache_;
  std::vector<uint8_t> cached_;
  std::size_t cacheCount_ = 0;
  bool cacheFilled_ = false;
};

#endif
