#include "platform/generator/ParticleGun.h"

#include <CLHEP/Random/RandomEngine.h>
#include <HepMC3/GenParticle.h>
#include <HepMC3/GenVertex.h>

#include <cmath>
#include <cstdlib>

#include "platform/framework/Exception.h"

namespace vexgen {

  namespace {
    struct MassEntry {
      int pdgId;
      double mass;
    };
    // Masses in GeV of the particles a calorimeter test shoots.
    constexpr MassEntry kMasses[] = {{22, 0.},          {11, 0.000510999}, {13, 0.1056584}, {111, 0.1349768},
                                     {211, 0.1395704},  {130, 0.497611},   {310, 0.497611}, {321, 0.493677},
                                     {2212, 0.9382721}, {2112, 0.9395654}, {12, 0.},        {14, 0.}};

    std::vector<double> readRange(const edm::ParameterSet& ps, const std::string& name) {
      const auto r = ps.getParameter<std::vector<double>>(name);
      if (r.size() != 2 || !std::isfinite(r[0]) || !std::isfinite(r[1]) || r[0] > r[1])
        throw vyr::Exception("BadConfiguration")
            << ps.path() << "." << name << ": a range needs two finite values, the first not above the second";
      return r;
    }
  }  // namespace

  double ParticleGun::massOf(int pdgId, const std::string& where) {
    for (const auto& m : kMasses)
      if (m.pdgId == std::abs(pdgId))
        return m.mass;
    throw vyr::Exception("BadConfiguration") << where << ": the gun does not know particle " << pdgId;
  }

  ParticleGun::ParticleGun(const edm::ParameterSet& ps) {
    for (const auto& p : ps.getParameter<std::vector<edm::ParameterSet>>("particles")) {
      const int id = p.getParameter<int>("pdgId");
      kinds_.push_back({id, p.getUntrackedParameter<unsigned>("multiplicity", 1u), massOf(id, p.path())});
    }
    if (kinds_.empty())
      throw vyr::Exception("BadConfiguration") << ps.path() << ".particles: no particle to shoot";
    byPt_ = ps.exists("ptRange");
    if (byPt_ == ps.exists("energyRange"))
      throw vyr::Exception("BadConfiguration") << ps.path() << ": give exactly one of energyRange and ptRange";
    const auto e = readRange(ps, byPt_ ? "ptRange" : "energyRange");
    const auto eta = readRange(ps, "etaRange");
    const auto phi = ps.exists("phiRange") ? readRange(ps, "phiRange") : std::vector<double>{-M_PI, M_PI};
    minE_ = e[0], maxE_ = e[1], minEta_ = eta[0], maxEta_ = eta[1], minPhi_ = phi[0], maxPhi_ = phi[1];
    if (!(minE_ > 0) || !(minEta_ > 0))
      throw vyr::Exception("BadConfiguration")
          << ps.path() << ": the energy (pt) and |eta| ranges must be positive (eta sides come from \"endcaps\")";
    const auto endcaps = ps.getUntrackedParameter<std::string>("endcaps", "both");
    if (endcaps == "both")
      side_ = 0;
    else if (endcaps == "positive")
      side_ = 1;
    else if (endcaps == "negative")
      side_ = -1;
    else
      throw vyr::Exception("BadConfiguration")
          << ps.path() << ".endcaps: '" << endcaps << "' is none of both, positive, negative";
  }

  std::unique_ptr<HepMC::GenEvent> ParticleGun::shoot(CLHEP::HepRandomEngine& engine, int eventNumber) const {
    auto event = std::make_unique<HepMC::GenEvent>();
    auto& evt = event->hepmc3();
    evt.set_event_number(eventNumber);
    auto vertex = std::make_shared<HepMC3::GenVertex>(HepMC3::FourVector(0., 0., 0., 0.));
    for (const Kind& kind : kinds_) {
      for (unsigned n = 0; n < kind.multiplicity; ++n) {
        const double value = minE_ + (maxE_ - minE_) * engine.flat();
        const double absEta = minEta_ + (maxEta_ - minEta_) * engine.flat();
        const double side = side_ != 0 ? side_ : (engine.flat() < 0.5 ? -1. : 1.);
        const double phi = minPhi_ + (maxPhi_ - minPhi_) * engine.flat();
        const double eta = side * absEta;
        double pt, energy;
        if (byPt_) {
          pt = value;
          const double p = pt * std::cosh(eta);
          energy = std::sqrt(p * p + kind.mass * kind.mass);
        } else {
          energy = std::max(value, kind.mass);
          pt = std::sqrt(energy * energy - kind.mass * kind.mass) / std::cosh(eta);
        }
        const HepMC3::FourVector momentum(pt * std::cos(phi), pt * std::sin(phi), pt * std::sinh(eta), energy);
        auto particle = std::make_shared<HepMC3::GenParticle>(momentum, kind.pdgId, 1);
        particle->set_generated_mass(kind.mass);
        vertex->add_particle_out(particle);
      }
    }
    evt.add_vertex(vertex);
    event->set_signal_process_vertex(vertex);
    return event;
  }

}  // namespace vexgen
