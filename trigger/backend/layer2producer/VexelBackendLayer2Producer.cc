// The framework producer that runs a layer-2 back-end processor: 2D clusters in, the 3D clusters
// and the 2D clusters left out of every 3D cluster out, both under the processor's name.
//
//   "layer2": { "@type": "VexelBackendLayer2Producer",
//               "InputCluster": "layer1:VexelBackendLayer1Processor2DClustering",
//               "ProcessorParameters": { "ProcessorName": "VexelBackendLayer2Processor3DClustering",
//                                        "C3d_parameters": { ... }, "energy_interpretations": [ ... ] } }
//
// The processor is created at construction from "VexelBackendLayer2Factory" by its
// "ProcessorName" (an unknown name fails there), given the trigger geometry at each run start,
// and run once per event on the event's own 2D-cluster product (the 3D clusters keep references
// into it) with an empty pair of collections, which are then put.

#include <memory>
#include <string>
#include <utility>

#include "platform/framework/ModuleFactory.h"
#include "trigger/dataformats/BXVector.h"
#include "trigger/dataformats/VexelCluster.h"
#include "trigger/dataformats/VexelClusterArena.h"
#include "trigger/dataformats/VexelMulticluster.h"
#include "trigger/frontend/base/VexelProcessorBase.h"
#include "trigger/frontend/base/VexelProcessorProducer.h"

class VexelBackendLayer2Producer
    : public VexelProcessorProducer<l1t::VexelCluster, VexelBackendLayer2ProcessorBase, VexelBackendLayer2Factory> {
public:
  explicit VexelBackendLayer2Producer(const edm::ParameterSet& conf)
      : VexelProcessorProducer(conf, "InputCluster"),
        multiclustersToken_(produces<BXVector<l1t::VexelMulticluster>>(instance())),
        clustersToken_(produces<BXVector<l1t::VexelCluster>>(instance())) {}

  static void fillDescriptions(edm::ConfigurationDescriptions& descriptions) {
    describe(descriptions, "InputCluster", edm::InputTag("layer1", "VexelBackendLayer1Processor2DClustering"),
             "VexelBackendLayer2Processor3DClustering");
  }

  void produce(edm::Event& event, const edm::EventSetup& es) override {
    // The clusters made below take their constituent tables from one arena, freed with the last
    // of them (VexelClusterArena.h).
    l1t::VexelClusterArenaScope arena;
    edm::Handle<BXVector<l1t::VexelCluster>> clusters;
    event.getByToken(inputToken_, clusters);
    std::pair<BXVector<l1t::VexelMulticluster>, BXVector<l1t::VexelCluster>> output(
        BXVector<l1t::VexelMulticluster>(0, 0, 0), BXVector<l1t::VexelCluster>(0, 0, 0));
    processor_->run(clusters, output, es);
    event.put(multiclustersToken_, std::make_unique<BXVector<l1t::VexelMulticluster>>(std::move(output.first)));
    event.put(clustersToken_, std::make_unique<BXVector<l1t::VexelCluster>>(std::move(output.second)));
  }

private:
  edm::EDPutTokenT<BXVector<l1t::VexelMulticluster>> multiclustersToken_;
  edm::EDPutTokenT<BXVector<l1t::VexelCluster>> clustersToken_;
};

EDM_REGISTER_MODULE(VexelBackendLayer2Producer);
