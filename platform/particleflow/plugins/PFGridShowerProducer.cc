// Single-particle showers on the grid calorimeter: puts the merged cell deposits
// (std::vector<PFGridHit>) and the generated particles (std::vector<PFGridParticle>).
//
//   "showers": { "@type": "PFGridShowerProducer",
//                "particles": [ { "pdgId": 22, "energy": 50, "eta": 0.5, "phi": 1.0 } ],   // fixed
//                "guns": [ { "pdgId": 211, "energy": 20, "etaMin": -1, "etaMax": 1,      // random
//                            "phiMin": -3.14159, "phiMax": 3.14159, "count": 1 } ],
//                "timeJitter": 0.0,                                                     // ns
//                "noise": [ { "pattern": "spike", "layer": "ECAL_BARREL", "energy": 30,
//                             "count": 1, "flags": ["kSpike"] },
//                           { "pattern": "photodetector", "layer": "HCAL_BARREL1", "energy": 1.5 } ] }
// "particles" and "guns" are both optional; the guns draw their directions from the stream's engine.
// "noise" (optional) adds fake signals at random places: a "spike" is one cell of the layer with
// the energy and the crystal flags given; a "photodetector" lights every ring of every depth of
// the layer at one φ sector of one side (a hadronic photodetector gone noisy), each cell with
// the energy given.

#include <CLHEP/Random/RandGaussQ.h>
#include <CLHEP/Random/RandomEngine.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/dataformats/StringToEnumValue.h"
#include "platform/framework/ModuleFactory.h"
#include "platform/framework/RandomNumberGenerator.h"
#include "platform/framework/Records.h"
#include "platform/framework/Service.h"
#include "platform/particleflow/PFGridCalorimeter.h"
#include "platform/particleflow/PFGridHit.h"
#include "platform/particleflow/PFGridShowerModel.h"

// Simulates calorimeter events: each event gets one list of cell deposits and one list of the
// particles behind them. The constructor turns the configuration into particle and noise
// descriptions and rejects bad ones, so produce works on checked values. In produce, showers and
// noise all go into one shared deposit buffer, which is then merged into one hit per cell. Every
// random draw comes from the stream's engine in a fixed sequence (fixed particles, guns, noise,
// time jitter), so reordering these steps changes the events obtained from a given seed.
class PFGridShowerProducer : public edm::stream::EDProducer<> {
public:
  explicit PFGridShowerProducer(const edm::ParameterSet& p)
      : gridToken_(esConsumes<PFGridCalorimeter, CaloGeometryRecord>()),
        timeJitter_(p.getUntrackedParameter<double>("timeJitter", 0.)) {
    // A fixed particle is stored as a range of zero width, eta 0.5 becoming 0.5 to 0.5, so
    // checkGen can test both lists with the same conditions.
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
    if (p.exists("noise"))
      for (const auto& n : p.getParameter<std::vector<edm::ParameterSet>>("noise"))
        noise_.push_back(makeNoise(n));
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
    // The buffer outlives the event, so without this the previous event's deposits would be merged
    // into this one.
    deposits_.clear();
    auto particles = std::make_unique<PFGridParticleCollection>();
    for (const auto& g : fixed_)
      particles->push_back(model.shower(g.pdgId, g.energy, g.etaMin, g.phiMin, &engine, deposits_));
    for (const auto& g : gun_)
      for (unsigned i = 0; i < g.count; ++i) {
        // Uniform in the range: with etaMin -1, etaMax 1 and a draw of 0.75, eta is 0.5. Eta is
        // drawn before phi for each particle.
        const double eta = g.etaMin + (g.etaMax - g.etaMin) * engine.flat();
        const double phi = g.phiMin + (g.phiMax - g.phiMin) * engine.flat();
        particles->push_back(model.shower(g.pdgId, g.energy, eta, phi, &engine, deposits_));
      }
    // Noise must be added before the merge, so that a fake signal in a showered cell adds to that
    // cell's energy. It gets no entry in the particle list.
    for (const auto& n : noise_)
      addNoise(n, grid, engine);
    event.put(mergeDeposits(engine));
    event.put(std::move(particles));
  }

private:
  struct Gen {
    int pdgId;
    double energy, etaMin, etaMax, phiMin, phiMax;
    unsigned count;
  };

  struct Noise {
    bool spike;
    PFLayer::Layer layer;
    float energy;
    unsigned count;
    uint32_t flags;
  };

