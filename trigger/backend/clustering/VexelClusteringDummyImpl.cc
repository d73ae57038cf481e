/*
 * Turns trigger cells into clusters one for one, cell i becoming cluster i of BX 0, so input order
 * is kept. Each cluster is built, given its calibrated four-momentum by calibratePt and only then
 * moved into the output.
 */
#include "trigger/backend/clustering/VexelClusteringDummyImpl.h"

#include "platform/dataformats/DetId.h"
#include "platform/framework/Exception.h"
#include "platform/framework/MessageLogger.h"

VexelClusteringDummyImpl::VexelClusteringDummyImpl(const edm::ParameterSet& conf)
    : calibSF_(conf.getParameter<double>("calibSF_cluster")),
      layerWeights_(conf.getParameter<std::vector<double>>("layerWeights")),
      applyLayerWeights_(conf.getParameter<bool>("applyLayerCalibration")) {
  edm::LogInfo("VexelClusterParameters") << "C2d global calibration factor: " << calibSF_;
}

void VexelClusteringDummyImpl::clusterizeDummy(const std::vector<edm::Ptr<l1t::VexelTriggerCell>>& triggerCellsPtrs,
                                               BXVector<l1t::VexelCluster>& clusters) {
  const auto n = static_cast<unsigned>(triggerCellsPtrs.size());
  // Sized before the loop because at(0, i) assigns to existing slots; an empty input leaves none.
  clusters.resize(0, n);
  for (unsigned i = 0; i < n; ++i) {
    l1t::VexelCluster cluster(triggerCellsPtrs[i]);
    calibratePt(cluster);
    clusters.at(0, i) = std::move(cluster);
  }
}

void VexelClusteringDummyImpl::calibratePt(l1t::VexelCluster& cluster) const {
  const DetId seed(cluster.seedDetId());
  double calibPt;
  // Prow seeds take the global factor even with layer weights on, so they need no entry in
  // layerWeights_.
  if (applyLayerWeights_ && !triggerTools_.isProw(seed)) {
    const unsigned layer = triggerTools_.layerWithOffset(seed);
    // The layer indexes the weights directly, with no shift: three weights serve layers 0 to 2,
    // and layer 3 throws.
    if (layer >= layerWeights_.size())
      throw vyr::Exception("BadConfiguration")
          << "\"layerWeights\" holds " << layerWeights_.size() << " weights, none for layer " << layer
          << " of the 2D cluster seeded by " << seed;
    const double weight = layerWeights_[layer];
    if (weight == 0.)
      throw vyr::Exception("BadConfiguration")
          << "2D cluster energy forced to 0 by calibration coefficients.\n"
          << "The configuration should be changed. "
          << "Discarded layers should be defined in vexelTriggerGeometryESProducer.TriggerGeometry.DisconnectedLayers "
             "and not with calibration coefficients = 0\n";
    calibPt = weight * cluster.mipPt();
  } else {
    // This scales the current pt, so a second call would compound the factor: with 1.1, a pt of 10
    // becomes 11, then 12.1.
    calibPt = cluster.pt() * calibSF_;
  }
  // The mass is kept; a space-like mass larger than the new momentum becomes minus the momentum.
  reco::Candidate::PolarLorentzVector p4(calibPt, cluster.eta(), cluster.phi(), 0.);
  p4.SetM(cluster.mass());
  cluster.setP4(p4);
}
