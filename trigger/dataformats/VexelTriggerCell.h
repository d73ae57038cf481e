#ifndef TRIGGER_DATAFORMATS_VEXELTRIGGERCELL_H
#define TRIGGER_DATAFORMATS_VEXELTRIGGERCELL_H

// A trigger cell: the summed, compressed and calibrated charge of a group of cells, as a
// trigger candidate. Besides the candidate part it holds its detector id, its position (cm),
// its transverse energy in MIP units and the compressed and uncompressed charges.

#include <cstdint>

#include "platform/dataformats/GlobalPoint.h"
#include "trigger/dataformats/L1Candidate.h"

namespace l1t {

  class VexelTriggerCell final : public L1Candidate {
  public:
    VexelTriggerCell() = default;
    explicit VexelTriggerCell(const LorentzVector& p4, int pt = 0, int eta = 0, int phi = 0, int qual = 0,
                              std::uint32_t detid = 0);
    explicit VexelTriggerCell(const PolarLorentzVector& p4, int pt = 0, int eta = 0, int phi = 0, int qual = 0,
                              std::uint32_t detid = 0);
    ~VexelTriggerCell() override = default;
    // The destructor would otherwise suppress the moves: a std::move would copy.
    VexelTriggerCell(const VexelTriggerCell&) = default;
    VexelTriggerCell(VexelTriggerCell&&) noexcept = default;
    VexelTriggerCell& operator=(const VexelTriggerCell&) = default;
    VexelTriggerCell& operator=(VexelTriggerCell&&) noexcept = default;

    std::uint32_t detId() const { return detid_; }
    void setDetId(std::uint32_t detid) { detid_ = detid; }
    const GlobalPoint& position() const { return position_; }
    void setPosition(const GlobalPoint& position) { position_ = position; }
    double mipPt() const { return mipPt_; }
    void setMipPt(double value) { mipPt_ = value; }
    std::uint32_t uncompressedCharge() const { return uncompressedCharge_; }
    void setUncompressedCharge(std::uint32_t value) { uncompressedCharge_ = value; }
    std::uint32_t compressedCharge() const { return compressedCharge_; }
    void setCompressedCharge(std::uint32_t value) { compressedCharge_ = value; }

    bool operator==(const L1Candidate& rhs) const override;

  private:
    std::uint32_t detid_ = 0;
    GlobalPoint position_;
    double mipPt_ = 0;
    std::uint32_t uncompressedCharge_ = 0;
    std::uint32_t compressedCharge_ = 0;
  };

}  // namespace l1t

#endif
