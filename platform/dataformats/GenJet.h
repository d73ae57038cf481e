#ifndef PLATFORM_DATAFORMATS_GENJET_H
#define PLATFORM_DATAFORMATS_GENJET_H

// A jet of generator particles: its four-momentum (px, py, pz, E in GeV) and the number of
// particles clustered into it.

#include <vector>

#include "platform/math/LorentzVector.h"

namespace reco {

  class GenJet {
  public:
    GenJet() = default;
    GenJet(const math::XYZTLorentzVectorD& p4, unsigned constituents) : p4_(p4), constituents_(constituents) {}

    const math::XYZTLorentzVectorD& p4() const { return p4_; }
    double energy() const { return p4_.E(); }
    double pt() const { return p4_.Pt(); }
    double eta() const { return p4_.Eta(); }
    double phi() const { return p4_.Phi(); }
    unsigned numberOfConstituents() const { return constituents_; }

  private:
    math::XYZTLorentzVectorD p4_;
    unsigned constituents_ = 0;
  };

  using GenJetCollection = std::vector<GenJet>;

}  // namespace reco

#endif
