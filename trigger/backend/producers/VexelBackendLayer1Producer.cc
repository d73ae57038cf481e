// The framework producer that runs a layer-1 back-end processor: trigger cells in, 2D clusters
// out under the processor's name.
//
//   "layer1": { "@type": "VexelBackendLayer1Producer",
//               "InputTriggerCells": "concentrator:VexelConcentratorProcessorSelection",
//               "ProcessorParameters": { "ProcessorName": "VexelBackendLayer1Processor2DClustering",
//                                        "C2d_parameters": { ... } } }
//
// The processor is created at construction from "VexelBackendLayer1Factory" by its
// "ProcessorName" (an unknown name fails there), given the trigger geometry at each run start,
// and run once per event on an empty collection, which is then put.

#include <memory>
#include <string>

#include "platform/framework/ModuleFactory.h"
#include "trigger/dataformats/BXVector.h"
#include "trigger/dataformats/VexelCluster.h"
#include "trigger/dataformats/VexelClusterArena.h"
#include "trigger/dataformats/VexelTriggerCell.h"
#include "trigger/frontend/base/VexelProcessorBase.h"
#include "trigger/frontend/base/VexelProcessorProducer.h"

class VexelBackendLayer1Producer
    : public VexelProcessorProducer<l1t::VexelTriggerCell, VexelBackendLayer1ProcessorBase, VexelBackendLayer1Factory> {
public:
  explicit VexelBackendLayer1Producer(const edm::ParameterSet& conf)
      : VexelProcessorProducer(conf, "InputTriggerCells"),
        putToken_(produces<BXVector<l1t::VexelCluster>>(instance())) {}

  static void fillDescriptions(edm::ConfigurationDescriptions& descriptions) {
    describe(descriptions, "InputTriggerCells", edm::InputTag("concentrator", "VexelConcentratorProcessorSelection"),
             "VexelBackendLayer1Processor2DClustering");
  }

  void produce(edm::Event& event, const edm::EventSetup& es) override {
    // The clusters made below take their constituent tables from one arena, freed with the last
    // of them (VexelClusterArena.h).
    l1t::VexelClusterArenaScope arena;
    edm::Handle<BXVector<l1t::VexelTriggerCell>> cells;
    event.getByToken(inputToken_, cells);
    auto clusters = std::make_unique<BXVector<l1t::VexelCluster>>(0, 0, 0);
    processor_->eventSetup(es);
    processor_->run(cells, *clusters, es);
    event.put(putToken_, std::move(clusters));
  }

private:
  edm::EDPutTokenT<BXVector<l1t::VexelCluster>> putToken_;
};

EDM_REGISTER_MODULE(VexelBackendLayer1Producer);
