/*
 * Checks the generator statistically over many events and then exactly on a single one. The first
 * test accumulates counts and momenta from one fixed-seed engine and compares them with values
 * that follow from the configured distributions. The second runs two equally seeded engines side
 * by side and feeds the constructor settings it must refuse.
 */
#include <gtest/gtest.h>

#include <CLHEP/Random/JamesRandom.h>
#include <HepMC3/GenParticle.h>

#include <cmath>
#include <map>

#include "platform/framework/Exception.h"
#include "platform/generator/MinimumBiasGenerator.h"
#include "platform/testing/ExpectThrow.h"

namespace {

  // The extra text is pasted after the particles array, so it has to begin with a comma.
  edm::ParameterSet config(const std::string& extra = "") {
    return edm::ParameterSet::fromJsonText(
        R"({ "particles": [ { "pdgId": 211, "mean": 10 }, { "pdgId": 22, "mean": 15 } ])" + extra + "}");
  }

  // Counts follow the means, pt falls above ptMin with the configured mean, eta fills the range.
  TEST(MinimumBiasGenerator, PoissonCountsFallingPtOverTheWholeEtaRange) {
    const vexgen::MinimumBiasGenerator generator(config());
    CLHEP::HepJamesRandom engine(11);
    std::map<int, double> count;
    double sumPt = 0, n = 0, forward = 0, belowOne = 0;
    const int events = 2000;
    for (int e = 0; e < events; ++e) {
      const auto event = generator.generate(engine, e);
      for (const auto& p : event->hepmc3().particles()) {
        const auto& m = p->momentum();
        count[p->pid()] += 1;
        sumPt += m.pt(), n += 1;
        EXPECT_GE(m.pt(), 0.1);
        EXPECT_LE(std::abs(m.eta()), 5. + 1e-9);
        forward += std::abs(m.eta()) > 2.5;
        belowOne += m.pt() < 1.;
      }
    }
    // Means within 4 standard deviations of the mean of 2000 events.
    EXPECT_NEAR(count[211] / events, 10., 4 * std::sqrt(10. / events));
    // A mean of 15 over 2000 events has a standard deviation of sqrt(15 / 2000) = 0.087, which
    // allows a difference of 0.35.
    EXPECT_NEAR(count[22] / events, 15., 4 * std::sqrt(15. / events));
    EXPECT_NEAR(sumPt / n, 0.6, 0.01);
    // Flat eta over [-5, 5] puts half of the particles beyond 2.5 in absolute value.
    EXPECT_NEAR(forward / n, 0.5, 0.02);
    // The spectrum predicts 1 - (1 + 3.6) * exp(-3.6) = 0.87 below 1 GeV, where 3.6 is (1 - 0.1) /
    // 0.25.
    EXPECT_GT(belowOne / n, 0.8);
  }

  TEST(MinimumBiasGenerator, SameSeedSameEventsAndBadConfigurations) {
    const vexgen::MinimumBiasGenerator generator(config());
    CLHEP::HepJamesRandom a(5), b(5);
    const auto x = generator.generate(a, 1), y = generator.generate(b, 1);
    ASSERT_EQ(x->particles_size(), y->particles_size());
    for (std::size_t i = 0; i < x->particles_size(); ++i)
      EXPECT_EQ(x->hepmc3().particles()[i]->momentum(), y->hepmc3().particles()[i]->momentum());
    // The value 0.05 lies below the default ptMin of 0.1, so the ordering check fails.
    EXPECT_THROW_CATEGORY(vexgen::MinimumBiasGenerator(config(R"(, "meanPt": 0.05)")), "BadConfiguration", "ptMin");
    EXPECT_THROW_CATEGORY(vexgen::MinimumBiasGenerator(config(R"(, "etaRange": [2, 1])")), "BadConfiguration",
                          "etaRange");
    EXPECT_THROW_CATEGORY(vexgen::MinimumBiasGenerator(
                              edm::ParameterSet::fromJsonText(R"({ "particles": [ { "pdgId": 22, "mean": -1 } ] })")),
                          "BadConfiguration", "mean");
  }

}  // namespace
