#ifndef TRIGGER_BACKEND_CLUSTERING_VEXELCLUSTERINGDUMMYIMPL_H
#define TRIGGER_BACKEND_CLUSTERING_VEXELCLUSTERINGDUMMYIMPL_H

// The "dummyC2d" 2D clustering: one 2D cluster per trigger cell, with no threshold and no
// grouping, each calibrated. It lets the 3D clustering run directly on trigger cells.
//
// Calibration: with "applyLayerCalibration", a non-Prow cluster gets its layer weight x its MIP
// transverse energy; otherwise (and always for Prow) the global factor x its pt. The mass is
// kept.

#include <vector>

#include "platform/dataformats/Ptr.h"
#include "platform/framework/EventSetup.h"
#include "platform/framework/ParameterSet.h"
#include "trigger/dataformats/BXVector.h"
#include "trigger/dataformats/VexelCluster.h"
#include "trigger/dataformats/VexelTriggerCell.h"
#include "trigger/frontend/tools/VexelTriggerTools.h"

class VexelClusteringDummyImpl {
public:
  explicit VexelClusteringDummyImpl(const edm::ParameterSet& conf);

  void eventSetup(const edm::EventSetup& es) { triggerTools_.eventSetup(es); }
  VexelTriggerTools& triggerTools() { return triggerTools_; }

  void clusterizeDummy(const std::vector<edm::Ptr<l1t::VexelTriggerCell>>& triggerCellsPtrs,
                       BXVector<l1t::VexelCluster>& clusters);
  void calibratePt(l1t::VexelCluster& cluster) const;

private:
  double calibSF_;
  std::vector<double> layerWeights_;
  bool applyLayerWeights_;
  VexelTriggerTools triggerTools_;
};

#endif
