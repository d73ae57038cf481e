#ifndef TRIGGER_NTUPLES_BASE_VEXELTRIGGERNTUPLEBASE_H
#define TRIGGER_NTUPLES_BASE_VEXELTRIGGERNTUPLEBASE_H

// A writer of the trigger ntuple: one plug-in per kind of object, created by name from
// "VexelTriggerNtupleFactory" by the ntuple manager, which owns the tree and drives the writers.
//
//   auto writer = VexelTriggerNtupleFactory::get()->create(entry.getParameter<std::string>("NtupleName"), entry);
//   writer->initialize(*tree, entry, consumesCollector());   // books branches, declares inputs
//   writer->fill(event, setup);                              // per event, before tree->Fill()
//
// What every writer does:
//   - branch buffers are members, bound once in initialize and never replaced (cleared and
//     refilled in place, keeping their capacity);
//   - vector branches use buffer size 32000 and split level 99 (bookVector); scalars a leaf list
//     "name/I" or "name/F" (bookScalar);
//   - writers of trigger objects name their branches prefix + "_" + field, the counter
//     prefix + "_n", from the untracked "Prefix" (branchName; branchPrefix reports the prefix so
//     the manager can refuse a prefix used twice);
//   - fill reads the event's inputs, then calls clear() once, then appends; trigger collections
//     are read at bunch crossing 0 only.

#include <string>
#include <type_traits>

#include "platform/framework/Event.h"
#include "platform/framework/EventSetup.h"
#include "platform/framework/ModuleBase.h"
#include "platform/framework/ParameterSet.h"
#include "platform/framework/PluginFactory.h"
#include "platform/rootio/TTree.h"

class VexelTriggerNtupleBase {
public:
  static constexpr int kBufferSize = 32000;
  static constexpr int kSplitLevel = 99;

  VexelTriggerNtupleBase() = default;
  explicit VexelTriggerNtupleBase(const edm::ParameterSet&) {}
  virtual ~VexelTriggerNtupleBase() = default;
  VexelTriggerNtupleBase(const VexelTriggerNtupleBase&) = delete;
  VexelTriggerNtupleBase& operator=(const VexelTriggerNtupleBase&) = delete;

  // Books the writer's branches in `tree` and declares its event inputs; `conf` is the writer's
  // own parameter set, the one it was constructed from.
  virtual void initialize(TTree& tree, const edm::ParameterSet& conf, edm::ConsumesCollector&& collector) = 0;
  // Reads this event's inputs and sets the branch buffers to this event's values.
  virtual void fill(const edm::Event& event, const edm::EventSetup& setup) = 0;
  // The prefix of the writer's branch names for this configuration, empty for writers with
  // fixed names. Called by the manager before initialize.
  virtual std::string branchPrefix(const edm::ParameterSet&) const { return {}; }
  // Empties the branch buffers (vectors emptied, counters set to 0). Writers call it from fill;
  // the manager never does.
  virtual void clear() = 0;

protected:
  // The untracked "Prefix" of a writer of trigger objects, with the writer's default.
  static std::string prefixParameter(const edm::ParameterSet& conf, const std::string& defaultPrefix) {
    return conf.getUntrackedParameter<std::string>("Prefix", defaultPrefix);
  }
  static std::string branchName(const std::string& prefix, const std::string& field) { return prefix + "_" + field; }

  // A vector (or vector-of-vectors) branch bound to a member buffer.
  template <typename V>
  static void bookVector(TTree& tree, const std::string& name, V& buffer) {
    tree.Branch(name.c_str(), &buffer, kBufferSize, kSplitLevel);
  }
  // A 32-bit int ("/I") or float ("/F") scalar branch bound to a member.
  template <typename T>
  static void bookScalar(TTree& tree, const std::string& name, T& value) {
    static_assert(std::is_same_v<T, int> || std::is_same_v<T, float>, "scalar branches are int or float");
    const std::string leaves = name + (std::is_same_v<T, int> ? "/I" : "/F");
    tree.Branch(name.c_str(), &value, leaves.c_str(), kBufferSize);
  }
};

using VexelTriggerNtupleFactory = edmplugin::PluginFactory<VexelTriggerNtupleBase*(const edm::ParameterSet&)>;
EDM_DECLARE_PLUGIN_FACTORY(VexelTriggerNtupleFactory);

#endif
