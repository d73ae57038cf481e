#ifndef TRIGGER_NTUPLES_BASE_VEXELTRIGGERNTUPLEMANAGER_H
#define TRIGGER_NTUPLES_BASE_VEXELTRIGGERNTUPLEMANAGER_H

// The trigger ntuple: one tree "VexelTriggerNtuple" in the file service's file, one entry per
// event, its branches booked by the writers listed in "Ntuples".
//
//   "ntuple": { "@type": "VexelTriggerNtupleManager",
//               "Ntuples": [ { "NtupleName": "VexelTriggerNtupleEvent" },
//                            { "NtupleName": "VexelTriggerNtupleVexTriggerCells", "Prefix": "tc", ... } ] }
//
// Writers are created from "VexelTriggerNtupleFactory" and initialised in list order (writer k
// has booked its branches before writer k + 1 is created) and filled in that order before the
// tree is filled once. A writer that throws ends the event's call: the tree gets no entry.
// Two writers with the same branch prefix would book branches of one name: refused here.

#include <memory>
#include <string>
#include <vector>

#include "platform/framework/ModuleKinds.h"
#include "platform/framework/ParameterSet.h"
#include "platform/rootio/TTree.h"
#include "trigger/ntuples/base/VexelTriggerNtupleBase.h"

class VexelTriggerNtupleManager : public edm::EDAnalyzer {
public:
  explicit VexelTriggerNtupleManager(const edm::ParameterSet& conf);

  void beginRun(const edm::Run&, const edm::EventSetup&) override {}
  void analyze(const edm::Event& event, const edm::EventSetup& setup) override;

private:
  void makeWriters(const std::vector<edm::ParameterSet>& entries);

  std::vector<std::unique_ptr<VexelTriggerNtupleBase>> writers_;
  TTree* tree_ = nullptr;  // owned by the file service
};

#endif
