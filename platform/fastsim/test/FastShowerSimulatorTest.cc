/*
 * Tests the fast shower simulation with events of one particle whose energy and direction are
 * known. The helpers build a simulator over a shared detector and the event; the tests run
 * simulate and read hits, tracks and vertices from its output. Energy checks divide each hit by
 * its sampling fraction and compare the sum with the energy put in. The engines have fixed seeds,
 * so the random numbers repeat from run to run.
 */
#include <gtest/gtest.h>

#include <CLHEP/Random/JamesRandom.h>
#include <HepMC3/GenParticle.h>
#include <HepMC3/GenVertex.h>

#include <cmath>

#include "platform/fastsim/FastShowerSimulator.h"
#include "platform/framework/Exception.h"
#include "platform/geometry/VexelDetectorGeometry.h"

namespace {

  using vexfastsim::FastShowerSimulator;

  // Loaded on the first call and kept for the whole process, so the tests do not each read the
  // description again.
  const VexelDetectorGeometry& detector() {
    static const auto d = VexelDetectorGeometry::fromFile(std::string(VEXEL_SOURCE_DIR) + "/" +
                                                          VexelDetectorGeometry::kDefaultDescription);
    return *d;
  }

  FastShowerSimulator makeSimulator(const std::string& json = "{}") {
    FastShowerSimulator sim(edm::ParameterSet::fromJsonText(json));
    const auto& d = detector();
    sim.setGeometry(
        {d.geometry(VexelDetectorGeometry::kEELabel).get(), d.geometry(VexelDetectorGeometry::kHSiLabel).get(),
         d.geometry(VexelDetectorGeometry::kHScLabel).get(), d.geometry(VexelDetectorGeometry::kProwLabel).get()});
    return sim;
  }

  // The momentum has length p = sqrt(E^2 - m^2), split into pt = p / cosh(eta) and pz = pt *
  // sinh(eta). A massless 50 GeV particle at eta 2 gets pt 13.3 and pz 48.2. The energy must not
  // be below the mass, or the root is NaN.
  HepMC::GenEvent singleParticle(int pdgId, double energy, double eta, double phi, double mass = 0.) {
    HepMC::GenEvent event;
    const double p = std::sqrt(energy * energy - mass * mass), pt = p / std::cosh(eta);
    auto v = std::make_shared<HepMC3::GenVertex>(HepMC3::FourVector(0, 0, 0, 0));
    v->add_particle_out(std::make_shared<HepMC3::GenParticle>(
        HepMC3::FourVector(pt * std::cos(phi), pt * std::sin(phi), pt * std::sinh(eta), energy), pdgId, 1));
    event.hepmc3().add_vertex(v);
    return event;
  }

  // Energy absorbed in each section: the sensitive energy of every hit over its sampling fraction.
  std::array<double, 4> absorbed(const FastShowerSimulator& sim, const FastShowerSimulator::Output& out) {
    std::array<double, 4> sum{};
    // The fraction is asked for with each hit's own cell id, so the division has to come before
    // the sum. A hit of 0.001 GeV at a fraction of 0.01 counts as 0.1 GeV.
    for (int s = 0; s < 4; ++s)
      for (const auto& h : out.hits[s])
        sum[s] += h.energy() / sim.samplingFraction(s, h.id());
    return sum;
  }

  struct PhotonCase {
    double energy, eta;
  };
  class PhotonClosure : public ::testing::TestWithParam<PhotonCase> {};

  TEST_P(PhotonClosure, SensitiveEnergyOverSamplingFractionGivesTheGunEnergy) {
    auto sim = makeSimulator();
    CLHEP::HepJamesRandom engine(11);
    FastShowerSimulator::Output out;
    const auto& c = GetParam();
    for (int n = 0; n < 3; ++n) {
      // The three shots go to phi 0.4, 1.4 and 2.4 and continue one random sequence, so they test
      // different cells and different showers.
      sim.simulate(singleParticle(22, c.energy, c.eta, 0.4 + n), engine, out);
      const auto sum = absorbed(sim, out);
      // Section 3 is left out of the sum and has to be empty below. For 10 GeV the tolerance
      // accepts 9.8 to 10.2 GeV.
      EXPECT_NEAR((sum[0] + sum[1] + sum[2]) / c.energy, 1., 0.02) << c.energy << " GeV at eta " << c.eta;
      EXPECT_GT(sum[0], 0.8 * c.energy);  // mostly in the electromagnetic section
      EXPECT_TRUE(out.hits[3].empty());
      ASSERT_EQ(out.tracks.size(), 1u);
      EXPECT_TRUE(out.tracks[0].crossedBoundary());
      for (const auto& h : out.hits[0]) {
        EXPECT_EQ(h.geantTrackId(), 1);
        EXPECT_GT(h.time(), 10.f);  // about 11 ns of flight to the front face
        EXPECT_LT(h.time(), 14.f);
        EXPECT_EQ(DetId(h.id()).det(), DetId::VexelEE);
        // Bit 25 of the cell id tells the endcap: 1 for negative eta, 0 for positive. The shift
        // binds tighter than the mask.
        EXPECT_EQ(h.id() >> 25 & 1u, c.eta < 0 ? 1u : 0u);
      }
    }
  }

