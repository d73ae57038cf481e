/*
 * Checks the simulation layer by layer, from geometry text to calorimeter hits. Geometry tests
 * parse JSON, often an edited copy of one shared stack, and query the result. Engine tests connect
 * an observer to the engine's registry first, then fire a primary and compare call order, volume
 * sequence or energy sum with values worked out by hand. Detector tests bypass the engine and hand
 * steps straight to a small detector class. That class also has a maker registered under the
 * detector name used in the shared geometry, so the catalog and the factory can be tested against
 * the same name.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/framework/Exception.h"
#include "platform/simulation/BoxGeometry.h"
#include "platform/simulation/CaloSD.h"
#include "platform/simulation/G4Navigator.h"
#include "platform/simulation/SensitiveDetectorMakerBase.h"
#include "platform/simulation/SimPhysics.h"
#include "platform/simulation/SimWatcherFactory.h"
#include "platform/simulation/SteppingEngine.h"
#include "platform/simulation/test/HandSteps.h"

namespace {
  // World of air with two slabs along z: 10 mm of silicon (copy 7, sensitive) at z = 100 and a
  // 35 mm tungsten block (copy 3) holding a 1 mm silicon layer (copy 9) at z = 200.
  const char* kGeometry = R"({
    "world": "World",
    "materials": {
      "Air": { "density": 0.0012, "Z": 7.3, "A": 14.6, "radiationLength": 303900, "interactionLength": 747600,
               "meanExcitation": 85.7 },
      "Silicon": { "density": 2.329, "Z": 14, "A": 28.0855, "radiationLength": 93.7, "interactionLength": 465.2,
                   "meanExcitation": 173 },
      "Tungsten": { "density": 19.3, "Z": 74, "A": 183.84, "radiationLength": 3.504, "interactionLength": 99.46,
                    "meanExcitation": 727 } },
    "volumes": [
      { "name": "World", "material": "Air", "halfSize": [100, 100, 500],
        "daughters": [ { "volume": "Slab", "copy": 7, "position": [0, 0, 100] },
                       { "volume": "Block", "name": "BlockPV", "copy": 3, "position": [0, 0, 200] } ] },
      { "name": "Slab", "material": "Silicon", "halfSize": [50, 50, 5],
        "sensitive": { "detector": "TestCaloDetector", "readout": "SlabHits" } },
      { "name": "Block", "material": "Tungsten", "halfSize": [50, 50, 17.5],
        "daughters": [ { "volume": "Inner", "copy": 9, "position": [0, 0, 0] } ] },
      { "name": "Inner", "material": "Silicon", "halfSize": [50, 50, 0.5] } ] })";

  // Observes five signals at once and writes them into one list, so a test can check the order
  // between different signals and not just their number. One object serves one event: nothing is
  // cleared at the start of the next, and edep would go on summing.
  struct Recorder : Observer<const BeginOfEvent*>,
                    Observer<const BeginOfTrack*>,
                    Observer<const G4Step*>,
                    Observer<const EndOfTrack*>,
                    Observer<const EndOfEvent*> {
    std::vector<std::string> calls;
    // Physical-volume name of the pre-step point, one entry per step, so a volume crossed in
    // several steps appears several times in a row.
    std::vector<std::string> volumes;
    double edep = 0;
    bool leftWorld = false;
    void update(const BeginOfEvent* e) override { calls.push_back("event " + std::to_string((*e)()->GetEventID())); }
    void update(const BeginOfTrack*) override { calls.push_back("track"); }
    void update(const G4Step* s) override {
      calls.push_back("step");
      volumes.push_back(s->GetPreStepPoint()->GetPhysicalVolume()->GetName());
      edep += s->GetTotalEnergyDeposit();
      // A null next volume means that the step ends outside the world. The flag then also requires
      // that the step is marked last in its volume and that the post-step point has no material. A
      // track that stops inside the world leaves it false.
      if (!s->GetTrack()->GetNextVolume()) {
        leftWorld = s->IsLastStepInVolume() && s->GetPostStepPoint()->GetMaterial() == nullptr;
      }
    }
    void update(const EndOfTrack*) override { calls.push_back("end track"); }
    void update(const EndOfEvent*) override { calls.push_back("end event"); }
  };

  // Supplies the unit number that CaloSD leaves to its subclasses. The slice and ignore arguments
  // go straight through: the first is the width of a time slice in ns, the second merges the
  // deposits of different tracks.
  class TestCaloSD : public CaloSD {
  public:
    TestCaloSD(const std::string& name, const SensitiveDetectorCatalog& c, const edm::ParameterSet& p,
               const SimTrackManager* m, float slice = 1, bool ignore = false)
        : CaloSD(name, c, p, m, slice, ignore) {}
    uint32_t setDetUnitId(const G4Step* s) override {
      // Level 0 is the innermost volume, so a step in copy 5 gets unit 105. The offset keeps unit
      // numbers distinct from bare copy numbers in the checks.
      return 100 + uint32_t(s->GetPreStepPoint()->GetTouchable()->GetReplicaNumber(0));
    }
  };

  class TestCaloMaker : public SensitiveDetectorMakerBase {
  public:
    TestCaloMaker(const edm::ParameterSet&, edm::ConsumesCollector) {}
    std::unique_ptr<SensitiveCaloDetector> make(const std::string& name, const SensitiveDetectorCatalog& c,
                                                const edm::ParameterSet& p, const SimTrackManager* m,
                                                SimActivityRegistry& reg) const override {
      auto sd = std::make_unique<TestCaloSD>(name, c, p, m);
      // Connected here because the detector learns of event boundaries only through the registry.
      // The caller gets ownership while the registry is given a plain pointer, so the detector has
      // to live as long as signals are sent.
      reg.connectAll(static_cast<CaloSD*>(sd.get()));
      return sd;
    }
  };
  SIM_REGISTER_SENSITIVE_DETECTOR(TestCaloMaker, "TestCaloDetector");

  // A mu- with the given kinetic energy in GeV, starting at z = -400 and flying along +z. That is
  // inside the world (half length 500) and ahead of both slabs, so with x and y at 0 it crosses
  // everything.
  SteppingEngine::Primary muon(double gev, double x = 0, double y = 0) {
    return {13, gev * CLHEP::GeV, G4ThreeVector(x, y, -400), G4ThreeVector(0, 0, 1)};
  }
}  // namespace

TEST(BoxGeometry, ReadsVolumesPlacementsAndCatalog) {
  auto g = BoxGeometry::fromJsonText(kGeometry);
  EXPECT_EQ(g->world()->GetName(), "World");
  EXPECT_EQ(g->logicalVolume("Block")->GetNoDaughters(), 1u);
  EXPECT_EQ(g->logicalVolume("Block")->GetDaughter(0)->GetCopyNo(), 9);
  // A daughter's "name" entry overrides the physical name. Without one the volume's own name is
  // used, which is why the slab is still called "Slab" in the stepping tests.
  EXPECT_EQ(g->world()->GetLogicalVolume()->GetDaughter(1)->GetName(), "BlockPV");
  EXPECT_EQ(g->catalog().classNames(), std::vector<std::string>{"TestCaloDetector"});
  EXPECT_EQ(g->catalog().logicalNames("SlabHits"), std::vector<std::string>{"Slab"});
  EXPECT_NEAR(g->material("Tungsten")->GetRadlen(), 3.504 * CLHEP::mm, 1e-12);
  EXPECT_NEAR(g->material("Silicon")->GetDensityInGramPerCm3(), 2.329, 1e-12);
}

// Each case makes one edit that breaks one rule of the format. For the overlap, the slab fills z
// from 95 to 105 and the block moved to 104 starts at 86.5. For the protrusion, a slab centred at
// x = 80 with half width 50 reaches 130, beyond the world's 100.
TEST(BoxGeometry, FaultsAreNamedErrors) {
  struct Case {
    std::string from, to, message;
  } cases[] = {
      {R"("material": "Tungsten", "halfSize": [50, 50, 17.5])", R"("material": "Lead", "halfSize": [50, 50, 17.5])",
       "unknown material 'Lead'"},
      {R"("position": [0, 0, 200])", R"("position": [0, 0, 104])", "overlap"},
      {R"("position": [0, 0, 100])", R"("position": [80, 0, 100])", "sticks out"},
      {R"("volume": "Inner", "copy": 9)", R"("volume": "Block", "copy": 9)", "contains itself"},
      {R"("halfSize": [50, 50, 0.5])", R"("halfSize": [50, 0, 0.5])", "halfSize must be three positive"},
      {R"("world": "World")", R"("world": "Nowhere")", "\"world\""},
      {R"("volume": "Slab")", R"("volume": "Slob")", "unknown volume 'Slob'"},
      {R"("interactionLength": 99.46)", R"("interactionLength": "long")", "\"interactionLength\" must be a number"},
  };
  for (const auto& c : cases) {
    std::string text = kGeometry;
    const auto pos = text.find(c.from);
    // Stops the test if the shared geometry was reworded and the text to replace is gone;
    // replace() at npos would throw std::out_of_range instead.
    ASSERT_NE(pos, std::string::npos) << c.from;
    text.replace(pos, c.from.size(), c.to);
    try {
      BoxGeometry::fromJsonText(text, "geo.json");
      ADD_FAILURE() << "no error for " << c.to;
    } catch (const vyr::Exception& e) {
      EXPECT_EQ(e.category(), "BadGeometryFile");
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("geo.json"), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(BoxGeometry::fromJsonText("{ not json", "x.json"), vyr::Exception);
  EXPECT_THROW(BoxGeometry::fromFile("/nonexistent/geometry.json"), vyr::Exception);
}

// The point z = 200.2 lies in the inner layer (199.5 to 200.5), itself inside the block (182.5 to
// 217.5). Levels count outwards from 0, so depth 2 means three valid levels, and asking for level
// 3 throws.
TEST(SteppingEngine, LocatesPointsWithTheirHistory) {
  SteppingEngine engine(BoxGeometry::fromJsonText(kGeometry));
  const G4TouchableHistory* t = engine.locate(G4ThreeVector(0, 0, 200.2));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetHistoryDepth(), 2);
  EXPECT_EQ(t->GetVolume(0)->GetName(), "Inner");
  EXPECT_EQ(t->GetCopyNumber(0), 9);
  EXPECT_EQ(t->GetReplicaNumber(1), 3);
  EXPECT_EQ(t->GetVolume(2)->GetName(), "World");
  EXPECT_THROW(t->GetReplicaNumber(3), vyr::Exception);
  EXPECT_EQ(engine.locate(G4ThreeVector(0, 0, 100))->GetVolume(0)->GetName(), "Slab");
  EXPECT_EQ(engine.locate(G4ThreeVector(0, 0, 0))->GetHistoryDepth(), 0);
  EXPECT_EQ(engine.locate(G4ThreeVector(0, 0, 600)), nullptr);
  // Compares pointers, not contents: code that keeps a touchable may recognise a volume by its
  // address.
  EXPECT_EQ(engine.locate(G4ThreeVector(0, 0, 200.2)), t);  // touchables are made once
}

TEST(SteppingEngine, MuonStepsThroughEveryVolumeAndLeavesTheWorld) {
  SteppingEngine engine(BoxGeometry::fromJsonText(kGeometry));
  Recorder r;
  engine.registry().connectAll(&r);
  engine.simulateEvent(5, {muon(150)});
  ASSERT_GE(r.calls.size(), 4u);
  EXPECT_EQ(r.calls.front(), "event 5");
  EXPECT_EQ(r.calls[1], "track");
  EXPECT_EQ(r.calls[r.calls.size() - 2], "end track");
  EXPECT_EQ(r.calls.back(), "end event");
  // World, slab, world, block, inner, block, world (then out).
  std::vector<std::string> distinct;
  // Folds runs of equal names, since a volume may take more than one step; only the order of the
  // volumes is fixed.
  for (const auto& v : r.volumes)
    if (distinct.empty() || distinct.back() != v)
      distinct.push_back(v);
  EXPECT_EQ(distinct, (std::vector<std::string>{"World", "Slab", "World", "BlockPV", "Inner", "BlockPV", "World"}));
  EXPECT_TRUE(r.leftWorld);
  // Energy lost: the restricted mean loss over 11 mm of silicon and 34 mm of tungsten (and air).
  const auto& g = engine.geometry();
  const double mu = 105.6583755, e = 150 * CLHEP::GeV;
  // Silicon is the 10 mm slab plus the 1 mm inner layer; tungsten is the 35 mm block less that
  // layer. The last argument, 1 MeV, must equal the engine's default DeltaRayCut. The air is left
  // out: about 855 mm of it is 0.1 g/cm2 against some 68 g/cm2 of solid, well inside the 1%
  // tolerance.
  const double expected = 11 * simphysics::restrictedDEDX(*g.material("Silicon"), mu, -1, e, 1.) +
                          34 * simphysics::restrictedDEDX(*g.material("Tungsten"), mu, -1, e, 1.);
  EXPECT_NEAR(r.edep, expected, 0.01 * expected);
  // One primary and no secondaries leave one track in the manager.
  EXPECT_EQ(engine.trackManager().size(), 1u);
}

TEST(SteppingEngine, ElectronShowerDepositsItsEnergyInDenseMaterial) {
  // A long tungsten world contains the whole shower: the deposits add up to the beam energy.
  auto g = BoxGeometry::fromJsonText(R"({ "world": "W", "materials": { "Tungsten": { "density": 19.3, "Z": 74,
      "A": 183.84, "radiationLength": 3.504, "interactionLength": 99.46, "meanExcitation": 727 } },
      "volumes": [ { "name": "W", "material": "Tungsten", "halfSize": [100, 100, 500] } ] })");
  SteppingEngine engine(g);
  Recorder r;
  engine.registry().connectAll(&r);
  // Starts 1 mm inside the near face with 999 mm of tungsten ahead, about 285 radiation lengths.
  engine.simulateEvent(1, {{11, 50 * CLHEP::GeV, G4ThreeVector(0, 0, -499), G4ThreeVector(0, 0, 1)}});
  // The tolerance is 0.05 MeV. A shower ends once less than 1e-4 of its energy is left, here up to
  // 5 MeV, so the sum fits only if that remainder is deposited as well.
  EXPECT_NEAR(r.edep, 50 * CLHEP::GeV, 1e-6 * 50 * CLHEP::GeV);
  EXPECT_FALSE(r.leftWorld);
  EXPECT_THROW(engine.simulateEvent(2, {{99999, 1., G4ThreeVector(), G4ThreeVector(0, 0, 1)}}), vyr::Exception);
}

TEST(SimPhysics, IonisationMinimumAndShowerProfile) {
  auto g = BoxGeometry::fromJsonText(kGeometry);
  const G4Material& si = *g->material("Silicon");
  // Unrestricted loss at beta gamma = 3.5 (near the minimum): 1.66 MeV cm2/g in silicon.
  const double mu = 105.6583755, ekin = mu * (std::sqrt(1 + 3.5 * 3.5) - 1);
  // A cut of 1e9 MeV lies far above any possible energy transfer, so the loss is unrestricted.
  // Dividing by MeV/cm and then by the density gives MeV cm2/g.
  const double dedx = simphysics::restrictedDEDX(si, mu, 1, ekin, 1e9) / (CLHEP::MeV / CLHEP::cm) / 2.329;
  EXPECT_NEAR(dedx, 1.664, 0.05);  // within 3%: no density effect at the minimum
  // A lower cut leaves out more of the hard collisions, so the restricted loss must fall.
  EXPECT_LT(simphysics::restrictedDEDX(si, mu, 1, ekin, 0.1), simphysics::restrictedDEDX(si, mu, 1, ekin, 1e9));
  EXPECT_EQ(simphysics::restrictedDEDX(si, mu, 0, ekin, 1.), 0.);
  simphysics::ShowerProfile p;
  p.start(100 * CLHEP::GeV, simphysics::criticalEnergy(*g->material("Tungsten")), false);
  // (a - 1) / b is the depth of the shower maximum in radiation lengths. The critical energy is
  // 610 / (74 + 1.24) = 8.1 MeV, so 100 GeV gives ln(12335) - 0.5, about 8.9.
  EXPECT_NEAR((p.a() - 1) / p.b(), std::log(100e3 / (610 / 75.24)) - 0.5, 1e-9);
  EXPECT_EQ(p.fractionBefore(0), 0.);
  EXPECT_GT(p.fractionBefore(60), 0.99999);
}

// A hit is keyed by unit, time slice and, unless tracks are ignored, track. With tracks kept, the
// deposits of 1 and 2 MeV share a hit, and those of 4, 8 and 16 MeV open one each: 4 hits. With
// tracks ignored, the 16 MeV joins the first hit, making 19 MeV and 3 hits.
TEST(CaloSD, HitsPerUnitTimeSliceAndTrack) {
  auto si = simtest::material("Silicon");
  simtest::Volumes v(si.get());
  auto t5 = v.touchable({{"L", "L", 5}, {"W", "W", 0}});
  auto t6 = v.touchable({{"L", "L", 6}, {"W", "W", 0}});
  SensitiveDetectorCatalog catalog;
  SimTrackManager manager;
  edm::ParameterSet p;
  p.addParameter<edm::ParameterSet>("CaloSD", edm::ParameterSet().addParameter<double>("TmaxHit", 100.));
  struct Case {
    bool ignoreTrack;
    std::size_t hits;
  };
  for (const Case c : {Case{false, 4}, Case{true, 3}}) {
    TestCaloSD sd("Hits", catalog, p, &manager, 10.f, c.ignoreTrack);
    const BeginOfEvent begin(nullptr);
    sd.update(&begin);
    auto add = [&](const G4VTouchable* t, double e, double time, int track, int pdg = 13) {
      simtest::HandStep s(pdg);
      s.in(t, si.get()).deposit(e).at(time);
      // HandStep gives its track the ID 1, so the wanted one is set before the detector sees the
      // step.
      s.track().SetTrackID(track);
      sd.ProcessHits(&s.step(), nullptr);
    };
    add(t5.get(), 1., 1., 1);
    add(t5.get(), 2., 9., 1);      // same slice [0, 10)
    add(t5.get(), 4., 12., 1);     // next slice
    add(t6.get(), 8., 3., 1, 11);  // electromagnetic
    add(t5.get(), 16., 5., 2);     // second track
    add(t5.get(), 0., 5., 3);      // nothing
    add(t6.get(), 32., 150., 1);   // beyond TmaxHit: dropped at the end of the event
    const EndOfEvent end(nullptr);
    sd.update(&end);
    PCaloHitContainer out;
    sd.fillHits(out, "Hits");
    // Asking for a read-out name the detector does not serve must add nothing; the size check
    // below would show it.
    sd.fillHits(out, "Other");
    ASSERT_EQ(out.size(), c.hits);
    EXPECT_EQ(out[0].id(), 105u);
    EXPECT_FLOAT_EQ(out[0].energy(), c.ignoreTrack ? 0.019f : 0.003f);  // GeV
    EXPECT_FLOAT_EQ(out[0].time(), 1.f);
    // Index 2 is the electron's hit in both cases, as the output keeps the order in which hits
    // were first made. The second track's hit, when separate, comes after it.
    EXPECT_FLOAT_EQ(out[2].energyEM(), 0.008f);
    // The deposit at 150 ns still counts in hits(), although fillHits leaves it out.
    EXPECT_EQ(sd.hits().size(), c.hits + 1);
  }
}

TEST(CaloSD, BirksAttenuation) {
  auto si = simtest::material("Silicon");
  simtest::Volumes v(si.get());
  auto t = v.touchable({{"L", "L", 1}});
  SensitiveDetectorCatalog catalog;
  TestCaloSD sd("Hits", catalog, edm::ParameterSet(), nullptr);
  const double kB = 0.0052 * 6.241509074460761e19;  // g/(MeV cm2) in internal units
  struct Case {
    int pdg;
    double edep, length, expected;
  };
  const double rho = 2.329 * CLHEP::g / CLHEP::cm3;
  // The gram unit cancels, leaving k = 0.052 / 2.329, about 0.0223 mm/MeV. The muon's 2 MeV over 1
  // mm then gives 1 / 1.0447, about 0.957.
  const double k = kB / rho;  // mm/MeV
  // Neutral particles and steps of zero length are not attenuated; the latter have no loss per
  // length to compute. For the doubly charged helium nucleus k is divided by the last parameter,
  // 0.5, in both the linear and the quadratic term, so k * 2 becomes k * 4.
  for (const Case c :
       {Case{13, 2., 1., 1. / (1 + k * 2 + 1.5e-6 * (k * 2) * (k * 2))}, Case{22, 2., 1., 1.}, Case{13, 2., 0., 1.},
        Case{1000020040, 2., 1., 1. / (1 + k * 2 / 0.5 + 1.5e-6 * (k * 4) * (k * 4))}}) {
    simtest::HandStep s(c.pdg);
    s.in(t.get(), si.get()).deposit(c.edep, c.length);
    EXPECT_NEAR(sd.getAttenuation(&s.step(), kB, 1.5e-6, 0.5), c.expected, 1e-12) << c.pdg;
  }
}

TEST(SimFactories, CreateByNameAndConnectInSignalOrder) {
  EXPECT_TRUE(SensitiveDetectorPluginFactory::get()->has("TestCaloDetector"));
  edm::ModuleBase module;
  EXPECT_THROW(SensitiveDetectorPluginFactory::get()->create("NoSuchDetector", edm::ParameterSet(),
                                                             edm::ConsumesCollector(&module)),
               vyr::Exception);
  EXPECT_THROW(SimWatcherFactory::get()->create("NoSuchWatcher"), vyr::Exception);
  SimActivityRegistry reg;
  Recorder r;
  reg.connectAll(&r);
  // Only observed signals are listed; the recorder has no run observer, so no run signal appears.
  EXPECT_EQ(reg.connections(),
            (std::vector<std::string>{"BeginOfEvent", "BeginOfTrack", "Step", "EndOfTrack", "EndOfEvent"}));
}

// The transportation manager is reached through a static accessor, so the engine sets its world
// for the length of a call and takes it away again. An observer sees the navigator's world during
// beginRun; afterwards it is null.
TEST(G4TransportationManager, EngineInstallsItsWorldDuringItsCalls) {
  struct WorldProbe : Observer<const BeginOfRun*> {
    const G4VPhysicalVolume* seen = nullptr;
    void update(const BeginOfRun*) override {
      seen = G4TransportationManager::GetTransportationManager()->GetNavigatorForTracking()->GetWorldVolume();
    }
  } probe;
  SteppingEngine engine(BoxGeometry::fromJsonText(kGeometry));
  engine.registry().connect(&probe);
  engine.beginRun(1);
  EXPECT_EQ(probe.seen, engine.geometry().world());
  EXPECT_EQ(G4TransportationManager::GetTransportationManager()->GetNavigatorForTracking()->GetWorldVolume(), nullptr);
}

TEST(BoxGeometry, GridWalkFindsTheSameDaughterAsAFullScan) {
  // 6 x 5 x 4 boxes of 8 x 6 x 3 mm on a pitch of 10 mm, inside an air box: a grid volume.
  std::string daughters;
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 5; ++j)
      for (int k = 0; k < 4; ++k)
        daughters += std::string(daughters.empty() ? "" : ",") + R"({ "volume": "Cell", "copy": )" +
                     std::to_string(100 * i + 10 * j + k) + R"(, "position": [)" + std::to_string(10 * i - 25) + ", " +
                     std::to_string(10 * j - 20) + ", " + std::to_string(10 * k - 15) + "] }";
  auto g = BoxGeometry::fromJsonText(R"({ "world": "Box", "materials": { "Air": { "density": 0.0012, "Z": 7.3,
      "A": 14.6, "radiationLength": 303900, "interactionLength": 747600, "meanExcitation": 85.7 } },
      "volumes": [ { "name": "Box", "material": "Air", "halfSize": [40, 40, 40], "daughters": [)" +
                                     daughters + R"(] },
                   { "name": "Cell", "material": "Air", "halfSize": [4, 3, 1.5] } ] })");
  const G4LogicalVolume* box = g->logicalVolume("Box");
  // Brute-force reference that relies on daughterAt alone. The range of 200 mm exceeds the box
  // diagonal of 138.6 mm, so a ray that finds nothing has left the box; it then returns 1e9.
  auto scan = [&](const G4ThreeVector& p, const G4ThreeVector& d) {
    // March along the ray in small steps: the first point inside a cell gives the entry distance.
    double best = 1e9;
    for (double t = 0; t < 200; t += 0.01)
      if (g->daughterAt(box, p + t * d) >= 0) {
        best = t;
        break;
      }
    return best;
  };
  std::uint64_t state = 12345;
  auto uniform = [&](double lo, double hi) {
    // A fixed-seed linear congruential generator, wrapping modulo 2^64, so a failure can be
    // repeated. The top 53 bits divided by 2^53 give a double in [0, 1).
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return lo + (hi - lo) * double(state >> 11) / double(1ULL << 53);
  };
  int compared = 0;
  for (int n = 0; n < 300; ++n) {
    const G4ThreeVector p(uniform(-39, 39), uniform(-39, 39), uniform(-39, 39));
    // A start inside a cell has no entry distance to compare.
    if (g->daughterAt(box, p) >= 0)
      continue;
    const G4ThreeVector d = G4ThreeVector(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)).unit();
    const double grid = g->distanceToDaughters(box, p, d, 1e9);
    const double full = scan(p, d);
    if (full < 1e9)
      EXPECT_NEAR(grid, full, 0.011) << p << " " << d;
    else
      EXPECT_GT(grid, 60.) << p << " " << d;
    ++compared;
  }
  // Guards against a test that skips nearly everything. The cells fill about 3.6% of the sampled
  // volume, so roughly 289 of 300 starts should remain.
  EXPECT_GT(compared, 200);
}
