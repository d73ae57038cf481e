// The last step of the tower chain: tower maps (and the 2D clusters, whose trigger cells the
// processor may add) in, trigger towers out, put under the processor's name.
//
//   "towers": { "@type": "VexelTowerProducer",
//               "InputTowerMaps": "towerMaps:VexelTowerMapProcessor",
//               "InputTriggerCells": "layer1:VexelBackendLayer1Processor2DClustering",
//               "ProcessorParameters": { "ProcessorName": "VexelTowerProcessor", "includeTrigCells": false,
//                                        "towermap_parameters": { ... } } }
//
// Despite its name, "InputTriggerCells" names the 2D clusters. At each run start the processor
// first refreshes its event-setup data, then receives the trigger geometry.

#include <memory>
#include <string>
#include <utility>

#include "platform/framework/ModuleFactory.h"
#include "platform/framework/ModuleKinds.h"
#include "platform/framework/Records.h"
#include "trigger/dataformats/BXVector.h"
#include "trigger/dataformats/VexelCluster.h"
#include "trigger/dataformats/VexelTower.h"
#include "trigger/dataformats/VexelTowerMap.h"
#include "trigger/frontend/base/VexelProcessorBase.h"
#include "trigger/frontend/geometry/VexelTriggerGeometryBase.h"

class VexelTowerProducer : public edm::stream::EDProducer<> {
public:
  explicit VexelTowerProducer(const edm::ParameterSet& conf)
      : input_towers_map_(consumes<BXVector<l1t::VexelTowerMap>>(conf.getParameter<edm::InputTag>("InputTowerMaps"))),
        input_trigger_cells_(
            consumes<BXVector<l1t::VexelCluster>>(conf.getParameter<edm::InputTag>("InputTriggerCells"))),
        triggerGeomToken_(esConsumes<VexelTriggerGeometryBase, CaloGeometryRecord, edm::Transition::BeginRun>()) {
    const auto processorParams = conf.getParameter<edm::ParameterSet>("ProcessorParameters");
    const auto processorName = processorParams.getParameter<std::string>("ProcessorName");
    towersProcess_ = VexelTowerFactory::get()->create(processorName, processorParams);
    produces<BXVector<l1t::VexelTower>>(towersProcess_->processorName());
  }

  void beginRun(const edm::Run&, const edm::EventSetup& es) override {
    towersProcess_->eventSetup(es);
    triggerGeometry_ = es.getHandle(triggerGeomToken_);
    towersProcess_->setTriggerGeometry(triggerGeometry_.product());
  }

  void produce(edm::Event& e, const edm::EventSetup& es) override {
    auto towersOutput = std::make_unique<BXVector<l1t::VexelTower>>(0, 0, 0);
    edm::Handle<BXVector<l1t::VexelTowerMap>> towersMapBxColl;
    e.getByToken(input_towers_map_, towersMapBxColl);
    edm::Handle<BXVector<l1t::VexelCluster>> trigCellBxColl;
    e.getByToken(input_trigger_cells_, trigCellBxColl);
    towersProcess_->run(std::make_pair(towersMapBxColl, trigCellBxColl), *towersOutput, es);
    e.put(std::move(towersOutput), towersProcess_->processorName());
  }

private:
  edm::EDGetTokenT<BXVector<l1t::VexelTowerMap>> input_towers_map_;
  edm::EDGetTokenT<BXVector<l1t::VexelCluster>> input_trigger_cells_;
  edm::ESHandle<VexelTriggerGeometryBase> triggerGeometry_;
  edm::ESGetToken<VexelTriggerGeometryBase, CaloGeometryRecord> triggerGeomToken_;
  std::unique_ptr<VexelTowerProcessorBase> towersProcess_;
};

EDM_REGISTER_MODULE(VexelTowerProducer);
