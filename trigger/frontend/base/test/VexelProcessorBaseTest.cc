/*
 * Checks how processors are created by name through a plugin factory, and what the base class does
 * with the name, the geometry pointer and the event setup. A minimal processor is registered at
 * namespace scope, so the factory knows it before a test asks for it. The tests share no objects
 * other than the factories.
 */
#include <gtest/gtest.h>

#include "platform/framework/EventSetup.h"
#include "platform/testing/ExpectThrow.h"
#include "trigger/dataformats/VexelTriggerCell.h"
#include "trigger/frontend/base/VexelProcessorBase.h"

namespace {
  // Appends one trigger cell per digi frame.
  class CountingProcessor : public VexelVFEProcessorBase {
  public:
    explicit CountingProcessor(const edm::ParameterSet& conf) : VexelVFEProcessorBase(conf) {}
    void run(const VexFrameCollection& digis, BXVector<l1t::VexelTriggerCell>& out, const edm::EventSetup&) override {
      // Output goes to bunch crossing 0, and an empty input adds nothing, which the size(0) check
      // below relies on.
      for (std::size_t i = 0; i < digis.size(); ++i)
        out.push_back(0, l1t::VexelTriggerCell());
    }
  };
}  // namespace
EDM_REGISTER_PLUGIN(VexelVFEProcessorBaseFactory, CountingProcessor, "CountingProcessor");

TEST(VexelProcessorBase, CreatedByNameWithItsName) {
  edm::ParameterSet conf;
  conf.addParameter<std::string>("ProcessorName", "CountingProcessor");
  auto p = VexelVFEProcessorBaseFactory::get()->create("CountingProcessor", conf);
  EXPECT_EQ(p->processorName(), "CountingProcessor");
  EXPECT_EQ(p->triggerGeometry(), nullptr);

  // Not overriding eventSetup: the call is accepted and changes nothing.
  edm::EventSetupImpl impl;
  p->eventSetup(impl.eventSetup());
  BXVector<l1t::VexelTriggerCell> out;
  p->run(VexFrameCollection(), out, impl.eventSetup());
  EXPECT_EQ(out.size(0), 0u);

  // Only the address matters here: the test compares the pointer and does not read through it, so
  // no real geometry is built.
  auto* fakeGeometry = reinterpret_cast<const VexelTriggerGeometryBase*>(&conf);
  p->setTriggerGeometry(fakeGeometry);
  EXPECT_EQ(p->triggerGeometry(), fakeGeometry);
}

TEST(VexelProcessorBase, MissingNameOrUnknownProcessorFails) {
  edm::ParameterSet conf;
  // The set has no "ProcessorName" yet, so the constructor itself throws, without the factory
  // being involved.
  EXPECT_THROW(CountingProcessor{conf}, edm::Exception);
  conf.addParameter<std::string>("ProcessorName", "NoSuchProcessor");
  // The parameter is present now, so this failure comes from the factory's lookup of an
  // unregistered name.
  EXPECT_THROW_CATEGORY(VexelVFEProcessorBaseFactory::get()->create("NoSuchProcessor", conf), "PluginNotFound",
                        "VexelVFEProcessorBaseFactory");
}

TEST(VexelProcessorBase, SixFactoryCategories) {
  EXPECT_EQ(VexelVFEProcessorBaseFactory::get()->category(), "VexelVFEProcessorBaseFactory");
  EXPECT_EQ(VexelConcentratorFactory::get()->category(), "VexelConcentratorFactory");
  EXPECT_EQ(VexelBackendLayer1Factory::get()->category(), "VexelBackendLayer1Factory");
  EXPECT_EQ(VexelBackendLayer2Factory::get()->category(), "VexelBackendLayer2Factory");
  EXPECT_EQ(VexelTowerMapFactory::get()->category(), "VexelTowerMapFactory");
  EXPECT_EQ(VexelTowerFactory::get()->category(), "VexelTowerFactory");
}
