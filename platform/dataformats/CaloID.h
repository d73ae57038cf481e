#ifndef PLATFORM_DATAFORMATS_CALOID_H
#define PLATFORM_DATAFORMATS_CALOID_H

// The calorimeter parts a cluster was built from, one bit per detector code.

#include <cstdint>

namespace reco {

  class CaloID {
  public:
    enum Detectors {
      DET_ECAL_BARREL = 0,
      DET_ECAL_ENDCAP,
      DET_PS1,
      DET_PS2,
      DET_HCAL_BARREL,
      DET_HCAL_ENDCAP,
      DET_HF,
      DET_HF_EM,
      DET_HF_HAD,
      DET_HO,
      DET_VEXEL_ENDCAP,  // code 10: the Vexel endcap calorimeter
      DET_NONE
    };

    CaloID() = default;
    explicit CaloID(Detectors det) { setDetector(det, true); }

    void setDetector(Detectors det, bool value) {
      const uint32_t bit = 1u << unsigned(det);
      detectors_ = value ? (detectors_ | bit) : (detectors_ & ~bit);
    }
    bool detector(Detectors det) const { return (detectors_ >> unsigned(det)) & 1u; }
    uint32_t detectors() const { return detectors_; }
    bool operator==(const CaloID& other) const = default;

  private:
    uint32_t detectors_ = 0;
  };

}  // namespace reco

#endif
