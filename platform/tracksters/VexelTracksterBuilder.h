#ifndef PLATFORM_TRACKSTERS_VEXELTRACKSTERBUILDER_H
#define PLATFORM_TRACKSTERS_VEXELTRACKSTERBUILDER_H

// A simple pattern recognition that groups the layer clusters of the Vexel endcaps into
// tracksters; it stands in for a full one (no track seeding, no graph of links, no sharing).
//
// Layer clusters are taken as seeds in decreasing energy, from "seedEnergy" (GeV) up. A seed that
// no trackster has taken yet starts one: the untaken layer clusters of its endcap within a cone of
// "coneDeltaR" in (eta, phi) around the seed's direction (from the origin) are candidates, and
// from the seed's layer they are linked layer to layer, towards the back and the front, as long
// as no more than "maxMissingLayers" layers in a row have no candidate; every candidate of a
// linked layer joins. Each layer cluster belongs to at most one trackster (multiplicity 1).
//
// Identification from the longitudinal shape alone: the share of the trackster's energy in the
// electromagnetic section is the photon probability and the rest the neutral-hadron probability.
// Without tracks a charged particle cannot be told from a neutral one, so the electron and
// charged-hadron categories (and the others) stay 0.

#include <cstdint>
#include <vector>

#include "platform/dataformats/CaloCluster.h"
#include "platform/dataformats/Trackster.h"
#include "platform/framework/ParameterSet.h"
#include "platform/geometry/RecHitTools.h"

class VexelTracksterBuilder {
public:
  explicit VexelTracksterBuilder(const edm::ParameterSet& ps);

  // Tracksters of one event's layer clusters, in the order of their seeds; `tools` must hold the
  // geometry.
  void build(const std::vector<reco::CaloCluster>& layerClusters, const vexel::RecHitTools& tools,
             std::vector<sweep::Trackster>& out);

private:
  struct Item {
    float eta, phi, energy;
    unsigned layer;
  };
  void prepare(const std::vector<reco::CaloCluster>& layerClusters, const vexel::RecHitTools& tools);
  void gatherCandidates(unsigned seed);
  void link(unsigned seedLayer, sweep::Trackster& trackster);
  void identify(sweep::Trackster& trackster, unsigned lastEMLayer) const;
  unsigned etaBin(float eta) const;
  unsigned phiBin(float phi) const;

  double seedEnergy_, coneDeltaR_;
  unsigned maxMissingLayers_;
  unsigned nEta_, nPhi_;
  float etaWidth_, phiWidth_;
  // Per-event buffers, reused.
  std::vector<Item> items_;
  std::vector<unsigned> order_, candidates_;
  std::vector<bool> taken_;
  std::vector<std::vector<unsigned>> bins_;
};

#endif
