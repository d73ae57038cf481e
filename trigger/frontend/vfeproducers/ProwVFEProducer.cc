// The head of the trigger primitive chain for the Prow detector: hands the Prow digi collection
// to the front-end processor named in "ProcessorParameters" and puts its trigger cells, at
// crossing 0, under the processor's name (an empty collection when the digis are missing).

#include <memory>

#include "platform/dataformats/VexFrameCollection.h"
#include "platform/framework/ModuleFactory.h"
#include "platform/framework/ModuleKinds.h"
#include "platform/framework/Records.h"
#include "trigger/dataformats/VexelTriggerCell.h"
#include "trigger/frontend/base/VexelProcessorBase.h"
#include "trigger/frontend/geometry/VexelTriggerGeometryBase.h"

class ProwVFEProducer : public edm::stream::EDProducer<> {
public:
  explicit ProwVFEProducer(const edm::ParameterSet& conf)
      : inputProw_(consumes<VexFrameCollection>(conf.getParameter<edm::InputTag>("prowDigis"))) {
    const auto processorParams = conf.getParameter<edm::ParameterSet>("ProcessorParameters");
    const auto processorName = processorParams.getParameter<std::string>("ProcessorName");
    vfeProcess_ = VexelVFEProcessorBaseFactory::get()->create(processorName, processorParams);
    produces<BXVector<l1t::VexelTriggerCell>>(vfeProcess_->processorName());
  }

  void beginRun(const edm::Run&, const edm::EventSetup& es) override {
    es.get<CaloGeometryRecord>().get(triggerGeometry_);
    vfeProcess_->setTriggerGeometry(triggerGeometry_.product());
  }

  void produce(edm::Event& e, const edm::EventSetup& es) override {
    auto vfe_trigcell_output = std::make_unique<BXVector<l1t::VexelTriggerCell>>(0, 0, 0);
    edm::Handle<VexFrameCollection> prow_digis_h;
    if (e.getByToken(inputProw_, prow_digis_h))
      vfeProcess_->run(*prow_digis_h, *vfe_trigcell_output, es);
    e.put(std::move(vfe_trigcell_output), vfeProcess_->processorName());
  }

private:
  edm::EDGetTokenT<VexFrameCollection> inputProw_;
  edm::ESHandle<VexelTriggerGeometryBase> triggerGeometry_;
  std::unique_ptr<VexelVFEProcessorBase> vfeProcess_;
};

EDM_REGISTER_MODULE(ProwVFEProducer);
