/*
 * Sets up one tree and a list of writers at construction, then for each event has the writers
 * refill their buffers and stores one entry from them. The tree must exist before makeWriters
 * runs, because the writers book their branches in it there. After that, the tree and the writers
 * meet only through the buffer addresses bound as branches.
 */
#include "trigger/ntuples/base/VexelTriggerNtupleManager.h"

#include <map>

#include "platform/framework/Exception.h"
#include "platform/framework/ModuleFactory.h"
#include "platform/framework/Service.h"
#include "platform/rootio/TFileService.h"

VexelTriggerNtupleManager::VexelTriggerNtupleManager(const edm::ParameterSet& conf) {
  edm::Service<TFileService> fs;  // throws NotFound when the job has no file service
  usesResource(TFileService::kSharedResource);
  tree_ = fs->make<TTree>("VexelTriggerNtuple", "VexelTriggerNtuple", 99);
  makeWriters(conf.getParameter<std::vector<edm::ParameterSet>>("Ntuples"));
}

void VexelTriggerNtupleManager::analyze(const edm::Event& event, const edm::EventSetup& setup) {
  for (auto& writer : writers_)
    writer->fill(event, setup);
  tree_->Fill();
}

// Creation and initialisation interleave: writer k books its branches before writer k + 1 is made.
void VexelTriggerNtupleManager::makeWriters(const std::vector<edm::ParameterSet>& entries) {
  std::map<std::string, std::size_t> prefixes;  // prefix -> entry that took it
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const auto& entry = entries[k];
    const auto name = entry.getParameter<std::string>("NtupleName");
    auto writer = VexelTriggerNtupleFactory::get()->create(name, entry);
    const auto prefix = writer->branchPrefix(entry);
    if (!prefix.empty()) {
      // emplace leaves an existing entry alone, so on a repeat it->second is still the index of
      // the first writer with that prefix.
      const auto [it, inserted] = prefixes.emplace(prefix, k);
      if (!inserted)
        throw edm::Exception(edm::errors::Configuration)
            << "Ntuples[" << k << "] (" << name << ") repeats the branch prefix \"" << prefix << "\" of Ntuples["
            << it->second << "]: its branches would have the same names; give it another \"Prefix\"";
    }
    // Moving the unique_ptr, or growing the vector later, leaves the writer itself in place, so
    // the member addresses its branches are bound to stay valid.
    writers_.push_back(std::move(writer));
    writers_.back()->initialize(*tree_, entry, consumesCollector());
  }
}

EDM_REGISTER_MODULE(VexelTriggerNtupleManager);
