// The framework producer that runs a concentrator processor: the front end's trigger cells in;
// the selected trigger cells, the module trigger sums and the concentrator data out, all three
// under the processor's name.
//
//   "concentrator": { "@type": "VexelConcentratorProducer",
//                     "InputTriggerCells": "vfe:VexelVFEProcessorSums",
//                     "ProcessorParameters": { "ProcessorName": "VexelConcentratorProcessorSelection", ... } }
//
// The processor is created at construction from "VexelConcentratorFactory" by its
// "ProcessorName" (an unknown name fails there), given the trigger geometry at each run start,
// and run once per event on three empty collections, which are then put.

#include <memory>
#include <string>
#include <tuple>

#include "platform/framework/ModuleFactory.h"
#include "platform/framework/ParameterSetDescription.h"
#include "trigger/dataformats/BXVector.h"
#include "trigger/dataformats/VexelConcentratorData.h"
#include "trigger/dataformats/VexelTriggerCell.h"
#include "trigger/dataformats/VexelTriggerSums.h"
#include "trigger/frontend/base/VexelProcessorBase.h"
#include "trigger/frontend/base/VexelProcessorProducer.h"

class VexelConcentratorProducer
    : public VexelProcessorProducer<l1t::VexelTriggerCell, VexelConcentratorProcessorBase, VexelConcentratorFactory> {
public:
  explicit VexelConcentratorProducer(const edm::ParameterSet& conf)
      : VexelProcessorProducer(conf, "InputTriggerCells"),
        cellsToken_(produces<BXVector<l1t::VexelTriggerCell>>(instance())),
        sumsToken_(produces<BXVector<l1t::VexelTriggerSums>>(instance())),
        dataToken_(produces<BXVector<l1t::VexelConcentratorData>>(instance())) {}

  static void fillDescriptions(edm::ConfigurationDescriptions& descriptions) {
    describe(descriptions, "InputTriggerCells", edm::InputTag("vfe", "VexelVFEProcessorSums"),
             "VexelConcentratorProcessorSelection");
  }

  void produce(edm::Event& event, const edm::EventSetup& es) override {
    edm::Handle<BXVector<l1t::VexelTriggerCell>> cells;
    event.getByToken(inputToken_, cells);
    std::tuple<BXVector<l1t::VexelTriggerCell>, BXVector<l1t::VexelTriggerSums>, BXVector<l1t::VexelConcentratorData>>
        output{BXVector<l1t::VexelTriggerCell>(0, 0, 0), BXVector<l1t::VexelTriggerSums>(0, 0, 0),
               BXVector<l1t::VexelConcentratorData>(0, 0, 0)};
    processor_->run(cells, output, es);
    event.put(cellsToken_, std::make_unique<BXVector<l1t::VexelTriggerCell>>(std::move(std::get<0>(output))));
    event.put(sumsToken_, std::make_unique<BXVector<l1t::VexelTriggerSums>>(std::move(std::get<1>(output))));
    event.put(dataToken_, std::make_unique<BXVector<l1t::VexelConcentratorData>>(std::move(std::get<2>(output))));
  }

private:
  edm::EDPutTokenT<BXVector<l1t::VexelTriggerCell>> cellsToken_;
  edm::EDPutTokenT<BXVector<l1t::VexelTriggerSums>> sumsToken_;
  edm::EDPutTokenT<BXVector<l1t::VexelConcentratorData>> dataToken_;
};

EDM_REGISTER_MODULE(VexelConcentratorProducer);
