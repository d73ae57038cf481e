#ifndef TRIGGER_DATAFORMATS_VEXELTRIGGERSUMS_H
#define TRIGGER_DATAFORMATS_VEXELTRIGGERSUMS_H

// The trigger sum of one module: a trigger candidate placed at the module position, with the
// module id and the summed transverse energy of its trigger cells in MIP units.

#include <cstdint>

#include "platform/dataformats/GlobalPoint.h"
#include "trigger/dataformats/L1Candidate.h"

namespace l1t {

  class VexelTriggerSums : public L1Candidate {
  public:
    VexelTriggerSums() = default;
    explicit VexelTriggerSums(const LorentzVector& p4, int pt = 0, int eta = 0, int phi = 0, int qual = 0,
                              std::uint32_t detid = 0);
    explicit VexelTriggerSums(const PolarLorentzVector& p4, int pt = 0, int eta = 0, int phi = 0, int qual = 0,
                              std::uint32_t detid = 0);
    ~VexelTriggerSums() override = default;
    // The destructor would otherwise suppress the moves: a std::move would copy.
    VexelTriggerSums(const VexelTriggerSums&) = default;
    VexelTriggerSums(VexelTriggerSums&&) noexcept = default;
    VexelTriggerSums& operator=(const VexelTriggerSums&) = default;
    VexelTriggerSums& operator=(VexelTriggerSums&&) noexcept = default;

    std::uint32_t detId() const { return detid_; }
    void setDetId(std::uint32_t detid) { detid_ = detid; }
    const GlobalPoint& position() const { return position_; }
    void setPosition(const GlobalPoint& position) { position_ = position; }
    double mipPt() const { return mipPt_; }
    void setMipPt(double value) { mipPt_ = value; }

    bool operator==(const L1Candidate& rhs) const override;

  private:
    std::uint32_t detid_ = 0;
    GlobalPoint position_;
    double mipPt_ = 0;
  };

}  // namespace l1t

#endif
