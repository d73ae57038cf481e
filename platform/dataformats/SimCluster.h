#ifndef PLATFORM_DATAFORMATS_SIMCLUSTER_H
#define PLATFORM_DATAFORMATS_SIMCLUSTER_H

// The calorimeter truth of one simulated particle: the cells it deposited energy in, each with the
// fraction of that cell's simulated energy that is the particle's (so that a cell shared by two
// particles has fractions adding up to 1), the particle's type (PDG id), its four-momentum at
// creation (GeV), the id and origin (signal or pile-up event) of its simulated track, and the
// energy it deposited in the calorimeter (absorbed energy in GeV, sensitive energy over the
// sampling fraction of each cell).

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/dataformats/EncodedEventId.h"
#include "platform/math/LorentzVector.h"

class SimCluster {
public:
  SimCluster() = default;
  SimCluster(int pdgId, const math::XYZTLorentzVectorD& p4, unsigned trackId, EncodedEventId eventId)
      : p4_(p4), pdgId_(pdgId), trackId_(trackId), eventId_(eventId) {}

  int pdgId() const { return pdgId_; }
  const math::XYZTLorentzVectorD& p4() const { return p4_; }
  double energy() const { return p4_.E(); }
  double pt() const { return p4_.Pt(); }
  double eta() const { return p4_.Eta(); }
  double phi() const { return p4_.Phi(); }
  unsigned trackId() const { return trackId_; }
  EncodedEventId eventId() const { return eventId_; }

  // (detector id, fraction of the cell's energy), in the order the cells were added.
  const std::vector<std::pair<std::uint32_t, float>>& hits_and_fractions() const { return hitsAndFractions_; }
  void addRecHitAndFraction(std::uint32_t id, float fraction) { hitsAndFractions_.emplace_back(id, fraction); }
  std::size_t numberOfRecHits() const { return hitsAndFractions_.size(); }

  float simEnergy() const { return simEnergy_; }
  void addSimEnergy(float e) { simEnergy_ += e; }

private:
  math::XYZTLorentzVectorD p4_;
  std::vector<std::pair<std::uint32_t, float>> hitsAndFractions_;
  float simEnergy_ = 0.f;
  int pdgId_ = 0;
  unsigned trackId_ = 0;
  EncodedEventId eventId_;
};

using SimClusterCollection = std::vector<SimCluster>;

#endif
