// The head of the trigger primitive chain for the three Vexel sections: hands the EE, front
// hadronic and back hadronic digi collections, in this order, to the front-end processor named
// in "ProcessorParameters" and puts the trigger cells of all of them, at crossing 0, under the
// processor's name. A digi collection missing from the event is skipped.

#include <memory>

#include "platform/dataformats/VexFrameCollection.h"
#include "platform/framework/ModuleFactory.h"
#include "platform/framework/ModuleKinds.h"
#include "platform/framework/Records.h"
#include "trigger/dataformats/VexelTriggerCell.h"
#include "trigger/frontend/base/VexelProcessorBase.h"
#include "trigger/frontend/geometry/VexelTriggerGeometryBase.h"

class VexelVFEProducer : public edm::stream::EDProducer<> {
public:
  explicit VexelVFEProducer(const edm::ParameterSet& conf)
      : inputee_(consumes<VexFrameCollection>(conf.getParameter<edm::InputTag>("eeDigis"))),
        inputfh_(consumes<VexFrameCollection>(conf.getParameter<edm::InputTag>("fhDigis"))),
        inputbh_(consumes<VexFrameCollection>(conf.getParameter<edm::InputTag>("bhDigis"))),
        triggerGeomToken_(esConsumes<VexelTriggerGeometryBase, CaloGeometryRecord, edm::Transition::BeginRun>()) {
    const auto processorParams = conf.getParameter<edm::ParameterSet>("ProcessorParameters");
    const auto processorName = processorParams.getParameter<std::string>("ProcessorName");
    vfeProcess_ = VexelVFEProcessorBaseFactory::get()->create(processorName, processorParams);
    produces<BXVector<l1t::VexelTriggerCell>>(vfeProcess_->processorName());
  }

  void beginRun(const edm::Run&, const edm::EventSetup& es) override {
    triggerGeometry_ = es.getHandle(triggerGeomToken_);
    vfeProcess_->setTriggerGeometry(triggerGeometry_.product());
  }

  void produce(edm::Event& e, const edm::EventSetup& es) override {
    auto vfe_trigcell_output = std::make_unique<BXVector<l1t::VexelTriggerCell>>(0, 0, 0);
    edm::Handle<VexFrameCollection> ee_digis_h, fh_digis_h, bh_digis_h;
    e.getByToken(inputee_, ee_digis_h);
    e.getByToken(inputfh_, fh_digis_h);
    e.getByToken(inputbh_, bh_digis_h);
    for (const auto* digis : {&ee_digis_h, &fh_digis_h, &bh_digis_h})
      if (digis->isValid())
        vfeProcess_->run(**digis, *vfe_trigcell_output, es);
    e.put(std::move(vfe_trigcell_output), vfeProcess_->processorName());
  }

private:
  edm::EDGetTokenT<VexFrameCollection> inputee_, inputfh_, inputbh_;
  edm::ESHandle<VexelTriggerGeometryBase> triggerGeometry_;
  edm::ESGetToken<VexelTriggerGeometryBase, CaloGeometryRecord> triggerGeomToken_;
  std::unique_ptr<VexelVFEProcessorBase> vfeProcess_;
};

EDM_REGISTER_MODULE(VexelVFEProducer);