  INSTANTIATE_TEST_SUITE_P(BothEndcaps, PhotonClosure,
                           ::testing::Values(PhotonCase{10, 2.1}, PhotonCase{50, 2.1}, PhotonCase{200, 2.1},
                                             PhotonCase{10, -2.1}, PhotonCase{50, -2.1}, PhotonCase{200, -2.1},
                                             PhotonCase{100, 1.8}, PhotonCase{100, -2.6}));

  TEST(FastShowerSimulator, HadronsReachTheHadronicSectionsAndProwTakesTheForwardParticles) {
    auto sim = makeSimulator();
    CLHEP::HepJamesRandom engine(5);
    FastShowerSimulator::Output out;
    double hadronic = 0, total = 0;
    for (int n = 0; n < 20; ++n) {
      sim.simulate(singleParticle(211, 100., 1.9, 0.2 * n, 0.1395704), engine, out);
      const auto sum = absorbed(sim, out);
      hadronic += sum[1] + sum[2];
      total += sum[0] + sum[1] + sum[2];
    }
    // Single hadron showers fluctuate, so the share is taken from the sums over 20 pions and not
    // from each event.
    EXPECT_GT(hadronic / total, 0.5);
    EXPECT_NEAR(total / 2000., 1., 0.1);  // leakage behind the last layer stays small

    // The output still holds the last pion's hits here, so the empty section 0 also shows that
    // simulate clears what an earlier event left.
    sim.simulate(singleParticle(11, 50., 3.5, 1.0), engine, out);
    EXPECT_TRUE(out.hits[0].empty());
    ASSERT_FALSE(out.hits[3].empty());
    EXPECT_NEAR(absorbed(sim, out)[3] / 50., 1., 0.1);
    EXPECT_FALSE(out.tracks[0].crossedBoundary());
  }

  TEST(FastShowerSimulator, SameSeedSameHitsAndVertexRecords) {
    auto sim = makeSimulator();
    // Two engines with one seed feed the same simulator in turn; anything it carried over from the
    // first call into the second would show up as a difference.
    CLHEP::HepJamesRandom a(3), b(3);
    FastShowerSimulator::Output oa, ob;
    const auto event = singleParticle(-211, 80., -2.3, -1.0, 0.1395704);
    sim.simulate(event, a, oa);
    sim.simulate(event, b, ob);
    for (int s = 0; s < 4; ++s) {
      // Stops the test on unequal sizes, because the loop below indexes both lists with the same
      // i. The energies are then compared exactly, without a tolerance.
      ASSERT_EQ(oa.hits[s].size(), ob.hits[s].size());
      for (std::size_t i = 0; i < oa.hits[s].size(); ++i) {
        EXPECT_EQ(oa.hits[s][i].id(), ob.hits[s][i].id());
        EXPECT_EQ(oa.hits[s][i].energy(), ob.hits[s][i].energy());
      }
    }
    ASSERT_EQ(oa.vertices.size(), 1u);
    EXPECT_TRUE(oa.vertices[0].noParent());
    EXPECT_EQ(oa.tracks[0].type(), -211);
    EXPECT_EQ(oa.tracks[0].charge(), -1.f);
    EXPECT_EQ(oa.tracks[0].vertIndex(), 0);
    EXPECT_EQ(oa.tracks[0].genpartIndex(), 0);
  }

  TEST(FastShowerSimulator, MuonsIonise) {
    auto sim = makeSimulator();
    CLHEP::HepJamesRandom engine(1);
    FastShowerSimulator::Output out;
    sim.simulate(singleParticle(13, 50., 2.0, 0.5, 0.1056584), engine, out);
    // One cell per layer, each near one MIP of its thickness.
    EXPECT_GE(out.hits[0].size(), 24u);
    EXPECT_LE(out.hits[0].size(), 26u);
    // cosh / sinh is 1 / cos(theta), the factor by which a slanted path through a layer is longer:
    // 1.037 at eta 2. The limit is therefore about 1.82e-4.
    for (const auto& h : out.hits[0])
      EXPECT_LT(h.energy(), 2 * 87.7e-6 * std::cosh(2.0) / std::sinh(2.0));
  }

  TEST(FastShowerSimulator, RejectsBadParameters) {
    // Each text spoils one parameter. No geometry is set, so the constructor itself has to throw.
    for (const char* bad : {R"({ "spotsPerGeV": 0 })", R"({ "EE": { "radiationLength": -1 } })",
                            R"({ "HEback": { "sensitiveMipEnergy": [] } })", R"({ "emCoreFraction0": 1.5 })"})
      EXPECT_THROW(FastShowerSimulator{edm::ParameterSet::fromJsonText(bad)}, vyr::Exception) << bad;
  }

}  // namespace
