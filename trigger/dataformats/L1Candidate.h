#ifndef TRIGGER_DATAFORMATS_L1CANDIDATE_H
#define TRIGGER_DATAFORMATS_L1CANDIDATE_H

// A trigger candidate: a leaf candidate (no charge, particle id or status unless set) with
// five signed 32-bit hardware words, in order pt, eta, phi, quality and isolation.

#include <cstdint>

#include "trigger/dataformats/LeafCandidate.h"

namespace l1t {

  class L1Candidate : public reco::LeafCandidate {
  public:
    L1Candidate() = default;
    explicit L1Candidate(const LorentzVector& p4, int pt = 0, int eta = 0, int phi = 0, int qual = 0, int iso = 0);
    explicit L1Candidate(const PolarLorentzVector& p4, int pt = 0, int eta = 0, int phi = 0, int qual = 0, int iso = 0);
    ~L1Candidate() override = default;
    // The destructor would otherwise suppress the moves: a std::move would copy.
    L1Candidate(const L1Candidate&) = default;
    L1Candidate(L1Candidate&&) noexcept = default;
    L1Candidate& operator=(const L1Candidate&) = default;
    L1Candidate& operator=(L1Candidate&&) noexcept = default;

    int hwPt() const { return hwPt_; }
    int hwEta() const { return hwEta_; }
    int hwPhi() const { return hwPhi_; }
    int hwQual() const { return hwQual_; }
    int hwIso() const { return hwIso_; }
    void setHwPt(int pt) { hwPt_ = pt; }
    void setHwEta(int eta) { hwEta_ = eta; }
    void setHwPhi(int phi) { hwPhi_ = phi; }
    void setHwQual(int qual) { hwQual_ = qual; }
    void setHwIso(int iso) { hwIso_ = iso; }

    // Equal when both objects are of the same class and agree in the candidate part and the
    // hardware words; derived classes add their own fields.
    virtual bool operator==(const L1Candidate& rhs) const;
    // The negation of the (virtual) operator==.
    virtual bool operator!=(const L1Candidate& rhs) const { return !operator==(rhs); }

  private:
    std::int32_t hwPt_ = 0;
    std::int32_t hwEta_ = 0;
    std::int32_t hwPhi_ = 0;
    std::int32_t hwQual_ = 0;
    std::int32_t hwIso_ = 0;
  };

}  // namespace l1t

#endif
