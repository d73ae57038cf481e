/*
 * Follows taus and partons from the gun through their end vertices. For taus it checks momentum
 * balance at each decay, the total charge, the flight direction and how often each mode occurs.
 * For gluons it checks the number and spread of the hadrons, then passes the same events to the
 * jet clustering. The last test calls the N-body decay directly, without an event around it.
 * Engines have fixed seeds, so the statistical checks repeat identically.
 */
#include <gtest/gtest.h>

#include <CLHEP/Random/JamesRandom.h>
#include <HepMC3/GenParticle.h>
#include <HepMC3/GenVertex.h>

#include <cmath>
#include <map>
#include <string>

#include "platform/framework/Exception.h"
#include "platform/generator/Decays.h"
#include "platform/generator/GenJetClustering.h"
#include "platform/generator/ParticleGun.h"

namespace {

  // The energy and eta ranges are fixed here; extra settings must begin with a comma because they
  // follow the eta range.
  edm::ParameterSet gun(const std::string& particles, const std::string& extra = "") {
    return edm::ParameterSet::fromJsonText(R"({ "particles": )" + particles +
                                           R"(, "energyRange": [50, 100], "etaRange": [1.8, 2.5])" + extra + "}");
  }

  // Relies on a default-constructed FourVector being zero.
  HepMC3::FourVector sumOut(const HepMC3::ConstGenVertexPtr& v) {
    HepMC3::FourVector s;
    for (const auto& p : v->particles_out())
      s += p->momentum();
    return s;
  }

  // The stable visible particles (status 1, no neutrinos) below a particle.
  void stableBelow(const HepMC3::ConstGenParticlePtr& p, std::vector<HepMC3::ConstGenParticlePtr>& out) {
    if (p->status() == 1)
      out.push_back(p);
    else if (p->end_vertex())
      for (const auto& d : p->end_vertex()->particles_out())
        stableBelow(d, out);
  }

}  // namespace

TEST(ParticleGunTaus, DecayChainsConserveMomentumAndFollowTheTable) {
  const vexgen::ParticleGun g(gun(R"([ { "pdgId": 15, "multiplicity": 1 }, { "pdgId": -15, "multiplicity": 1 } ])"));
  CLHEP::HepJamesRandom engine(11);
  std::map<std::string, int> modes;
  const int events = 4000;
  for (int n = 0; n < events; ++n) {
    const auto event = g.shoot(engine, n);
    int taus = 0;
    for (const auto& p : event->hepmc3().particles()) {
      if (p->status() == 2) {
        ASSERT_TRUE(p->end_vertex()) << p->pid();
        const auto s = sumOut(p->end_vertex());
        // The tolerance scales with the parent's energy, as the rounding error of the boosted
        // products does; pz uses the same scale because it can be smaller than the energy.
        EXPECT_NEAR(s.e(), p->momentum().e(), 1e-6 * p->momentum().e());
        EXPECT_NEAR(s.pz(), p->momentum().pz(), 1e-6 * p->momentum().e());
      }
      if (std::abs(p->pid()) != 15)
        continue;
      ++taus;
      EXPECT_EQ(p->status(), 2);
      // Decay products carry the tau's charge (conjugated for tau+).
      std::vector<HepMC3::ConstGenParticlePtr> stable;
      stableBelow(p, stable);
      // Signs follow the PDG scheme: a positive id means negative charge for leptons (11 is the
      // electron) but positive charge for mesons (211 is the positive pion). Neutrinos and photons
      // add 0.
      int charge = 0;
      for (const auto& d : stable)
        charge += (d->pid() == 11 || d->pid() == 13 || d->pid() == -211 || d->pid() == -321)   ? -1
                  : (d->pid() == -11 || d->pid() == -13 || d->pid() == 211 || d->pid() == 321) ? 1
                                                                                               : 0;
      EXPECT_EQ(charge, p->pid() > 0 ? -1 : 1);
      // The decay vertex lies along the tau's flight, a fraction of a mm away.
      const auto& at = p->end_vertex()->position();
      // At 100 GeV the mean flight is about 4.9 mm, so the bound is roughly ten mean flights.
      EXPECT_LT(at.length(), 50.);
      // Equal signs in z rule out a vertex behind the origin.
      EXPECT_GT(at.pz() * p->momentum().pz(), 0.);
      const auto& first = p->end_vertex()->particles_out();
      // The key lists the direct products in table order without their signs, so both tau charges
      // fill the same entry, and a rho or a1 appears as itself rather than as its pions.
      std::string key;
      for (const auto& d : first)
        key += std::to_string(std::abs(d->pid())) + " ";
      ++modes[key];
    }
    EXPECT_EQ(taus, 2);
  }
  // Fractions within 4 standard deviations of the table.
  const std::map<std::string, double> expected{
      {"11 12 16 ", 17.82}, {"13 14 16 ", 17.39}, {"211 16 ", 10.82}, {"213 16 ", 25.49}, {"20213 16 ", 18.25}};
  // Dividing by 93.21 turns percentages into fractions of the generated decays. For 25.49 that
  // gives 0.273, with a tolerance of about 0.020 for 8000 taus. The five listed modes add up to
  // 89.77, so the remaining decays are not compared.
  for (const auto& [key, percent] : expected) {
    const double f = percent / 93.21, n = 2. * events;
    EXPECT_NEAR(modes[key] / n, f, 4 * std::sqrt(f * (1 - f) / n)) << key;
  }
}

