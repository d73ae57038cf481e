/*
 * Checks the silicon detector from its static id packing up to finished PCaloHits, without a
 * Geant4 run. config() and make() build a detector through the plugin factory, and hand-made steps
 * are then passed straight to its methods. For a full event the order matters: begin of event, the
 * steps, end of event, and only then fillHits.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <tuple>

#include "platform/framework/Exception.h"
#include "platform/framework/MessageLogger.h"
#include "platform/simulation/SensitiveDetectorMakerBase.h"
#include "platform/simulation/test/HandSteps.h"
#include "platform/testing/LogCapture.h"
#include "testbeam/sd01/VexelTB16SD01.h"

namespace {
  // Formats with the default stream precision of six digits, so the expected log text carries kB
  // as 8.11396e+17 and not with all its digits.
  std::string str(double v) {
    std::ostringstream os;
    os << v;
    return os.str();
  }

  edm::ParameterSet config(bool useBirk, const std::string& material = "Silicon") {
    edm::ParameterSet tb;
    tb.addParameter<std::string>("Material", material);
    tb.addParameter<bool>("UseBirkLaw", useBirk);
    // The tests expect kB to be this value times 6.241509074460761e19, about 8.11e17, while C2 and
    // C3 are used as given.
    tb.addParameter<double>("BirkC1", 0.013);
    tb.addParameter<double>("BirkC2", 9.6e-6);
    tb.addParameter<double>("BirkC3", 1.0);
    edm::ParameterSet p;
    p.addParameter<edm::ParameterSet>("VexelTestBeamSD", tb);
    return p;
  }

  // The module, maker and catalog live only inside this call, while the detector is used after it
  // returns. The registry belongs to the caller, and the tests declare it before the detector so
  // that it is destroyed later.
  std::unique_ptr<SensitiveCaloDetector> make(const edm::ParameterSet& p, SimActivityRegistry& reg) {
    edm::ModuleBase module;
    auto maker = SensitiveDetectorPluginFactory::get()->create("VexelTB1601SensitiveDetector", edm::ParameterSet(),
                                                               edm::ConsumesCollector(&module));
    SensitiveDetectorCatalog catalog;
    return maker->make("VexelHitsEE", catalog, p, nullptr, reg);
  }
}  // namespace

TEST(VexelTB16SD01, PackedIdTable) {
  // The ids show the layout: detector from bit 28, layer from bit 21, y sign in bit 19, |y| from
  // bit 10, x sign in bit 9 and |x| in bits 0 to 8. For (1, 5, -3, 4) that is 0x10000000 +
  // 0xa00000 + 0x1000 + 0x200 + 3 = 0x10a01203.
  struct Case {
    int det, lay, x, y;
    uint32_t id;
    // Coordinates expected after unpacking; they differ from x and y where packing drops bits, as
    // 512 comes back as 0.
    int ux, uy;
  } cases[] = {
      {1, 5, -3, 4, 0x10a01203u, -3, 4},
      {2, 7, 511, -511, 0x20effdffu, 511, -511},
      {1, 0, 512, 0, 0x10000000u, 0, 0},  // magnitudes keep their low 9 bits
      {15, 127, 0, 0, 0xffe00000u, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VexelTB16SD01::packIndex(c.det, c.lay, c.x, c.y), c.id) << c.det << " " << c.lay;
    int det, lay, x, y;
    // Unpacks the literal id and not the result of packIndex, so matching errors in the two
    // functions cannot cancel out.
    VexelTB16SD01::unpackIndex(c.id, det, lay, x, y);
    EXPECT_EQ(det, c.det);
    EXPECT_EQ(lay, c.lay);
    EXPECT_EQ(x, c.ux);
    EXPECT_EQ(y, c.uy);
  }
}

TEST(VexelTB16SD01, UnitIdFromTheCopyNumber) {
  auto si = simtest::material("Silicon");
  simtest::Volumes v(si.get());
  SimActivityRegistry reg;
  auto sd = make(config(false), reg);
  // The layer field has seven bits: copy 28 gives layer 28, 28 << 21 = 0x3800000, while copies 128
  // and 130 come out as layers 0 and 2. The detector number is 1 in all three ids.
  for (auto [copy, id] : {std::pair{28, 0x13800000u}, {128, 0x10000000u}, {130, 0x10400000u}}) {
    auto t = v.touchable({{"Si", "Si", copy}, {"World", "World", 0}});
    simtest::HandStep s;
    s.in(t.get(), si.get());
    EXPECT_EQ(sd->setDetUnitId(&s.step()), id) << copy;
  }
}

TEST(VexelTB16SD01, MakerConnectsFiveSignalsInOrderAndLogsItsSettings) {
  SimActivityRegistry reg;
  // Has to exist before make(), since the settings are logged while the detector is being built.
  edm::test::LogCapture log;
  auto sd = make(config(true), reg);
  EXPECT_EQ(reg.connections(),
            (std::vector<std::string>{"BeginOfRun", "BeginOfEvent", "BeginOfTrack", "EndOfTrack", "EndOfEvent"}));
  // The cast gives the observer part of the same object, so this compares addresses and proves
  // that the detector itself is connected.
  EXPECT_EQ(reg.beginOfEventSignal_.observers().front(), dynamic_cast<Observer<const BeginOfEvent*>*>(sd.get()));
  EXPECT_EQ(sd->getNames(), std::vector<std::string>{"VexelHitsEE"});
  ASSERT_EQ(log.messages().size(), 1u);
  EXPECT_EQ(log.messages()[0].category, "VexSim");
  EXPECT_EQ(log.messages()[0].text,
            "VexelTB16SD01:: Use of Birks law is set to 1 for Silicon with three constants kB = " +
                str(0.013 * 6.241509074460761e19) + ", C1 = 9.6e-06, C2 = 1");
  // Every setting is mandatory: each pass takes one out of a fresh configuration and puts the
  // reduced block back in place of the full one.
  for (const char* missing : {"Material", "UseBirkLaw", "BirkC1", "BirkC2", "BirkC3"}) {
    auto p = config(true);
    auto tb = p.getParameter<edm::ParameterSet>("VexelTestBeamSD");
    tb.eraseParameter(missing);
    p.addParameter<edm::ParameterSet>("VexelTestBeamSD", tb);
    EXPECT_THROW(make(p, reg), edm::Exception) << missing;
  }
  EXPECT_THROW(make(edm::ParameterSet(), reg), edm::Exception);
}

TEST(VexelTB16SD01, BirksLawOnlyInTheMatchedMaterialObject) {
  auto silicon = simtest::material("Silicon");
  auto twin = simtest::material("Silicon");  // same name, another object
  auto tungsten = simtest::material("Tungsten", 19.3);
  simtest::Volumes v(silicon.get());
  auto t = v.touchable({{"Si", "Si", 3}});
  // The cases run in order on one detector, which remembers the material object it matched. The
  // twin comes after the first silicon step, so its equal name alone must not bring attenuation.
  SimActivityRegistry reg;
  for (bool useBirk : {true, false}) {
    auto sd = make(config(useBirk), reg);
    auto* calo = dynamic_cast<VexelTB16SD01*>(sd.get());
    struct Case {
      const G4Material* material;
      double weight;
      bool attenuated;
    } cases[] = {
        {tungsten.get(), 1, false},  // before the first step in silicon
        {silicon.get(), 1, true},   {twin.get(), 1, false},    {tungsten.get(), 2, false},
        {silicon.get(), 0, true},   {silicon.get(), -3, true},
    };
    for (const auto& c : cases) {
      simtest::HandStep s;
      s.in(t.get(), c.material).deposit(0.1, 0.3);
      s.track().SetWeight(c.weight);
      // Weights of zero or below count as 1: for -3 the expected energy is 0.1 times the
      // attenuation, while weight 2 in tungsten gives 0.2.
      const double w = c.weight > 0 ? c.weight : 1.;
      const double birk = calo->getAttenuation(&s.step(), 0.013 * 6.241509074460761e19, 9.6e-6, 1.0);
      // With a factor of 1 the attenuated and plain energies would be equal and the check below
      // would prove nothing.
      ASSERT_LT(birk, 1.);
      // The energy of a step goes through the base's hit processing; read it back from the hit.
      const BeginOfEvent b(nullptr);
      // Starts a new event for each case, so that the hit list holds just the hit of this step.
      calo->update(&b);
      calo->ProcessHits(&s.step(), nullptr);
      ASSERT_EQ(calo->hits().size(), 1u);
      const double expected = w * 0.1 * (useBirk && c.attenuated ? birk : 1.);
      EXPECT_NEAR(calo->hits()[0].getEnergyDeposit(), expected, 1e-12) << c.material->GetName() << " " << c.weight;
    }
    // The material is matched even when Birks' law is switched off.
    EXPECT_EQ(calo->matchedMaterial(), silicon.get());
  }
}

TEST(VexelTB16SD01, ScriptedStepsBecomeCaloHits) {
  auto si = simtest::material("Silicon");
  simtest::Volumes v(si.get());
  SimActivityRegistry reg;
  auto sd = make(config(false), reg);
  const BeginOfEvent begin(nullptr);
  reg.beginOfEventSignal_(&begin);
  auto l1 = v.touchable({{"Si", "Si", 1}, {"World", "World", 0}});
  auto l2 = v.touchable({{"Si", "Si", 2}, {"World", "World", 0}});
  for (auto [t, e, time] :
       {std::tuple{l1.get(), 0.05, 1.0}, {l1.get(), 0.04, 1.5}, {l2.get(), 0.09, 1.2}, {l2.get(), 0.01, 3.7}}) {
    simtest::HandStep s;
    s.in(t, si.get()).deposit(e, 0.3).at(time);
    sd->ProcessHits(&s.step(), nullptr);
  }
  const EndOfEvent end(nullptr);
  // Closes the event so that its hits are complete before fillHits hands them over.
  reg.endOfEventSignal_(&end);
  PCaloHitContainer hits;
  sd->fillHits(hits, "VexelHitsEE");
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[0].id(), VexelTB16SD01::packIndex(1, 1, 0, 0));
  // Deposits are given in MeV and hits come out in GeV, hence 0.09e-3.
  EXPECT_NEAR(hits[0].energy(), 0.09e-3, 1e-9);
  EXPECT_EQ(hits[1].id(), VexelTB16SD01::packIndex(1, 2, 0, 0));
  EXPECT_NEAR(hits[1].energy(), 0.09e-3, 1e-9);
  EXPECT_FLOAT_EQ(hits[2].time(), 3.7f);  // the next 1 ns time slice
  EXPECT_EQ(hits[0].geantTrackId(), 1);
}
