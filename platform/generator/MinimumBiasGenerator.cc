/*
 * Checks the configuration once in the constructor, then builds each event from the stored kinds
 * and ranges. generate draws a count per kind, gives each particle independent kinematics and
 * hangs it on one shared vertex, which joins the event at the end. The method is const and takes
 * its randomness from the caller's engine, so the order of the draws is part of what makes a seed
 * reproducible.
 */
#include "platform/generator/MinimumBiasGenerator.h"

#include <CLHEP/Random/RandPoissonQ.h>
#include <CLHEP/Random/RandomEngine.h>
#include <HepMC3/GenParticle.h>
#include <HepMC3/GenVertex.h>

#include <cmath>

#include "platform/framework/Exception.h"
#include "platform/generator/ParticleGun.h"

namespace vexgen {

  MinimumBiasGenerator::MinimumBiasGenerator(const edm::ParameterSet& ps) {
    for (const auto& p : ps.getParameter<std::vector<edm::ParameterSet>>("particles")) {
      const int id = p.getParameter<int>("pdgId");
      const double mean = p.getParameter<double>("mean");
      // Written as !(mean >= 0) so that NaN, which fails every comparison, is rejected too.
      if (!(mean >= 0) || !std::isfinite(mean))
        throw vyr::Exception("BadConfiguration") << p.path() << ".mean: a mean count must be finite and not negative";
      kinds_.push_back({id, mean, ParticleGun::massOf(id, p.path())});
    }
    if (kinds_.empty())
      throw vyr::Exception("BadConfiguration") << ps.path() << ".particles: no particle to generate";
    meanPt_ = ps.getUntrackedParameter<double>("meanPt", 0.6);
    ptMin_ = ps.getUntrackedParameter<double>("ptMin", 0.1);
    // No separate finiteness test is needed for ptMin: it must lie below meanPt, which must be
    // finite.
    if (!(ptMin_ > 0) || !(meanPt_ > ptMin_) || !std::isfinite(meanPt_))
      throw vyr::Exception("BadConfiguration") << ps.path() << ": needs 0 < ptMin < meanPt";
    const auto eta = ps.getUntrackedParameter<std::vector<double>>("etaRange", {-5., 5.});
    if (eta.size() != 2 || !std::isfinite(eta[0]) || !std::isfinite(eta[1]) || !(eta[0] < eta[1]))
      throw vyr::Exception("BadConfiguration")
          << ps.path() << ".etaRange: two finite values, the first below the second";
    minEta_ = eta[0], maxEta_ = eta[1];
  }

  std::unique_ptr<HepMC::GenEvent> MinimumBiasGenerator::generate(CLHEP::HepRandomEngine& engine,
                                                                  int eventNumber) const {
    auto event = std::make_unique<HepMC::GenEvent>();
    auto& evt = event->hepmc3();
    evt.set_event_number(eventNumber);
    auto vertex = std::make_shared<HepMC3::GenVertex>(HepMC3::FourVector(0., 0., 0., 0.));
    // Gamma of shape 2: the sum of two exponentials of mean (meanPt - ptMin) / 2.
    const double scale = 0.5 * (meanPt_ - ptMin_);
    // With the defaults the scale is 0.5 * (0.6 - 0.1) = 0.25, so two exponentials add 0.5 on
    // average to ptMin 0.1 and give the mean 0.6.
    for (const Kind& kind : kinds_) {
      // A distribution object of this call, not the static draw, whose cached terms for large
      // means are shared by every stream.
      const long n = CLHEP::RandPoissonQ(engine).fire(kind.mean);
      for (long i = 0; i < n; ++i) {
        // 1 - flat() lies in (0, 1]: the logarithm stays finite.
        const double pt = ptMin_ - scale * std::log((1. - engine.flat()) * (1. - engine.flat()));
        const double eta = minEta_ + (maxEta_ - minEta_) * engine.flat();
        const double phi = -M_PI + 2. * M_PI * engine.flat();
        const double pz = pt * std::sinh(eta);
        // The energy follows from momentum and mass, which keeps the particle on its mass shell.
        const double energy = std::sqrt(pt * pt + pz * pz + kind.mass * kind.mass);
        auto particle = std::make_shared<HepMC3::GenParticle>(
            HepMC3::FourVector(pt * std::cos(phi), pt * std::sin(phi), pz, energy), kind.pdgId, 1);
        particle->set_generated_mass(kind.mass);
        vertex->add_particle_out(particle);
      }
    }
    // Adding the vertex also registers the particles already attached to it. If every count is 0,
    // the event still gets this vertex, without particles.
    evt.add_vertex(vertex);
    event->set_signal_process_vertex(vertex);
    return event;
  }

}  // namespace vexgen