TEST(ParticleGunJets, CollimatedHadronsAndAntiKtJets) {
  // Equal limits [5, 5] fix the number of hadrons. The narrow phi range near 0 keeps the plain phi
  // difference below clear of the jump at pi.
  const vexgen::ParticleGun g(gun(R"([ { "pdgId": 21, "multiplicity": 2 } ])",
                                  R"(, "jetConstituents": [5, 5], "phiRange": [0, 0.1], "endcaps": "both")"));
  CLHEP::HepJamesRandom engine(5);
  const vexgen::GenJetClustering clustering(0.4, 1.);
  for (int n = 0; n < 20; ++n) {
    const auto event = g.shoot(engine, n);
    for (const auto& p : event->hepmc3().particles()) {
      if (p->pid() != 21)
        continue;
      EXPECT_EQ(p->status(), 2);
      ASSERT_EQ(p->end_vertex()->particles_out().size(), 5u);
      for (const auto& h : p->end_vertex()->particles_out()) {
        const double dEta = h->momentum().eta() - p->momentum().eta();
        const double dPhi = h->momentum().phi() - p->momentum().phi();
        // The limit is seven times the default spread of 0.05, far out in the tail of both
        // Gaussians.
        EXPECT_LT(std::hypot(dEta, dPhi), 0.35);
      }
    }
    const auto jets = clustering.cluster(*event);
    // The two gluons may share a side and merge, or split into several jets, so only a lower bound
    // holds.
    ASSERT_GE(jets.size(), 1u);
    for (std::size_t i = 1; i < jets.size(); ++i)
      EXPECT_GE(jets[i - 1].pt(), jets[i].pt());
  }
  EXPECT_TRUE(clustering.cluster(HepMC::GenEvent()).empty());
  EXPECT_THROW(vexgen::ParticleGun{gun(R"([ { "pdgId": 21 } ])", R"(, "jetConstituents": [3, 2])")}, vyr::Exception);
  // A rho has a role inside tau decays, but massOf refuses it as a primary.
  EXPECT_THROW(vexgen::ParticleGun{gun(R"([ { "pdgId": 213 } ])")}, vyr::Exception);
}

TEST(Decays, NBodyDecayConservesFourMomentum) {
  CLHEP::HepJamesRandom engine(3);
  // The energy is computed from the momentum and a mass of 1.777, so the parent is on its mass
  // shell. Each list of product masses below adds up to less than that, as a decay requires.
  const vexgen::P4 parent{3, -1, 40, std::sqrt(9 + 1 + 1600 + 1.777 * 1.777)};
  for (const auto& masses : {std::vector<double>{0.1396, 0}, std::vector<double>{0.1396, 0.135, 0.135, 0},
                             std::vector<double>{0.000511, 0, 0}}) {
    const auto out = vexgen::decayNBody(parent, masses, engine);
    ASSERT_EQ(out.size(), masses.size());
    vexgen::P4 s;
    for (std::size_t i = 0; i < out.size(); ++i) {
      s.px += out[i].px, s.py += out[i].py, s.pz += out[i].pz, s.e += out[i].e;
      // Recovering a small mass from a large energy loses digits, so this tolerance is wider than
      // the one for the sums.
      EXPECT_NEAR(out[i].m(), masses[i], 1e-5);
    }
    EXPECT_NEAR(s.e, parent.e, 1e-9);
    EXPECT_NEAR(s.px, parent.px, 1e-9);
    EXPECT_NEAR(s.pz, parent.pz, 1e-9);
  }
}
