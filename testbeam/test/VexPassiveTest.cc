/*
 * Drives the passive-volume recorder through its signals with hand-made steps and compares what it
 * produces. Recorder makes it through the factory and fires begin of run and begin of event,
 * step() then sends the deposits, and ProducerHarness collects one product for each configured
 * name fragment. Deposits are given in MeV and records come out in GeV, with a first energy for
 * the volume itself and a total.
 */
#include <gtest/gtest.h>

#include "platform/framework/Exception.h"
#include "platform/framework/MessageLogger.h"
#include "platform/simulation/G4Navigator.h"
#include "platform/simulation/SimWatcherFactory.h"
#include "platform/simulation/test/HandSteps.h"
#include "platform/simulation/test/ProducerHarness.h"
#include "platform/testing/LogCapture.h"
#include "testbeam/passive/VexPassive.h"

namespace {
  // Each entry of names is a fragment searched for in volume names, and their order matters, as a
  // volume goes to the first fragment that fits.
  edm::ParameterSet config(std::vector<std::string> names, const std::string& mother = "EEMother") {
    edm::ParameterSet v;
    v.addParameter<std::vector<std::string>>("LVNames", names);
    v.addParameter<std::string>("MotherName", mother);
    v.addParameter<bool>("IfDD4Hep", false);
    edm::ParameterSet p;
    p.addParameter<edm::ParameterSet>("VexPassive", v);
    return p;
  }

  // A passive recorder made through its maker, with the world of `world` installed at run start.
  struct Recorder {
    // Declared first and so destroyed last, after the watcher and producer that were connected to
    // it.
    SimActivityRegistry registry;
    std::shared_ptr<SimWatcher> watcher;
    std::shared_ptr<SimProducer> producer;
    Recorder(const edm::ParameterSet& p, const G4VPhysicalVolume* world) {
      // One make() call fills both pointers; the tests feed steps through the registry and read
      // products from the producer.
      SimWatcherFactory::get()->create("VexPassive")->make(p, registry, watcher, producer);
      G4TransportationManager tm;
      // This manager exists only inside the constructor, so the world volume has to be picked up
      // while the begin-of-run signal is handled, before any step.
      tm.GetNavigatorForTracking()->SetWorldVolume(world);
      G4TransportationManager::Scope scope(&tm);
      const BeginOfRun run(nullptr);
      registry.beginOfRunSignal_(&run);
      // The number 7 appears again in the log text that the first test expects.
      const G4Event g4event(7);
      const BeginOfEvent event(&g4event);
      registry.beginOfEventSignal_(&event);
    }
    void step(simtest::HandStep& s) { registry.g4StepSignal_(&s.step()); }
  };

  struct Hit {
    std::string name;
    unsigned id;
    // Kept as floats so that records compare exactly with the float literals in the expected
    // lists.
    float energy, total, time;
    bool operator==(const Hit&) const = default;
  };
  std::ostream& operator<<(std::ostream& o, const Hit& h) {
    return o << h.name << " " << h.id << " " << h.energy << " " << h.total << " " << h.time;
  }
  // The pointer is dereferenced at once, so the product must exist.
  std::vector<Hit> hits(const std::vector<PassiveHit>* v) {
    std::vector<Hit> out;
    for (const auto& h : *v)
      out.push_back({h.vname(), h.id(), h.energy(), h.energyTotal(), h.time()});
    return out;
  }
}  // namespace

TEST(VexPassive, ProductsPerFragmentWithOwnAncestorAndMotherAccounting) {
  auto m = simtest::material("Tungsten", 19.3);
  simtest::Volumes v(m.get());
  // World > det:EEMother (copy 2) > det:EEAbsorberW (copy 3) or det:EEPlate (copy 4, unwatched)
  //                               > det:EESupportAbsorber (copy 5: holds both fragments).
  auto inW = v.touchable({{"det:EEAbsorberW", "W", 3}, {"det:EEMother", "M", 2}, {"World", "World", 0}});
  auto inPlate = v.touchable({{"det:EEPlate", "P", 4}, {"det:EEMother", "M", 2}, {"World", "World", 0}});
  auto inBoth = v.touchable({{"det:EESupportAbsorber", "SA", 5}, {"det:EEMother", "M", 2}, {"World", "World", 0}});
  edm::test::LogCapture log;
  // Volumes are counted outwards from the innermost: 0 is the absorber, 1 the mother and 2 the
  // world.
  Recorder r(config({"Absorber", "Support", "Mother"}), inW->GetVolume(2));
  ASSERT_TRUE(r.producer);
  ASSERT_FALSE(log.messages().empty());
  EXPECT_EQ(log.messages().back().text, "VexPassive: =====> Begin event = 7\n");

  simtest::HandStep s1, s2, s3, s4;
  s1.in(inW.get(), m.get()).deposit(2.).at(1., 1.5);      // own W 2003, mother ancestor 2 (track time)
  s2.in(inW.get(), m.get()).deposit(3.).at(4., 5.);       // same copy: sums, first time kept
  s3.in(inPlate.get(), m.get()).deposit(7.).at(2., 2.5);  // unwatched: counts as the mother's own energy
  s4.in(inBoth.get(), m.get()).deposit(11.).at(3., 3.5);  // first fragment wins
  // The order of the steps matters: s1 comes before s2, so their shared record keeps the time 1.5
  // and not 5.
  for (auto* s : {&s1, &s2, &s3, &s4})
    r.step(*s);

  simtest::ProducerHarness h(*r.producer);
  ASSERT_EQ(h.registry().products().size(), 3u);
  h.produce(*r.producer);
  ASSERT_NE(h.get<std::vector<PassiveHit>>("AbsorberPassiveHits"), nullptr);
  // Steps s1 and s2 share id 2003, mother copy 2 times 1000 plus own copy 3, and sum to 2 + 3 = 5
  // MeV. Names are recorded without the "det:" prefix.
  EXPECT_EQ(hits(h.get<std::vector<PassiveHit>>("AbsorberPassiveHits")),
            (std::vector<Hit>{{"EEAbsorberW", 2003, 0.005f, 0.005f, 1.5f},
                              {"EESupportAbsorber", 2005, 0.011f, 0.011f, 3.5f}}));
  // EESupportAbsorber also contains "Support", but "Absorber" is listed earlier and has taken it.
  // A fragment without records still gets its product, an empty one.
  EXPECT_TRUE(h.get<std::vector<PassiveHit>>("SupportPassiveHits")->empty());
  // The mother: ancestor energy of every step under copy 2, the plate's energy as its own under 2004.
  EXPECT_EQ(hits(h.get<std::vector<PassiveHit>>("MotherPassiveHits")),
            (std::vector<Hit>{{"EEMother", 2, 0.f, 0.023f, 1.5f}, {"EEMother", 2004, 0.007f, 0.007f, 2.5f}}));
}

