/*
 * Exercises the gun with photons and charged pions, which neither decay nor hadronize, so each
 * event holds exactly the configured particles. The tests cover the ranges and the choice of side,
 * the repeatability for equal seeds, and the configurations the constructor must refuse. All of
 * them build their configuration through one helper, varying only the text after the particle
 * list.
 */
#include <gtest/gtest.h>

#include <CLHEP/Random/JamesRandom.h>
#include <HepMC3/GenParticle.h>

#include <cmath>

#include "platform/framework/Exception.h"
#include "platform/generator/ParticleGun.h"

namespace {

  // The fixed part already ends in a comma, so the extra text must supply at least one further
  // member.
  edm::ParameterSet config(const std::string& extra) {
    return edm::ParameterSet::fromJsonText(
        R"({ "particles": [ { "pdgId": 22, "multiplicity": 3 }, { "pdgId": -211, "multiplicity": 2 } ], )" + extra +
        "}");
  }

  TEST(ParticleGun, ShootsTheConfiguredParticlesInRange) {
    const vexgen::ParticleGun gun(config(R"("energyRange": [10, 200], "etaRange": [1.7, 2.7])"));
    CLHEP::HepJamesRandom engine(7);
    int positive = 0, negative = 0;
    for (int n = 0; n < 50; ++n) {
      const auto event = gun.shoot(engine, n);
      const auto& evt = event->hepmc3();
      ASSERT_EQ(evt.particles().size(), 5u);
      ASSERT_TRUE(event->signal_process_vertex());
      EXPECT_EQ(event->event_number(), n);
      for (std::size_t i = 0; i < 5; ++i) {
        const auto& p = evt.particles()[i];
        // Particles come out in configuration order: three photons at indices 0 to 2, then two
        // pions.
        EXPECT_EQ(p->pid(), i < 3 ? 22 : -211);
        EXPECT_EQ(p->status(), 1);
        const auto& m = p->momentum();
        EXPECT_GE(m.e(), 10.);
        EXPECT_LE(m.e(), 200.);
        EXPECT_GE(std::abs(m.eta()), 1.7 - 1e-9);
        EXPECT_LE(std::abs(m.eta()), 2.7 + 1e-9);
        // The mass is recomputed as a small difference of large squares, hence a tolerance much
        // wider than for eta.
        EXPECT_NEAR(m.m(), i < 3 ? 0. : 0.1395704, 1e-5);
        (m.eta() > 0 ? positive : negative)++;
      }
    }
    // Both endcaps are hit.
    EXPECT_GT(positive, 80);
    // Of 250 particles about 125 go to each side, with a standard deviation of about 8, so 80
    // leaves more than five deviations.
    EXPECT_GT(negative, 80);
  }

  TEST(ParticleGun, PtRangeOneSideAndDeterminism) {
    const vexgen::ParticleGun gun(
        config(R"("ptRange": [5, 6], "etaRange": [2, 2.5], "endcaps": "negative", "phiRange": [0, 1])"));
    CLHEP::HepJamesRandom a(3), b(3);
    const auto ea = gun.shoot(a, 1), eb = gun.shoot(b, 1);
    for (std::size_t i = 0; i < 5; ++i) {
      const auto& m = ea->hepmc3().particles()[i]->momentum();
      // pt is recomputed from px and py, so rounding may carry it slightly past the range.
      EXPECT_GE(m.pt(), 5. - 1e-9);
      EXPECT_LE(m.pt(), 6. + 1e-9);
      EXPECT_LT(m.eta(), 0.);
      EXPECT_GE(m.phi(), 0.);
      EXPECT_LE(m.phi(), 1.);
      // Exact equality is intended: equal seeds must give the same sequence of draws.
      EXPECT_EQ(m.e(), eb->hepmc3().particles()[i]->momentum().e());
    }
  }

  TEST(ParticleGun, RejectsBadConfigurations) {
    // In order: no energy or pt range, both at once, a reversed range, a negative lower |eta|, a
    // single value, and an unknown side.
    const char* bad[] = {
        R"("etaRange": [1.7, 2.7])",
        R"("energyRange": [10, 200], "ptRange": [1, 2], "etaRange": [1.7, 2.7])",
        R"("energyRange": [200, 10], "etaRange": [1.7, 2.7])",
        R"("energyRange": [10, 200], "etaRange": [-2.7, 2.7])",
        R"("energyRange": [10, 200], "etaRange": [1.7])",
        R"("energyRange": [10, 200], "etaRange": [1.7, 2.7], "endcaps": "left")",
    };
    for (const char* b : bad)
      EXPECT_THROW(vexgen::ParticleGun{config(b)}, vyr::Exception) << b;
    // Both ranges are valid here, which leaves the unknown id as the reason for the exception.
    EXPECT_THROW(vexgen::ParticleGun{edm::ParameterSet::fromJsonText(
                     R"({ "particles": [ { "pdgId": 999999 } ], "energyRange": [1, 2], "etaRange": [2, 3] })")},
                 vyr::Exception);
  }

}  // namespace
