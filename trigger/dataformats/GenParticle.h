#ifndef TRIGGER_DATAFORMATS_GENPARTICLE_H
#define TRIGGER_DATAFORMATS_GENPARTICLE_H

// A generator-level particle: a candidate with its status, its status-flag bits and its
// daughters, given as keys (indices) into the same std::vector<reco::GenParticle> collection.
//
// Status-flag bits (bit 0 the lowest) that the generator-particle producer sets:
//   kTauDecayProduct (2)              a tau is among the particle's ancestors
//   kDirectPromptTauDecayProduct (5)  the particle's mother is a tau
//   kLastCopy (13)                    no daughter of the particle has its particle id

#include <bitset>
#include <vector>

#include "trigger/dataformats/LeafCandidate.h"

namespace reco {

  class GenParticle : public LeafCandidate {
  public:
    GenParticle() = default;
    GenParticle(int charge, const LorentzVector& p4, const Point& vertex, int pdgId, int status)
        : LeafCandidate(charge, p4, vertex, pdgId, status) {}

    enum StatusFlag { kTauDecayProduct = 2, kDirectPromptTauDecayProduct = 5, kLastCopy = 13 };
    using StatusFlags = std::bitset<15>;
    const StatusFlags& statusFlags() const { return statusFlags_; }
    void setStatusFlags(const StatusFlags& f) { statusFlags_ = f; }

    const std::vector<unsigned>& daughterKeys() const { return daughters_; }
    std::size_t numberOfDaughters() const { return daughters_.size(); }
    void addDaughter(unsigned key) { daughters_.push_back(key); }

    GenParticle* clone() const override { return new GenParticle(*this); }

  private:
    std::vector<unsigned> daughters_;
    StatusFlags statusFlags_;
  };

}  // namespace reco

#endif