  // Throws on an unknown pattern or layer name; NONE only holds the place until fromName sets the
  // layer.
  static Noise makeNoise(const edm::ParameterSet& n) {
    const auto pattern = n.getParameter<std::string>("pattern");
    const auto layerName = n.getParameter<std::string>("layer");
    Noise out{pattern == "spike", PFLayer::NONE, float(n.getParameter<double>("energy")),
              n.getUntrackedParameter<unsigned>("count", 1), 0u};
    if (pattern != "spike" && pattern != "photodetector")
      throw vyr::Exception("BadConfiguration")
          << "PFGridShowerProducer: \"noise\" pattern " << pattern << " is neither \"spike\" nor \"photodetector\"";
    if (!PFLayer::fromName(layerName.c_str(), out.layer))
      throw vyr::Exception("BadConfiguration")
          << "PFGridShowerProducer: \"noise\" layer " << layerName << " is not a particle-flow layer name";
    // Tested after the conversion to float, so a value that becomes zero there is refused too. The
    // negated comparison also catches NaN.
    if (!(out.energy > 0) || !std::isfinite(out.energy))
      throw vyr::Exception("BadConfiguration") << "PFGridShowerProducer: \"noise\" needs a positive energy";
    // The names give bit positions, which are combined into one mask: positions 1 and 3 give 2 | 8
    // = 10.
    if (n.exists("flags"))
      for (int f : StringToEnumValue<EcalRecHit::Flags>(n.getParameter<std::vector<std::string>>("flags")))
        out.flags |= 1u << f;
    return out;
  }

  void addNoise(const Noise& n, const PFGridCalorimeter& grid, CLHEP::HepRandomEngine& engine) {
    std::vector<int> layers;
    // Several grid layers can carry the same layer code, one for each depth, so all matches are
    // collected.
    for (int l = 0; l < int(grid.layers().size()); ++l)
      if (grid.layers()[l].layer == n.layer)
        layers.push_back(l);
    // A layer the grid does not have yields no noise and uses no random draws.
    if (layers.empty())
      return;
    // Maps a draw to an index from 0 to size - 1: 0.5 with size 10 gives 5. The min keeps a
    // product that reaches size inside the range.
    auto pick = [&](int size) { return std::min(size - 1, int(engine.flat() * size)); };
    for (unsigned k = 0; k < n.count; ++k) {
      const int side = engine.flat() < 0.5 ? -1 : 1;
      if (n.spike) {
        const int l = layers[pick(int(layers.size()))];
        const PFGridLayer& g = grid.layers()[l];
        const PFGridCalorimeter::Cell c{l, side, pick(g.nEta), pick(g.nPhi)};
        deposits_.push_back(PFGridHit{grid.encode(c), n.energy, 0.f, n.flags});
        continue;
      }
      // One sector is drawn and shared by all depths and rings. Each cell gets the full energy,
      // not a share: 2 depths of 10 rings at 1.5 deposit 30 in total.
      const int sector = pick(grid.layers()[layers[0]].nPhi);
      for (int l : layers)
        for (int ring = 0; ring < grid.layers()[l].nEta; ++ring)
          deposits_.push_back(
              PFGridHit{grid.encode(PFGridCalorimeter::Cell{l, side, ring, sector}), n.energy, 0.f, n.flags});
    }
  }

  // Equal bounds pass, which fixed particles rely on.
  static void checkGen(const Gen& g, const char* where) {
    if (!(g.energy > 0) || !std::isfinite(g.energy) || !std::isfinite(g.etaMin) || !std::isfinite(g.etaMax) ||
        !std::isfinite(g.phiMin) || !std::isfinite(g.phiMax) || g.etaMin > g.etaMax || g.phiMin > g.phiMax)
      throw vyr::Exception("BadConfiguration")
          << "PFGridShowerProducer: \"" << where << "\" needs a positive energy and finite, ordered eta and phi ranges";
  }

  // One hit per cell: deposits of several particles in a cell are summed.
  std::unique_ptr<PFGridHitCollection> mergeDeposits(CLHEP::HepRandomEngine& engine) {
    // Sorting puts deposits of the same cell side by side, so comparing with the last hit is
    // enough. Ids 7, 3, 7 with energies 1, 2, 4 become cell 3 with 2 and cell 7 with 5.
    std::sort(deposits_.begin(), deposits_.end(), [](const PFGridHit& a, const PFGridHit& b) { return a.id < b.id; });
    auto hits = std::make_unique<PFGridHitCollection>();
    hits->reserve(deposits_.size());
    for (const auto& d : deposits_) {
      if (!hits->empty() && hits->back().id == d.id) {
        hits->back().energy += d.energy;
        // Flags are united, so a spike's flags survive when it lands in a showered cell.
        hits->back().flags |= d.flags;
      } else {
        hits->push_back(d);
      }
    }
    // Drawn after merging, so each cell gets a single time, which replaces the one from its
    // deposits.
    if (timeJitter_ > 0)
      for (auto& h : *hits)
        h.time = float(CLHEP::RandGaussQ::shoot(&engine, 0., timeJitter_));
    return hits;
  }

  edm::ESGetToken<PFGridCalorimeter, CaloGeometryRecord> gridToken_;
  double timeJitter_;
  std::vector<Gen> fixed_, gun_;
  std::vector<Noise> noise_;
  std::vector<PFGridHit> deposits_;  // reused from event to event
};

EDM_REGISTER_MODULE(PFGridShowerProducer);
