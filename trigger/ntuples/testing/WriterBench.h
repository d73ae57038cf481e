#ifndef TRIGGER_NTUPLES_TESTING_WRITERBENCH_H
#define TRIGGER_NTUPLES_TESTING_WRITERBENCH_H

// Drives ntuple writers outside a job: a tree of its own, an event with the products a test
// puts in it, an event setup, and a stand-in for the module the writers declare inputs through.
//
//   ntuple_test::WriterBench bench;
//   bench.declare<BXVector<l1t::VexelTower>>("towers");          // before initialize
//   auto writer = bench.create("VexelTriggerNtupleVexTowers", conf);   // created and initialised
//   bench.newEvent(edm::EventID(1, 1, 5));
//   bench.put("towers", towers);
//   bench.fill();                                                 // every writer, then the tree
//   EXPECT_EQ(bench.branch<std::vector<float>>("tower_pt"), ...);
//
// Branch values are read from the buffers the branches are bound to, as the next tree Fill reads
// them. Products put with `put` can be referenced with edm::Ptr through the returned handle.

#include <memory>
#include <string>
#include <vector>

#include "platform/framework/Event.h"
#include "platform/framework/EventSetup.h"
#include "platform/framework/Exception.h"
#include "platform/framework/Handle.h"
#include "platform/framework/ModuleBase.h"
#include "platform/framework/ParameterSet.h"
#include "platform/framework/TypeName.h"
#include "platform/rootio/TTree.h"
#include "trigger/ntuples/base/VexelTriggerNtupleBase.h"

namespace ntuple_test {

  class WriterBench {
  public:
    WriterBench() : tree_(std::make_unique<TTree>("VexelTriggerNtuple", "VexelTriggerNtuple", 99)) {
      registry_.setProcessName("TEST");
    }

    // A product the events may hold, by "label" or "label:instance".
    template <typename T>
    WriterBench& declare(const std::string& tag) {
      const edm::InputTag t(tag);
      registry_.add({typeid(T), edm::typeName<T>(), t.label(), t.instance(), "TEST"});
      return *this;
    }

    // A writer created from the factory and initialised on the bench's tree; the bench owns it
    // and fills it.
    VexelTriggerNtupleBase& create(const std::string& name, const edm::ParameterSet& conf) {
      writers_.push_back(VexelTriggerNtupleFactory::get()->create(name, conf));
      writers_.back()->initialize(*tree_, conf, module_.consumesCollector());
      return *writers_.back();
    }

    // Starts an event without products.
    void newEvent(const edm::EventID& id = edm::EventID(1, 1, 1)) {
      if (!principal_) {
        registry_.resolve(module_);
        principal_ = std::make_unique<edm::EventPrincipal>(&registry_, edm::StreamID(0));
      }
      principal_->reset(id);
    }

    template <typename T>
    edm::Handle<T> put(const std::string& tag, T product) {
      const int index = registry_.find(typeid(T), edm::InputTag(tag));
      if (index < 0)
        throw vyr::Exception("TestSetup") << "product " << edm::typeName<T>() << " '" << tag << "' was not declared";
      auto owned = std::make_unique<T>(std::move(product));
      const T* raw = owned.get();
      principal_->setSlot(static_cast<unsigned>(index), std::make_unique<edm::detail::Wrapper<T>>(std::move(owned)));
      return edm::Handle<T>(raw, edm::ProductID(index + 1));
    }

    edm::Event event() const { return edm::Event(*principal_, module_); }
    edm::EventSetup eventSetup() const { return setup.eventSetup(); }

    // Every writer's fill in creation order, then one tree entry.
    void fill() {
      const auto e = event();
      for (auto& w : writers_)
        w->fill(e, eventSetup());
      tree_->Fill();
    }

    // The inputs the writers declared, as "label:instance" tags.
    std::vector<std::string> consumed() const {
      std::vector<std::string> tags;
      for (const auto& c : module_.consumedProducts())
        tags.push_back(c.tag.label() + ":" + c.tag.instance());
      return tags;
    }

    TTree& tree() { return *tree_; }
    bool hasBranch(const std::string& name) const { return tree_->GetBranch(name.c_str()) != nullptr; }
    std::vector<std::string> branchNames() const {
      std::vector<std::string> names;
      for (int i = 0; i < tree_->GetNbranches(); ++i)
        names.emplace_back(tree_->GetBranchAt(i)->GetName());
      return names;
    }
    // The buffer a branch is bound to, as type V (the branch's own type).
    template <typename V>
    const V& branch(const std::string& name) const {
      const TBranch* b = tree_->GetBranch(name.c_str());
      if (!b)
        throw vyr::Exception("TestSetup") << "no branch '" << name << "'";
      return *reinterpret_cast<const V*>(b->GetAddress());
    }

    edm::EventSetupImpl setup;

  private:
    struct Module : edm::ModuleBase {};

    edm::ProductRegistry registry_;
    Module module_;
    std::unique_ptr<edm::EventPrincipal> principal_;
    std::unique_ptr<TTree> tree_;
    std::vector<std::unique_ptr<VexelTriggerNtupleBase>> writers_;
  };

}  // namespace ntuple_test

#endif
