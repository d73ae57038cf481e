#ifndef RECONSTRUCTION_PARTICLEFLOW_SIMCLUSTERS_REALISTICSIMCLUSTERMAPPER_H
#define RECONSTRUCTION_PARTICLEFLOW_SIMCLUSTERS_REALISTICSIMCLUSTERMAPPER_H

// Initial clustering step that makes one cluster per simulated cluster ("simClusterSrc"), in the
// same order, with realistic fractions instead of the simulated ones (see
// RealisticHitToClusterAssociator.h): shared hits split by the clusters' most energetic hits on
// the layer and the distance to them; clusters whose exclusive energy is below
// "invisibleFraction" of their total come out empty (seed id -1, energy 0) after handing their
// hits to their neighbours; with "maxDistanceFilter" hits farther than "maxDistance" from the
// layer's centre of gravity are dropped. The corrected energy is the energy times a factor of
// "egammaCalib" (electrons, photons, neutral pions) or "hadronCalib" (hadrons) in equal |eta|
// bins from "calibMinEta" to "calibMaxEta" (|eta| at the upper edge takes the last bin; outside
// the range, an empty table or another particle: factor 1). The time is the highest-density
// estimate of the times of the hits within sqrt("maxDforTimingSquared") of the layer's centre of
// gravity, less "timeOffset" (-99 with fewer than 3 such times). Hits whose layer lies beyond the
// detector's last layer are left out, with one warning per event.

#include <vector>

#include "platform/dataformats/SimCluster.h"
#include "platform/framework/Records.h"
#include "platform/geometry/CaloGeometry.h"
#include "platform/geometry/RecHitTools.h"
#include "platform/particleflow/HitIndexByDetId.h"
#include "reconstruction/particleflow/base/InitialClusteringStepBase.h"
#include "reconstruction/particleflow/simclusters/RealisticHitToClusterAssociator.h"

class RealisticSimClusterMapper final : public InitialClusteringStepBase {
public:
  RealisticSimClusterMapper(const edm::ParameterSet& conf, edm::ConsumesCollector& cc);

  void update(const edm::EventSetup& es) override;
  void updateEvent(const edm::Event& event) override { event.getByToken(simClusterToken_, simClusterH_); }
  void buildClusters(const edm::Handle<reco::PFRecHitCollection>& hits, const std::vector<bool>& mask,
                     const std::vector<bool>& seedable, std::vector<reco::PFCluster>& output) override;

  // Calibration factor of a particle of this PDG id at this |eta|.
  float calibrationFactor(int pdgId, float absEta) const;

private:
  void fillAssociator(const reco::PFRecHitCollection& hits, const std::vector<SimCluster>& simClusters);
  void makeCluster(const edm::Handle<reco::PFRecHitCollection>& handle, unsigned c, const SimCluster& sim,
                   reco::PFCluster& cluster);

  float invisibleFraction_, exclusiveFraction_;
  bool maxDistanceFilter_;
  float maxDistance_, maxDforTimingSquared_, timeOffset_;
  unsigned minNHitsforTiming_;
  bool useMCFractionsForExclEnergy_;
  float calibMinEta_, calibMaxEta_;
  std::vector<double> hadronCalib_, egammaCalib_;
  edm::EDGetTokenT<std::vector<SimCluster>> simClusterToken_;
  edm::Handle<std::vector<SimCluster>> simClusterH_;
  edm::ESGetToken<CaloGeometry, CaloGeometryRecord> geomToken_;
  vexel::RecHitTools rhtools_;
  // Per-event work, storage reused.
  RealisticHitToClusterAssociator associator_;
  HitIndexByDetId index_;
  std::vector<float> times_;
};

#endif
