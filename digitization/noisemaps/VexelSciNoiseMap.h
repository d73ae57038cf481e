#ifndef DIGITIZATION_NOISEMAPS_VEXELSCINOISEMAP_H
#define DIGITIZATION_NOISEMAPS_VEXELSCINOISEMAP_H

// Operating point of a scintillator tile of the back hadronic section after irradiation: the
// photo-electrons of a MIP once tile size, SiPM size and the dose's light-yield loss are taken into
// account, the noise from the SiPM's dark current, the gain range and the threshold in ADC counts.
// Dose and fluence come from the radiation map (sub-detector code 10); a SiPM map gives per layer
// the radius inside which tiles carry the larger SiPM ("layer radius" per line, the dose-map rules).
//
// Algorithm bits (setDoseMap), bit n sets flag n: 0 SiPM-area factor 1, 1 SiPM area from the SiPM map
// and the radius (else from the tile id's SiPM bit), 2 tile-area factor 1, 3 no light-yield loss,
// 4 dark current not scaled with the fluence, 5 noise 0, 6 one photo-electron count for every tile
// type. Flag 7 is read by the digitizer; nothing here sets it.

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>

#include "digitization/noisemaps/VexelRadiationMap.h"
#include "platform/dataformats/VexScintillatorDetId.h"

class VexelSciNoiseMap : public VexelRadiationMap {
public:
  enum GainRange_t { gain0 = 0, gain1 = 1, gainAuto = 2 };
  enum AlgoBits {
    kIgnoreSipmArea = 0,
    kOverrideSipmArea = 1,
    kIgnoreTileArea = 2,
    kIgnoreDoseScale = 3,
    kIgnoreFluenceScale = 4,
    kIgnoreNoise = 5,
    kIgnoreTileType = 6,
    kIgnoreAutoPedestalSub = 7
  };

  struct SciCellOpCharacteristics {
    float signal = 0.f;       // photo-electrons of a MIP in this tile
    float scaleFactor = 0.f;  // tile-area x SiPM-area x light-yield factor
    float noise = 0.f;        // photo-electrons
    float crossTalk = 0.f;
    uint16_t gain = 0;
    uint16_t thresholdADC = 0;
    uint16_t totalPixels = 0;
  };

  using SipmMap = std::unordered_map<int, float>;

  VexelSciNoiseMap();

  void setDoseMap(const std::string& fullpath, const unsigned int algo);
  void setSipmMap(const std::string& fullpath) { sipmMap_ = readSipmPars(fullpath); }
  // The records of a SiPM-map file; an empty name gives an empty map, "FileNotFound" when it cannot be opened.
  SipmMap readSipmPars(const std::string& fullpath) const;
  void setNpePerMIP(float npePerMIP) { nPEperMIP_ = {npePerMIP, npePerMIP}; }
  void setReferenceDarkCurrent(double idark) { refDarkCurrent_ = idark; }
  void setReferenceCrossTalk(double xtalk) { refXtalk_ = xtalk; }

  double scaleByTileArea(const VexScintillatorDetId& cellId, double radius) const;
  // The chosen gain range and the SiPM-area factor (1 or 2).
  std::pair<GainRange_t, double> scaleBySipmArea(const VexScintillatorDetId& cellId, double radius,
                                                 GainRange_t gainPreChoice) const;
  // aimMIPtoADC is accepted for the callers' sake; the threshold is half a MIP.
  SciCellOpCharacteristics scaleByDose(const VexScintillatorDetId& cellId, double radius, int aimMIPtoADC = 15,
                                       GainRange_t gainPreChoice = gainAuto) const;

  bool flag(AlgoBits bit) const { return flags_[bit]; }
  bool ignoreAutoPedestalSubtraction() const { return flags_[kIgnoreAutoPedestalSub]; }
  const SipmMap& getSipmMap() const { return sipmMap_; }
  const std::array<double, 2>& getNpePerMIP() const { return nPEperMIP_; }
  const std::array<double, 2>& getLSBPerGain() const { return lsbPerGain_; }
  const std::array<double, 2>& getMaxADCPerGain() const { return fscADCPerGain_; }
  double getReferenceDarkCurrent() const { return refDarkCurrent_; }
  double getReferenceCrossTalk() const { return refXtalk_; }
  float getNPixels() const { return sipmPixels_; }

private:
  double lightYieldFactor(int layer, double radius, bool hasDoseMap) const;
  double noiseBase(int layer, double radius, bool hasDoseMap) const;

  std::array<double, 2> nPEperMIP_;
  std::array<double, 2> lsbPerGain_;
  std::array<double, 2> fscADCPerGain_;
  double refEdge_;
  std::array<bool, 8> flags_{};
  double refDarkCurrent_;
  double refXtalk_;
  float sipmPixels_;
  SipmMap sipmMap_;
};

#endif
