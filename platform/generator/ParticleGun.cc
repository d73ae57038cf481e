/*
 * Reads and checks the configuration in the constructor, then turns it into events. shoot draws a
 * momentum for each configured particle and attaches it to the primary vertex. Taus and partons
 * are passed on at once to decayTau or hadronize, which add further vertices to the same event,
 * with decayNode handling nested decays. All steps share the caller's engine, so adding, removing
 * or reordering a draw changes everything generated after it for a given seed.
 */
#include "platform/generator/ParticleGun.h"

#include <CLHEP/Random/RandomEngine.h>
#include <HepMC3/GenParticle.h>
#include <HepMC3/GenVertex.h>

#include <cmath>
#include <cstdlib>

#include "platform/framework/Exception.h"
#include "platform/generator/Decays.h"

namespace vexgen {

  namespace {
    // Equal ends are accepted and pin the value: [50, 50] gives 50 for each draw.
    std::vector<double> readRange(const edm::ParameterSet& ps, const std::string& name) {
      const auto r = ps.getParameter<std::vector<double>>(name);
      if (r.size() != 2 || !std::isfinite(r[0]) || !std::isfinite(r[1]) || r[0] > r[1])
        throw vyr::Exception("BadConfiguration")
            << ps.path() << "." << name << ": a range needs two finite values, the first not above the second";
      return r;
    }
  }  // namespace

