#ifndef TRIGGER_FRONTEND_BASE_VEXELPROCESSORPRODUCER_H
#define TRIGGER_FRONTEND_BASE_VEXELPROCESSORPRODUCER_H

// The common part of the framework producers that run one trigger processor on one input
// collection. At construction it consumes the input named by the parameter `inputParameter`,
// asks for the trigger geometry at run start, and creates the processor from `Factory` by the
// "ProcessorName" of "ProcessorParameters" (an unknown name fails there); at each run start it
// hands the processor the trigger geometry. The producer declares its products under
// `instance()`, the processor's name, and runs the processor in its produce.

#include <memory>
#include <string>

#include "platform/framework/ModuleKinds.h"
#include "platform/framework/ParameterSetDescription.h"
#include "platform/framework/Records.h"
#include "trigger/dataformats/BXVector.h"
#include "trigger/frontend/base/VexelProcessorBase.h"
#include "trigger/frontend/geometry/VexelTriggerGeometryBase.h"

template <typename Input, typename Processor, typename Factory>
class VexelProcessorProducer : public edm::stream::EDProducer<> {
public:
  void beginRun(const edm::Run&, const edm::EventSetup& es) override {
    processor_->setTriggerGeometry(&es.getData(geometryToken_));
  }

protected:
  VexelProcessorProducer(const edm::ParameterSet& conf, const std::string& inputParameter)
      : inputToken_(consumes<BXVector<Input>>(conf.getParameter<edm::InputTag>(inputParameter))),
        geometryToken_(esConsumes<VexelTriggerGeometryBase, CaloGeometryRecord, edm::Transition::BeginRun>()) {
    const auto processorConf = conf.getParameter<edm::ParameterSet>("ProcessorParameters");
    const auto name = processorConf.getParameter<std::string>("ProcessorName");
    processor_ = Factory::get()->create(name, processorConf);
  }

  // The description every such producer has: its input tag and the processor's name.
  static void describe(edm::ConfigurationDescriptions& descriptions, const std::string& inputParameter,
                       const edm::InputTag& defaultInput, const std::string& processorName) {
    edm::ParameterSetDescription processor;
    processor.add<std::string>("ProcessorName", processorName);
    edm::ParameterSetDescription desc;
    desc.add<edm::InputTag>(inputParameter, defaultInput);
    desc.add("ProcessorParameters", processor);
    descriptions.addDefault(desc);
  }

  // The product instance of every output: the processor's name.
  const std::string& instance() const { return processor_->processorName(); }

  edm::EDGetTokenT<BXVector<Input>> inputToken_;
  std::unique_ptr<Processor> processor_;

private:
  edm::ESGetToken<VexelTriggerGeometryBase, CaloGeometryRecord> geometryToken_;
};

#endif
