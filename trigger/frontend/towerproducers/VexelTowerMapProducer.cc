// The first step of the tower chain: module trigger sums in, one tower map per trigger layer out,
// put under the processor's name.
//
//   "towerMaps": { "@type": "VexelTowerMapProducer",
//                  "InputTriggerSums": "concentrator:VexelConcentratorProcessorSelection",
//                  "ProcessorParameters": { "ProcessorName": "VexelTowerMapProcessor",
//                                           "towermap_parameters": { ... } } }
//
// The processor is created at construction from "VexelTowerMapFactory" by its "ProcessorName"
// (an unknown name fails there), given the trigger geometry at each run start and run once per
// event on an empty collection, which is then put.

#include <memory>
#include <string>

#include "platform/framework/ModuleFactory.h"
#include "platform/framework/ModuleKinds.h"
#include "platform/framework/Records.h"
#include "trigger/dataformats/BXVector.h"
#include "trigger/dataformats/VexelTowerMap.h"
#include "trigger/dataformats/VexelTriggerSums.h"
#include "trigger/frontend/base/VexelProcessorBase.h"
#include "trigger/frontend/geometry/VexelTriggerGeometryBase.h"

class VexelTowerMapProducer : public edm::stream::EDProducer<> {
public:
  explicit VexelTowerMapProducer(const edm::ParameterSet& conf)
      : input_sums_(consumes<BXVector<l1t::VexelTriggerSums>>(conf.getParameter<edm::InputTag>("InputTriggerSums"))),
        triggerGeomToken_(esConsumes<VexelTriggerGeometryBase, CaloGeometryRecord, edm::Transition::BeginRun>()) {
    const auto processorParams = conf.getParameter<edm::ParameterSet>("ProcessorParameters");
    const auto processorName = processorParams.getParameter<std::string>("ProcessorName");
    towersMapProcess_ = VexelTowerMapFactory::get()->create(processorName, processorParams);
    produces<BXVector<l1t::VexelTowerMap>>(towersMapProcess_->processorName());
  }

  void beginRun(const edm::Run&, const edm::EventSetup& es) override {
    triggerGeometry_ = es.getHandle(triggerGeomToken_);
    towersMapProcess_->setTriggerGeometry(triggerGeometry_.product());
  }

  void produce(edm::Event& e, const edm::EventSetup& es) override {
    auto towersMapsOutput = std::make_unique<BXVector<l1t::VexelTowerMap>>(0, 0, 0);
    edm::Handle<BXVector<l1t::VexelTriggerSums>> trigSumBxColl;
    e.getByToken(input_sums_, trigSumBxColl);
    towersMapProcess_->run(trigSumBxColl, *towersMapsOutput, es);
    e.put(std::move(towersMapsOutput), towersMapProcess_->processorName());
  }

private:
  edm::EDGetTokenT<BXVector<l1t::VexelTriggerSums>> input_sums_;
  edm::ESHandle<VexelTriggerGeometryBase> triggerGeometry_;
  edm::ESGetToken<VexelTriggerGeometryBase, CaloGeometryRecord> triggerGeomToken_;
  std::unique_ptr<VexelTowerMapProcessorBase> towersMapProcess_;
};

EDM_REGISTER_MODULE(VexelTowerMapProducer);