TEST(VexPassive, TrackLeavingTheWorldAndStepsWithoutPostStepPoint) {
  auto m = simtest::material("Copper", 8.96);
  simtest::Volumes v(m.get());
  auto inSupport = v.touchable({{"det:EESupportCu", "S", 6}, {"det:Box", "B", 1}, {"World", "World", 0}});
  Recorder r(config({"Support"}), inSupport->GetVolume(2));
  // Leaving the world: the pre-step kinetic energy is added, copy 0 and the track's time.
  simtest::HandStep out(13, false);
  out.in(inSupport.get(), m.get()).deposit(1.).at(2., 3.);
  // With the deposit of 1 MeV this makes 1000 MeV, the 1.0 GeV expected below.
  out.pre().SetKineticEnergy(999.);
  // This flag is what separates the two steps, as neither has a post-step point: with it the
  // kinetic energy is added and the id is 0, without it the id is 1006, from box copy 1 and own
  // copy 6.
  out.step().SetLastStepFlag(true);
  r.step(out);
  // No post-step point, but not the last step in its volume: the track's time stands in.
  simtest::HandStep noPost(13, false);
  noPost.in(inSupport.get(), m.get()).deposit(4.).at(6., 8.);
  r.step(noPost);
  simtest::ProducerHarness h(*r.producer);
  h.produce(*r.producer);
  EXPECT_EQ(hits(h.get<std::vector<PassiveHit>>("SupportPassiveHits")),
            (std::vector<Hit>{{"EESupportCu", 0, 1.0f, 1.0f, 3.f}, {"EESupportCu", 1006, 0.004f, 0.004f, 8.f}}));
}

TEST(VexPassive, NoWorldWarnsAndStillRecords) {
  auto m = simtest::material("Copper", 8.96);
  simtest::Volumes v(m.get());
  auto in = v.touchable({{"lab:ColdPlate", "C", 1}, {"World", "World", 0}});
  edm::test::LogCapture log;
  Recorder r(config({"Cold"}), nullptr);
  // Searches all captured messages, since the begin-of-event line is logged as well and the
  // warning's position should not matter.
  bool warned = false;
  for (const auto& msg : log.messages())
    warned |= msg.severity == edm::Severity::Warning && msg.category == "VexSim" &&
              msg.text == "Cannot find top level volume\n";
  EXPECT_TRUE(warned);
  simtest::HandStep s;
  s.in(in.get(), m.get()).deposit(5.).at(1.);
  r.step(s);
  simtest::ProducerHarness h(*r.producer);
  h.produce(*r.producer);
  EXPECT_EQ(hits(h.get<std::vector<PassiveHit>>("ColdPassiveHits")),
            (std::vector<Hit>{{"ColdPlate", 0, 0.005f, 0.005f, 1.f}}));
  // A new event empties the table: an event with no deposits puts an empty vector.
  const G4Event g4event(8);
  const BeginOfEvent event(&g4event);
  // Uses the same recorder and harness again, so the ColdPlate record of the first event would
  // show up if the table were not emptied.
  r.registry.beginOfEventSignal_(&event);
  h.produce(*r.producer);
  EXPECT_TRUE(h.get<std::vector<PassiveHit>>("ColdPassiveHits")->empty());
  // The VexPassive block is mandatory, and without it construction already fails.
  EXPECT_THROW(Recorder(edm::ParameterSet(), nullptr), edm::Exception);
  EXPECT_EQ(VexPassive::label("Absorber"), "AbsorberPassiveHits");
}
