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

#include "platform/framework/ModuleKinds.h"
#include "platform/framework/Records.h"
#include "platform/framework/Worker.h"
#include "trigger/dataformats/BXVector.h"
#include "trigger/dataformats/VexelCluster.h"
#include "trigger/dataformats/VexelTriggerCell.h"
#include "trigger/frontend/base/VexelProcessorBase.h"
#include "trigger/frontend/geometry/VexelTriggerGeometryBase.h"

class VexelBackendLayer1Producer : public edm::stream::EDProducer<> {
public:
  explicit VexelBackendLayer1Producer(const edm::ParameterSet& conf)
      : inputToken_(consumes<BXVector<l1t::VexelTriggerCell>>(conf.getParameter<edm::InputTag>("InputTriggerCells"))),
        geometryToken_(esConsumes<VexelTriggerGeometryBase, CaloGeometryRecord, edm::Transition::BeginRun>()) {
    const auto processorConf = conf.getParameter<edm::ParameterSet>("ProcessorParameters");
    const auto name = processorConf.getParameter<std::string>("ProcessorName");
    processor_ = VexelBackendLayer1Factory::get()->create(name, processorConf);
    putToken_ = produces<BXVector<l1t::VexelCluster>>(processor_->processorName());
  }

  static void fillDescriptions(edm::ConfigurationDescriptions& descriptions) {
    edm::ParameterSetDescription processor;
    processor.add<std::string>("ProcessorName", "VexelBackendLayer1Processor2DClustering");
    edm::ParameterSetDescription desc;
    desc.add<edm::InputTag>("InputTriggerCells", edm::InputTag("concentrator", "VexelConcentratorProcessorSelection"));
    desc.add("ProcessorParameters", processor);
    descriptions.addDefault(desc);
  }

  void beginRun(const edm::Run&, const edm::EventSetup& es) override {
    processor_->setTriggerGeometry(&es.getData(geometryToken_));
  }

  void produce(edm::Event& event, const edm::EventSetup& es) override {
    edm::Handle<BXVector<l1t::VexelTriggerCell>> cells;
    event.getByToken(inputToken_, cells);
    auto clusters = std::make_unique<BXVector<l1t::VexelCluster>>(0, 0, 0);
    processor_->eventSetup(es);
    processor_->run(cells, *clusters, es);
    event.put(putToken_, std::move(clusters));
  }

private:
  edm::EDGetTokenT<BXVector<l1t::VexelTriggerCell>> inputToken_;
  edm::ESGetToken<VexelTriggerGeometryBase, CaloGeometryRecord> geometryToken_;
  edm::EDPutTokenT<BXVector<l1t::VexelCluster>> putToken_;
  std::unique_ptr<VexelBackendLayer1ProcessorBase> processor_;
};

EDM_REGISTER_MODULE(VexelBackendLayer1Producer);
