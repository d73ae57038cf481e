// Single-particle showers on the grid calorimeter: puts the merged cell deposits
// (std::vector<PFGridHit>) and the generated particles (std::vector<PFGridParticle>).
//
//   "showers": { "@type": "PFGridShowerProducer",
//                "particles": [ { "pdgId": 22, "energy": 50, "eta": 0.5, "phi": 1.0 } ],   // fixed
//                "guns": [ { "pdgId": 211, "energy": 20, "etaMin": -1, "etaMax": 1,      // random
//                            "phiMin": -3.14159, "phiMax": 3.14159, "count": 1 } ],
//                "timeJitter": 0.0 }                                                    // ns
// "particles" and "guns" are both optional; the guns draw their directions from the stream's engine.

#include <CLHEP/Random/RandGaussQ.h>
#include <CLHEP/Random/RandomEngine.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/framework/ModuleFactory.h"
#include "platform/framework/RandomNumberGenerator.h"
#include "platform/framework/Records.h"
#include "platform/framework/Service.h"
#include "platform/particleflow/PFGridCalorimeter.h"
#include "platform/particleflow/PFGridHit.h"
#include "platform/particleflow/PFGridShowerModel.h"

class PFGridShowerProducer : public edm::stream::EDProducer<> {
public:
  explicit PFGridShowerProducer(const edm::ParameterSet& p)
      : gridToken_(esConsumes<PFGridCalorimeter, CaloGeometryRecord>()),
        timeJitter_(p.getUntrackedParameter<double>("timeJitter", 0.)) {
    if (p.exists("particles"))
      for (const auto& ps : p.getParameter<std::vector<edm::ParameterSet>>("particles"))
        fixed_.push_back(Gen{ps.getParameter<int>("pdgId"), ps.getParameter<double>("energy"),
                             ps.getParameter<double>("eta"), ps.getParameter<double>("eta"),
                             ps.getParameter<double>("phi"), ps.getParameter<double>("phi"), 1});
    if (p.exists("guns"))
      for (const auto& g : p.getParameter<std::vector<edm::ParameterSet>>("guns"))
        gun_.push_back(Gen{g.getParameter<int>("pdgId"), g.getParameter<double>("energy"),
                           g.getParameter<double>("etaMin"), g.getParameter<double>("etaMax"),
                           g.getParameter<double>("phiMin"), g.getParameter<double>("phiMax"),
                           g.getParameter<unsigned>("count")});
    for (const auto& g : fixed_)
      checkGen(g, "particles");
    for (const auto& g : gun_)
      checkGen(g, "guns");
    produces<PFGridHitCollection>();
    produces<PFGridParticleCollection>();
  }

  void produce(edm::Event& event, const edm::EventSetup& setup) override {
    const auto& grid = setup.getData(gridToken_);
    const PFGridShowerModel model(grid);
    edm::Service<edm::RandomNumberGenerator> rng;
    CLHEP::HepRandomEngine& engine = rng->getEngine(event.streamID());
    deposits_.clear();
    auto particles = std::make_unique<PFGridParticleCollection>();
    for (const auto& g : fixed_)
      particles->push_back(model.shower(g.pdgId, g.energy, g.etaMin, g.phiMin, &engine, deposits_));
    for (const auto& g : gun_)
      for (unsigned i = 0; i < g.count; ++i) {
        const double eta = g.etaMin + (g.etaMax - g.etaMin) * engine.flat();
        const double phi = g.phiMin + (g.phiMax - g.phiMin) * engine.flat();
        particles->push_back(model.shower(g.pdgId, g.energy, eta, phi, &engine, deposits_));
      }
    event.put(mergeDeposits(engine));
    event.put(std::move(particles));
  }

private:
  struct Gen {
    int pdgId;
    double energy, etaMin, etaMax, phiMin, phiMax;
    unsigned count;
  };

  static void checkGen(const Gen& g, const char* where) {
    if (!(g.energy > 0) || !std::isfinite(g.energy) || !std::isfinite(g.etaMin) || !std::isfinite(g.etaMax) ||
        !std::isfinite(g.phiMin) || !std::isfinite(g.phiMax) || g.etaMin > g.etaMax || g.phiMin > g.phiMax)
      throw vyr::Exception("BadConfiguration")
          << "PFGridShowerProducer: \"" << where << "\" needs a positive energy and finite, ordered eta and phi ranges";
  }

  // One hit per cell: deposits of several particles in a cell are summed.
  std::unique_ptr<PFGridHitCollection> mergeDeposits(CLHEP::HepRandomEngine& engine) {
    std::sort(deposits_.begin(), deposits_.end(), [](const PFGridHit& a, const PFGridHit& b) { return a.id < b.id; });
    auto hits = std::make_unique<PFGridHitCollection>();
    hits->reserve(deposits_.size());
    for (const auto& d : deposits_) {
      if (!hits->empty() && hits->back().id == d.id)
        hits->back().energy += d.energy;
      else
        hits->push_back(d);
    }
    if (timeJitter_ > 0)
      for (auto& h : *hits)
        h.time = float(CLHEP::RandGaussQ::shoot(&engine, 0., timeJitter_));
    return hits;
  }

  edm::ESGetToken<PFGridCalorimeter, CaloGeometryRecord> gridToken_;
  double timeJitter_;
  std::vector<Gen> fixed_, gun_;
  std::vector<PFGridHit> deposits_;  // reused from event to event
};

EDM_REGISTER_MODULE(PFGridShowerProducer);
