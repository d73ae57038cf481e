// Calorimeter truth of the fast simulation: one cluster per particle that reached the calorimeter,
// fractions of shared cells adding up to 1, the absorbed energy giving back the particle's energy.

#include <gtest/gtest.h>

#include <CLHEP/Random/JamesRandom.h>
#include <HepMC3/GenParticle.h>
#include <HepMC3/GenVertex.h>

#include <cmath>
#include <map>

#include "platform/fastsim/SimClusterMaker.h"
#include "platform/geometry/VexelDetectorGeometry.h"

namespace {
  using vexfastsim::FastShowerSimulator;

  TEST(SimClusterMaker, OneClusterPerParticleWithSharedCellsSplitByEnergy) {
    static const auto d = VexelDetectorGeometry::fromFile(std::string(VEXEL_SOURCE_DIR) + "/" +
                                                          VexelDetectorGeometry::kDefaultDescription);
    FastShowerSimulator sim(edm::ParameterSet::fromJsonText("{}"));
    sim.setGeometry(
        {d->geometry(VexelDetectorGeometry::kEELabel).get(), d->geometry(VexelDetectorGeometry::kHSiLabel).get(),
         d->geometry(VexelDetectorGeometry::kHScLabel).get(), d->geometry(VexelDetectorGeometry::kProwLabel).get()});
    // Two overlapping photons (30 and 20 GeV), a neutrino (no deposit) and a pion elsewhere.
    HepMC::GenEvent event;
    auto v = std::make_shared<HepMC3::GenVertex>(HepMC3::FourVector(0, 0, 0, 0));
    auto add = [&](int id, double e, double eta, double phi) {
      const double pt = e / std::cosh(eta);
      v->add_particle_out(std::make_shared<HepMC3::GenParticle>(
          HepMC3::FourVector(pt * std::cos(phi), pt * std::sin(phi), pt * std::sinh(eta), e), id, 1));
    };
    add(22, 30, 2.1, 0.5);
    add(22, 20, 2.1, 0.505);
    add(12, 10, 2.0, 1.0);
    add(211, 50, -2.0, 2.0);
    event.hepmc3().add_vertex(v);
    CLHEP::HepJamesRandom engine(3);
    FastShowerSimulator::Output out;
    sim.simulate(event, engine, out);
    std::vector<SimCluster> clusters;
    vexfastsim::SimClusterMaker maker;
    maker.make(sim, out, clusters);

    ASSERT_EQ(clusters.size(), 3u);  // the neutrino left nothing
    const int ids[] = {22, 22, 211};
    const double energies[] = {30, 20, 50};
    std::map<std::uint32_t, float> summed;
    for (unsigned k = 0; k < 3; ++k) {
      EXPECT_EQ(clusters[k].pdgId(), ids[k]);
      EXPECT_NEAR(clusters[k].energy(), energies[k], 1e-6);
      EXPECT_NEAR(clusters[k].simEnergy() / energies[k], 1., 0.05);
      for (const auto& [id, f] : clusters[k].hits_and_fractions()) {
        EXPECT_GT(f, 0.f);
        EXPECT_LE(f, 1.f);
        summed[id] += f;
      }
    }
    EXPECT_EQ(clusters[2].trackId(), 4u);
    unsigned shared = 0;
    for (const auto& [id, f] : summed)
      EXPECT_NEAR(f, 1.f, 1e-5);
    // The photons overlap: some cells are listed by both.
    std::map<std::uint32_t, int> owners;
    for (unsigned k = 0; k < 2; ++k)
      for (const auto& hf : clusters[k].hits_and_fractions())
        ++owners[hf.first];
    for (const auto& [id, n] : owners)
      shared += n == 2;
    EXPECT_GT(shared, 10u);
    // Reused buffers give the same answer.
    std::vector<SimCluster> again;
    maker.make(sim, out, again);
    ASSERT_EQ(again.size(), 3u);
    EXPECT_EQ(again[1].hits_and_fractions(), clusters[1].hits_and_fractions());
  }
}  // namespace
