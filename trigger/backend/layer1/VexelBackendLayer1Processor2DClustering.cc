/*
 * Turns the configured clustering name into one owned clustering object and a matching enum value,
 * then feeds it the trigger cells of each event. The constructor fills exactly one of the two
 * pointers; run() depends on that pairing, because its switch dereferences the pointer that
 * belongs to the enum value without testing it. Within run() the geometry and the clustering's
 * setup come first, then the list of cell references is rebuilt and sorted, and only then is the
 * clustering called.
 */
#include "trigger/backend/layer1/VexelBackendLayer1Processor2DClustering.h"

#include <algorithm>
#include <string>

#include "platform/framework/Exception.h"
#include "platform/framework/Records.h"

VexelBackendLayer1Processor2DClustering::VexelBackendLayer1Processor2DClustering(const edm::ParameterSet& conf)
    : VexelBackendLayer1ProcessorBase(conf) {
  const auto c2dConf = conf.getParameter<edm::ParameterSet>("C2d_parameters");
  const auto typeName = c2dConf.getParameter<std::string>("clusterType");
  // The names match exactly, including case. Three of them build the same class from the same
  // parameters, so the enum value alone decides which of its methods run() calls.
  if (typeName == "dRC2d") {
    clusteringAlgorithmType_ = dRC2d;
    clustering_ = std::make_unique<VexelClusteringImpl>(c2dConf);
  } else if (typeName == "NNC2d") {
    clusteringAlgorithmType_ = NNC2d;
    clustering_ = std::make_unique<VexelClusteringImpl>(c2dConf);
  } else if (typeName == "dRNNC2d") {
    clusteringAlgorithmType_ = dRNNC2d;
    clustering_ = std::make_unique<VexelClusteringImpl>(c2dConf);
  } else if (typeName == "dummyC2d") {
    clusteringAlgorithmType_ = dummyC2d;
    clusteringDummy_ = std::make_unique<VexelClusteringDummyImpl>(c2dConf);
  } else {
    // Throwing here means that no processor can exist with an unset enum value and two null
    // pointers.
    throw vyr::Exception("VexTriggerParameterError") << "Unknown clustering type '" << typeName;
  }
}

void VexelBackendLayer1Processor2DClustering::run(const edm::Handle<BXVector<l1t::VexelTriggerCell>>& collHandle,
                                                  BXVector<l1t::VexelCluster>& collCluster2D,
                                                  const edm::EventSetup& es) {
  // Must come before the switch, where the two neighbour variants dereference this handle.
  es.get<CaloGeometryRecord>().get(triggerGeometry_);
  if (clustering_)
    clustering_->eventSetup(es);
  if (clusteringDummy_)
    clusteringDummy_->eventSetup(es);

  // References to every cell of every crossing, most energetic first (equal energies in input
  // order, so that a result never depends on the sort's whims).
  const BXVector<l1t::VexelTriggerCell>& cells = *collHandle;
  // Drops the references to the previous event's cells but keeps the capacity, so a similar event
  // needs no new allocation.
  triggerCellsPtrs_.clear();
  triggerCellsPtrs_.reserve(cells.size());
  for (unsigned i = 0; i < cells.size(); ++i)
    triggerCellsPtrs_.emplace_back(collHandle, i);
  std::sort(triggerCellsPtrs_.begin(), triggerCellsPtrs_.end(),
            [](const edm::Ptr<l1t::VexelTriggerCell>& a, const edm::Ptr<l1t::VexelTriggerCell>& b) {
              // Energies 20, 9, 20 at indices 0, 1, 2 come out as indices 0, 2, 1.
              const double ma = a->mipPt(), mb = b->mipPt();
              return ma > mb || (ma == mb && a.key() < b.key());
            });

  switch (clusteringAlgorithmType_) {
    case dRC2d:
      clustering_->clusterizeDR(triggerCellsPtrs_, collCluster2D);
      break;
    case NNC2d:
      clustering_->clusterizeNN(triggerCellsPtrs_, collCluster2D, *triggerGeometry_);
      break;
    case dRNNC2d:
      clustering_->clusterizeDRNN(triggerCellsPtrs_, collCluster2D, *triggerGeometry_);
      break;
    case dummyC2d:
      clusteringDummy_->clusterizeDummy(triggerCellsPtrs_, collCluster2D);
      break;
  }
}

EDM_REGISTER_PLUGIN(VexelBackendLayer1Factory, VexelBackendLayer1Processor2DClustering,
                    "VexelBackendLayer1Processor2DClustering");
