/*
 * Drives the generator-event worker by hand through two signal events, in the order a mixing
 * module would use, and reads the frame back without a put. Products are placed directly in the
 * principals' slots, and each is recognised by its number of particles. The first event has a
 * signal under the second tag and two pile-up events; the second has no signal at all.
 */
#include <gtest/gtest.h>

#include <HepMC3/GenParticle.h>

#include <memory>
#include <vector>

#include "mixing/workers/MixingWorker.h"
#include "platform/framework/ModuleKinds.h"
#include "platform/testing/LogCapture.h"

namespace {

  // Holds the worker's declarations and an event built by hand.
  struct Fixture : edm::stream::EDProducer<> {
    void produce(edm::Event&, const edm::EventSetup&) override {}
    edm::ProductRegistry registry;
    unsigned generator = 0, smeared = 0;
    // The indices returned by add are the slot numbers used later to fill the principals.
    Fixture() {
      setModuleDescription("mix", "MixingModule");
      generator = registry.add({typeid(edm::HepMCProduct), "edm::HepMCProduct", "generator", "", "SIM"});
      smeared = registry.add({typeid(edm::HepMCProduct), "edm::HepMCProduct", "generatorSmeared", "", "SIM"});
    }
    // Builds a wrapped generator event with the given number of particles, which serves as its
    // mark.
    static std::unique_ptr<edm::detail::WrapperBase> product(int particles) {
      auto evt = std::make_unique<HepMC::GenEvent>();
      for (int i = 0; i < particles; ++i)
        evt->hepmc3().add_particle(std::make_shared<HepMC3::GenParticle>(HepMC3::FourVector(0, 0, 1, 1), 22, 1));
      return std::make_unique<edm::detail::Wrapper<edm::HepMCProduct>>(
          std::make_unique<edm::HepMCProduct>(std::move(evt)));
    }
  };

  TEST(MixingWorkerHepMC, TakesTheFirstTagThatFindsTheProduct) {
    Fixture f;
    edm::MixingWorkerConfig c;
    c.minBunch = -1;
    c.maxBunch = 1;
    c.label = "generatorSmeared";
    c.tags = {edm::InputTag("generatorSmeared"), edm::InputTag("generator")};
    edm::MixingWorker<edm::HepMCProduct> worker(c, f.producesCollector());
    // The entry for the worker's own product: its label and instance repeat the module description
    // and c.label.
    f.registry.add({typeid(CrossingFrame<edm::HepMCProduct>), "CF", "mix", "generatorSmeared", "SIM"});
    f.registry.setProcessName("SIM");
    f.registry.resolve(f);

    edm::EventPrincipal signal(&f.registry, edm::StreamID(0));
    signal.reset(edm::EventID(1, 1, 4));
    signal.setSlot(f.generator, Fixture::product(1));  // only the second tag finds it
    const edm::Event event(signal, f);
    edm::test::LogCapture capture(edm::Severity::Info);
    worker.createnewEDProduct();
    EXPECT_TRUE(worker.checkSignal(event));
    EXPECT_EQ(capture.count(edm::Severity::Info, "MixingModule"), 1u);
    EXPECT_NE(capture.messages().front().text.find("with InputTag= generator"), std::string::npos);
    worker.addSignals(event);

    edm::EventPrincipal pileUp(&f.registry, edm::StreamID(0));
    worker.setBcrOffset();
    worker.setSourceOffset(0);
    for (int n : {2, 3}) {
      pileUp.reset(edm::EventID(1, 1, 10 + n));
      pileUp.setSlot(f.smeared, Fixture::product(n));  // the first tag finds this one
      // Seven particles would show up in the frame if the second tag were taken although the first
      // finds its product.
      pileUp.setSlot(f.generator, Fixture::product(7));
      worker.addPileups(pileUp, nullptr, 0);
    }
    pileUp.reset(edm::EventID(1, 1, 20));  // read back after the principal is reused
    const auto* frame = worker.frame();
    ASSERT_EQ(frame->getNrPileups(), 2u);
    // 2 and 3 particles, in the order added: each call kept its own copy, though both events went
    // through one principal.
    EXPECT_EQ(frame->getPileups()[0]->GetEvent()->hepmc3().particles().size(), 2u);
    EXPECT_EQ(frame->getPileups()[1]->GetEvent()->hepmc3().particles().size(), 3u);
    // The frame carries the id of the signal event, not of a pile-up event.
    EXPECT_EQ(frame->getEventID(), edm::EventID(1, 1, 4));
    EXPECT_EQ(frame->getNrSignals(), 1u);

    edm::EventPrincipal empty(&f.registry, edm::StreamID(0));
    empty.reset(edm::EventID(1, 1, 5));
    // Drops the message of the first event, so that the next count starts from zero.
    capture.clear();
    worker.createnewEDProduct();
    EXPECT_FALSE(worker.checkSignal(edm::Event(empty, f)));
    EXPECT_EQ(capture.count(edm::Severity::Info, "MixingModule"), 0u);
    worker.addSignals(edm::Event(empty, f));
    // With no product found, the message names the first tag of the list.
    EXPECT_NE(capture.messages().at(0).text.find("!!!!!!! Did not get any signal data for HepMCProduct with "
                                                 "generatorSmeared"),
              std::string::npos);
    EXPECT_EQ(worker.frame()->getNrSignals(), 0u);
  }

}  // namespace
