#ifndef RECONSTRUCTION_PARTICLEFLOW_SIMCLUSTERS_REALISTICHITTOCLUSTERASSOCIATOR_H
#define RECONSTRUCTION_PARTICLEFLOW_SIMCLUSTERS_REALISTICHITTOCLUSTERASSOCIATOR_H

// Working object of the realistic truth step for one event: hits (same index as the particle-flow
// hits) with the simulated clusters that claim them, and the realistic clusters (same index as the
// simulated clusters). It shares each claimed hit among its clusters by their most energetic hit
// on the hit's layer and the distance to it, declares clusters with too little exclusive energy
// invisible and hands their hits to their neighbours, finds each cluster's centre of gravity per
// layer and can drop hits far from it. Storage is kept from event to event.

#include <vector>

#include "reconstruction/particleflow/simclusters/RealisticCluster.h"

class RealisticHitToClusterAssociator {
public:
  struct RealisticHit {
    struct HitToCluster {
      unsigned clusterIndex;
      float mcEnergyFraction;
      float distanceFromMaxHit;
      float realisticEnergyFraction;
    };
    float x = 0.f, y = 0.f, z = 0.f;
    float totalEnergy = 0.f;
    unsigned layerId = 0;
    std::vector<HitToCluster> hitToCluster;
  };

  // Sizes for an event: `hits` hits, `clusters` clusters with `layers` layer records each.
  void init(unsigned hits, unsigned clusters, unsigned layers);
  void setHit(unsigned hit, float x, float y, float z, float energy, unsigned layer);
  // Cluster `cluster` claims `fraction` of hit `hit` (whose layer must be below `layers`).
  void insertSimClusterIdAndFraction(unsigned cluster, float fraction, unsigned hit);

  void computeAssociation(float exclusiveFraction, bool useMCFractionsForExclEnergy, unsigned fhOffset,
                          unsigned bhOffset);
  void findAndMergeInvisibleClusters(float invisibleFraction, float exclusiveFraction);
  void findCentersOfGravity();
  // Visible clusters lose the hits farther than `maxDistance` (cm, transverse) from their centre
  // of gravity on the hit's layer: fraction 0, energy taken off the total.
  void filterHitsByDistance(float maxDistance);

  const std::vector<RealisticCluster>& realisticClusters() const { return clusters_; }
  const std::vector<RealisticHit>& realisticHits() const { return hits_; }

private:
  void shareHit(unsigned hit, float exclusiveFraction, bool useMCFractionsForExclEnergy, unsigned fhOffset,
                unsigned bhOffset);
  void moveSharedHitsToNeighbours(unsigned cluster, float exclusiveFraction);
  void handOutOwnHits(unsigned cluster, float exclusiveFraction);

  std::vector<RealisticHit> hits_;
  std::vector<RealisticCluster> clusters_;
  unsigned layers_ = 0;
  // Per-call buffers, reused.
  std::vector<std::pair<unsigned, float>> neighbourEnergy_;  // cluster, energy moved to it
  float neighbourTotal_ = 0.f;
  std::vector<float> layerW_, layerX_, layerY_, layerZ_;
};

#endif
