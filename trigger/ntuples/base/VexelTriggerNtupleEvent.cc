// The event writer of the trigger ntuple: run, event and luminosity-block numbers. The event
// number is the low 32 bits of the 64-bit number seen as a signed int, so numbers from 2^31 on
// appear negative and numbers from 2^32 on wrap.

#include <cstdint>

#include "trigger/ntuples/base/VexelTriggerNtupleBase.h"

class VexelTriggerNtupleEvent : public VexelTriggerNtupleBase {
public:
  explicit VexelTriggerNtupleEvent(const edm::ParameterSet& conf) : VexelTriggerNtupleBase(conf) {}

  void initialize(TTree& tree, const edm::ParameterSet&, edm::ConsumesCollector&&) override {
    clear();
    bookScalar(tree, "run", run_);
    bookScalar(tree, "event", event_);
    bookScalar(tree, "lumi", lumi_);
  }

  void fill(const edm::Event& e, const edm::EventSetup&) override {
    run_ = static_cast<int>(e.id().run());
    lumi_ = static_cast<int>(e.id().luminosityBlock());
    event_ = static_cast<int>(static_cast<std::uint32_t>(e.id().event()));
  }

  void clear() override {
    run_ = 0;
    event_ = 0;
    lumi_ = 0;
  }

private:
  int run_ = 0;
  int event_ = 0;
  int lumi_ = 0;
};

EDM_REGISTER_PLUGIN(VexelTriggerNtupleFactory, VexelTriggerNtupleEvent, "VexelTriggerNtupleEvent");
