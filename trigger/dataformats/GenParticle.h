#ifndef TRIGGER_DATAFORMATS_GENPARTICLE_H
#define TRIGGER_DATAFORMATS_GENPARTICLE_H

// A generator-level particle: a candidate with its status and its daughters, given as keys
// (indices) into the same std::vector<reco::GenParticle> collection.

#include <vector>

#include "trigger/dataformats/LeafCandidate.h"

namespace reco {

  class GenParticle : public LeafCandidate {
  public:
    GenParticle() = default;
    GenParticle(int charge, const LorentzVector& p4, const Point& vertex, int pdgId, int status)
        : LeafCandidate(charge, p4, vertex, pdgId, status) {}

    const std::vector<unsigned>& daughterKeys() const { return daughters_; }
    std::size_t numberOfDaughters() const { return daughters_.size(); }
    void addDaughter(unsigned key) { daughters_.push_back(key); }

    GenParticle* clone() const override { return new GenParticle(*this); }

  private:
    std::vector<unsigned> daughters_;
  };

}  // namespace reco

#endif
