/*
 * Chooses the 3D clustering at construction and, for each event, runs it on references to the 2D
 * clusters before the energy interpreters work on the result. The enum value and the filled
 * pointers belong together: two methods share one object, while the histogram method needs a
 * seeding and a clustering object linked by the seed list. run() uses them without null checks in
 * its switch. Results are written straight into the caller's pair, and the interpreters then
 * change the 3D clusters in place.
 */
#include "trigger/backend/layer2/VexelBackendLayer2Processor3DClustering.h"

#include <string>

#include "platform/framework/Exception.h"
#include "platform/framework/Records.h"

VexelBackendLayer2Processor3DClustering::VexelBackendLayer2Processor3DClustering(const edm::ParameterSet& conf)
    : VexelBackendLayer2ProcessorBase(conf) {
  const auto c3dConf = conf.getParameter<edm::ParameterSet>("C3d_parameters");
  const auto typeMulticluster = c3dConf.getParameter<std::string>("type_multicluster");
  if (typeMulticluster == "dRC3d") {
    multiclusteringAlgoType_ = dRC3d;
    multiclustering_ = std::make_unique<VexelMulticlusteringImpl>(c3dConf);
  } else if (typeMulticluster == "DBSCANC3d") {
    multiclusteringAlgoType_ = DBSCANC3d;
    multiclustering_ = std::make_unique<VexelMulticlusteringImpl>(c3dConf);
  } else if (typeMulticluster == "Histo") {
    multiclusteringAlgoType_ = HistoC3d;
    // These nested sets are read for "Histo" only, so a configuration for the other two methods
    // may leave them out.
    multiclusteringHistoSeeding_ = std::make_unique<VexelHistoSeedingImpl>(
        c3dConf.getParameter<edm::ParameterSet>("histoMax_C3d_seeding_parameters"));
    multiclusteringHistoClustering_ = std::make_unique<VexelHistoClusteringImpl>(
        c3dConf.getParameter<edm::ParameterSet>("histoMax_C3d_clustering_parameters"));
  } else {
    throw vyr::Exception("VexTriggerParameterError") << "Unknown Multiclustering type '" << typeMulticluster << "'";
  }

  // An unknown or incomplete interpretation therefore fails when the processor is built, not at
  // the first event.
  for (const auto& interpretationPset : conf.getParameter<std::vector<edm::ParameterSet>>("energy_interpretations")) {
    const auto type = interpretationPset.getParameter<std::string>("type");
    std::unique_ptr<VexelTriggerClusterInterpreterBase> interpreter = VexelTriggerClusterInterpreterFactory::get()
                                                                          ->create(type);
    interpreter->initialize(interpretationPset);
    // The position in this vector is the order of execution in run().
    energy_interpreters_.push_back(std::move(interpreter));
  }
}

void VexelBackendLayer2Processor3DClustering::run(
    const edm::Handle<BXVector<l1t::VexelCluster>>& collHandle,
    std::pair<BXVector<l1t::VexelMulticluster>, BXVector<l1t::VexelCluster>>& be_output, const edm::EventSetup& es) {
  es.get<CaloGeometryRecord>().get(triggerGeometry_);
  if (multiclustering_)
    multiclustering_->eventSetup(es);
  if (multiclusteringHistoSeeding_)
    multiclusteringHistoSeeding_->eventSetup(es);
  if (multiclusteringHistoClustering_) {
    multiclusteringHistoClustering_->eventSetup(es);
    // Comes after eventSetup(), which gives the object the current geometry to compare with, and
    // before any clustering, so a failure leaves both outputs untouched. For example, a table of 4
    // values ends at index 3 and is refused when layers go up to 8.
    multiclusteringHistoClustering_->checkLayerTables();
  }

  // References to the 2D clusters of every crossing, in storage order.
  const BXVector<l1t::VexelCluster>& clusters2D = *collHandle;
  clustersPtrs_.clear();
  clustersPtrs_.reserve(clusters2D.size());
  for (unsigned i = 0; i < clusters2D.size(); ++i)
    clustersPtrs_.emplace_back(collHandle, i);

  // References into the caller's pair, not copies. The second collection is passed on by the
  // histogram method alone and stays as it came in for the others.
  auto& collCluster3D = be_output.first;
  auto& rejectedClusters2D = be_output.second;
  switch (multiclusteringAlgoType_) {
    case dRC3d:
      multiclustering_->clusterizeDR(clustersPtrs_, collCluster3D, *triggerGeometry_);
      break;
    case DBSCANC3d:
      multiclustering_->clusterizeDBSCAN(clustersPtrs_, collCluster3D, *triggerGeometry_);
      break;
    case HistoC3d:
      // Seeds of the previous event must not reach this one. The seeding then has to finish first,
      // since the clustering takes its seeds from this list.
      seeds_.clear();
      multiclusteringHistoSeeding_->findHistoSeeds(clustersPtrs_, seeds_);
      multiclusteringHistoClustering_->clusterizeHisto(clustersPtrs_, seeds_, *triggerGeometry_, collCluster3D,
                                                       rejectedClusters2D);
      break;
  }

  // Also runs when no 3D cluster was found. Each interpreter sees what the earlier ones stored:
  // one that saves 10 x previous + add, configured with 1 and then 2, ends at 12, while the
  // reverse order would give 21.
  for (auto& interpreter : energy_interpreters_) {
    interpreter->eventSetup(es);
    interpreter->interpret(collCluster3D);
  }
}

EDM_REGISTER_PLUGIN(VexelBackendLayer2Factory, VexelBackendLayer2Processor3DClustering,
                    "VexelBackendLayer2Processor3DClustering");