  // A negative result of knownMass counts as an unknown particle. The ids 213 and 20213 are
  // refused even when they have a mass, because shoot has no decay for them and would emit them
  // with status 1.
  double ParticleGun::massOf(int pdgId, const std::string& where) {
    const double m = knownMass(pdgId);
    if (m >= 0 && std::abs(pdgId) != 213 && std::abs(pdgId) != 20213)
      return m;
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
    // The two flags are equal when both ranges are given or both are absent, so one comparison
    // rejects both cases.
    if (byPt_ == ps.exists("energyRange"))
      throw vyr::Exception("BadConfiguration") << ps.path() << ": give exactly one of energyRange and ptRange";
    const auto e = readRange(ps, byPt_ ? "ptRange" : "energyRange");
    const auto eta = readRange(ps, "etaRange");
    const auto phi = ps.exists("phiRange") ? readRange(ps, "phiRange") : std::vector<double>{-M_PI, M_PI};
    minE_ = e[0], maxE_ = e[1], minEta_ = eta[0], maxEta_ = eta[1], minPhi_ = phi[0], maxPhi_ = phi[1];
    // Checking the lower ends is enough, since readRange has already ensured that the upper ends
    // are not below them.
    if (!(minE_ > 0) || !(minEta_ > 0))
      throw vyr::Exception("BadConfiguration")
          << ps.path() << ": the energy (pt) and |eta| ranges must be positive (eta sides come from \"endcaps\")";
    const auto jets = ps.getUntrackedParameter<std::vector<unsigned>>("jetConstituents", {4u, 10u});
    jetSpread_ = ps.getUntrackedParameter<double>("jetSpread", 0.05);
    // A minimum of one hadron keeps hadronize from dividing by an empty sum, and !(jetSpread_ >=
    // 0) also catches NaN.
    if (jets.size() != 2 || jets[0] == 0 || jets[0] > jets[1] || !(jetSpread_ >= 0))
      throw vyr::Exception("BadConfiguration")
          << ps.path() << ": jetConstituents needs two counts, 1 <= first <= second, and jetSpread must be >= 0";
    jetMin_ = jets[0], jetMax_ = jets[1];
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

  HepMC3::FourVector ParticleGun::drawMomentum(const Kind& kind, CLHEP::HepRandomEngine& engine) const {
    const double value = minE_ + (maxE_ - minE_) * engine.flat();
    const double absEta = minEta_ + (maxEta_ - minEta_) * engine.flat();
    // A random number is used here only when both sides are allowed, so changing "endcaps" shifts
    // the sequence of all later draws.
    const double side = side_ != 0 ? side_ : (engine.flat() < 0.5 ? -1. : 1.);
    const double phi = minPhi_ + (maxPhi_ - minPhi_) * engine.flat();
    const double eta = side * absEta;
    double pt, energy;
    if (byPt_) {
      pt = value;
      const double p = pt * std::cosh(eta);
      energy = std::sqrt(p * p + kind.mass * kind.mass);
    } else {
      // A drawn energy below the mass is raised to the mass, which keeps the square root below
      // real.
      energy = std::max(value, kind.mass);
      // The square root is the full momentum, and dividing by cosh(eta) leaves its transverse
      // part. A massless particle of 10 GeV at eta 2 gets pt 10 / 3.762 = 2.66 and pz 2.66 * 3.627
      // = 9.64.
      pt = std::sqrt(energy * energy - kind.mass * kind.mass) / std::cosh(eta);
    }
    return HepMC3::FourVector(pt * std::cos(phi), pt * std::sin(phi), pt * std::sinh(eta), energy);
  }

  std::unique_ptr<HepMC::GenEvent> ParticleGun::shoot(CLHEP::HepRandomEngine& engine, int eventNumber) const {
    auto event = std::make_unique<HepMC::GenEvent>();
    auto& evt = event->hepmc3();
    evt.set_event_number(eventNumber);
    auto vertex = std::make_shared<HepMC3::GenVertex>(HepMC3::FourVector(0., 0., 0., 0.));
    // The vertex joins the event before it has particles, so each particle is registered as it is
    // attached. The products of a tau or parton therefore follow it directly in the event's
    // particle list, ahead of the next primary.
    evt.add_vertex(vertex);
    event->set_signal_process_vertex(vertex);
    for (const Kind& kind : kinds_) {
      const int a = std::abs(kind.pdgId);
      const bool parton = a <= 5 || a == 21;
      for (unsigned n = 0; n < kind.multiplicity; ++n) {
        // Status 2 marks the particles that get an end vertex just below; the others are final.
        auto particle = std::make_shared<HepMC3::GenParticle>(drawMomentum(kind, engine), kind.pdgId,
                                                              a == 15 || parton ? 2 : 1);
        particle->set_generated_mass(kind.mass);
        vertex->add_particle_out(particle);
        if (a == 15)
          decayTau(evt, particle, engine);
        else if (parton)
          hadronize(evt, particle, engine);
      }
    }
    return event;
  }

  namespace {
    P4 p4Of(const HepMC3::FourVector& v) { return {v.px(), v.py(), v.pz(), v.e()}; }
    HepMC3::FourVector fourVector(const P4& p) { return {p.px, p.py, p.pz, p.e}; }

    // Decays `mother` at `at` into the node's products, recursively for those with products.
    void decayNode(HepMC3::GenEvent& evt, const HepMC3::GenParticlePtr& mother, const std::vector<DecayNode>& products,
                   int conjugate, const HepMC3::FourVector& at, CLHEP::HepRandomEngine& engine) {
      // Masses, momenta and products share one index, so the three must keep the same order.
      std::vector<double> masses;
      for (const auto& d : products)
        masses.push_back(knownMass(d.pdgId));
      const auto momenta = decayNBody(p4Of(mother->momentum()), masses, engine);
      auto v = std::make_shared<HepMC3::GenVertex>(at);
      v->add_particle_in(mother);
      evt.add_vertex(v);
      for (std::size_t i = 0; i < products.size(); ++i) {
        const int id = products[i].pdgId;
        // The photon and the neutral pion are their own antiparticles, so their ids must not
        // change sign in a conjugated decay.
        const bool selfConjugate = id == 22 || id == 111;
        auto p = std::make_shared<HepMC3::GenParticle>(fourVector(momenta[i]), selfConjugate ? id : conjugate * id,
                                                       products[i].products.empty() ? 1 : 2);
        p->set_generated_mass(masses[i]);
        v->add_particle_out(p);
        // The recursion needs the momentum just given to p and ends at nodes without products. It
        // passes the same position on, so intermediate states decay without a flight of their own.
        if (!products[i].products.empty())
          decayNode(evt, p, products[i].products, conjugate, at, engine);
      }
    }
  }  // namespace

  void ParticleGun::decayTau(HepMC3::GenEvent& evt, const HepMC3::GenParticlePtr& tau,
                             CLHEP::HepRandomEngine& engine) const {
    constexpr double kCTau = 0.08711;  // mm
    const TauDecayMode& mode = drawTauDecayMode(engine);
    const auto& m = tau->momentum();
    // Momentum over mass is beta gamma, and -log(1 - u) is an exponential of mean 1. At 50 GeV the
    // mean flight is about 50 / 1.777 * 0.08711 = 2.45 mm.
    const double length = m.p3mod() / knownMass(15) * kCTau * -std::log(1. - engine.flat());
    const double p = m.p3mod();
    // The flight length is split along the momentum direction. The time component is length * E /
    // p, that is length over beta, in mm like the others.
    const HepMC3::FourVector at(length * m.px() / p, length * m.py() / p, length * m.pz() / p, length * m.e() / p);
    // The table is written for the tau-; a tau+ decays into the conjugates.
    decayNode(evt, tau, mode.products, tau->pid() > 0 ? 1 : -1, at, engine);
  }

  void ParticleGun::hadronize(HepMC3::GenEvent& evt, const HepMC3::GenParticlePtr& parton,
                              CLHEP::HepRandomEngine& engine) const {
    struct Species {
      int pdgId;
      double cumulative;
    };
    // Each entry holds the upper end of its slice of [0, 1), so the values must rise and end at 1.
    // A draw of 0.87 passes 0.85 and selects 321.
    constexpr Species kSpecies[] = {{211, 0.30}, {-211, 0.60}, {111, 0.85}, {321, 0.90}, {-321, 0.95}, {130, 1.0}};
    // The + 1 makes the upper count reachable: for [4, 10] a draw of 0.5 gives 4 + unsigned(3.5) =
    // 7. The std::min below caps the count should rounding carry it past the maximum.
    const unsigned count = jetMin_ + unsigned(engine.flat() * (jetMax_ - jetMin_ + 1));
    std::vector<double> shares(std::min(count, jetMax_));
    double sum = 0;
    // The small offset keeps each share above zero, and with it the sum used as divisor.
    for (double& z : shares)
      sum += (z = engine.flat() + 1e-3);
    const auto& m = parton->momentum();
    const double p = m.p3mod(), eta = m.eta(), phi = m.phi();
    // Box-Muller transform: two flat draws give one standard normal value.
    auto gauss = [&engine] {
      return std::sqrt(-2. * std::log(1. - engine.flat())) * std::cos(2 * M_PI * engine.flat());
    };
    auto v = std::make_shared<HepMC3::GenVertex>(HepMC3::FourVector(0., 0., 0., 0.));
    v->add_particle_in(parton);
    evt.add_vertex(v);
    for (double z : shares) {
      const double u = engine.flat();
      int id = kSpecies[5].pdgId;
      for (const auto& s : kSpecies)
        if (u < s.cumulative) {
          id = s.pdgId;
          break;
        }
      // The normalised shares split the magnitude of the parton's momentum: shares 0.2 and 0.6 of
      // 80 GeV become 20 and 60. Because q is the full momentum and not pt, the next line divides
      // it by cosh(e2).
      const double e2 = eta + jetSpread_ * gauss(), p2 = phi + jetSpread_ * gauss(), q = p * z / sum;
      const double pt = q / std::cosh(e2), mass = knownMass(id);
      const HepMC3::FourVector mom(pt * std::cos(p2), pt * std::sin(p2), pt * std::sinh(e2), std::hypot(q, mass));
      auto h = std::make_shared<HepMC3::GenParticle>(mom, id, id == 111 ? 2 : 1);
      h->set_generated_mass(mass);
      v->add_particle_out(h);
      // The neutral pion decays at once into two photons at the hadrons' own vertex position; the
      // conjugation factor 1 has no effect on photons.
      if (id == 111)
        decayNode(evt, h, {DecayNode{22, {}}, DecayNode{22, {}}}, 1, v->position(), engine);
    }
  }

}  // namespace vexgen
