// Summary of the tile-calorimeter hits for test-beam jobs, printed at the end of the job: per
// depth, the hits per event, the mean energy per event (MeV) and the energy-weighted mean tile
// centre (mm, from AHCalGeometry with the "AHCalParameters" given here).
//
//   "summary": { "@type": "AHCalHitSummary", "hits": "testBeamSim:AHcalHits",
//                "AHCalParameters": { "TileSizeX": 30, "TileSizeY": 30, "LayerSpacing": 25,
//                                     "FirstLayerZ": 19.7 } }

#include <cstdio>
#include <iostream>
#include <vector>

#include "platform/dataformats/PCaloHit.h"
#include "platform/framework/ModuleFactory.h"
#include "testbeam/ahcal/AHCalDetId.h"
#include "testbeam/ahcal/AHCalGeometry.h"

class AHCalHitSummary : public edm::one::EDAnalyzer<> {
public:
  explicit AHCalHitSummary(const edm::ParameterSet& p)
      : hitsToken_(consumes<PCaloHitContainer>(p.getParameter<edm::InputTag>("hits"))),
        geometry_(p.getParameter<edm::ParameterSet>("AHCalParameters")) {}

  void analyze(const edm::Event& event, const edm::EventSetup&) override {
    ++events_;
    for (const PCaloHit& h : event.get(hitsToken_)) {
      const AHCalDetId id(DetId(h.id()));
      const int depth = id.depth();
      if (depth >= int(depths_.size()))
        depths_.resize(depth + 1);
      Depth& d = depths_[depth];
      const auto [x, y] = geometry_.getXY(id);
      ++d.hits;
      d.energy += h.energy();
      d.x += x * h.energy();
      d.y += y * h.energy();
      d.z = geometry_.getZ(id);
    }
  }

  void endJob() override {
    const double n = events_ ? double(events_) : 1.;
    std::printf("Tile calorimeter summary: %llu events\n  %5s %12s %18s %10s %10s %10s\n", events_, "depth",
                "hits/event", "energy/event MeV", "x mm", "y mm", "z mm");
    double total = 0;
    for (std::size_t k = 0; k < depths_.size(); ++k) {
      const Depth& d = depths_[k];
      if (!d.hits)
        continue;
      total += d.energy;
      std::printf("  %5zu %12.3f %18.4f %10.2f %10.2f %10.2f\n", k, d.hits / n, 1e3 * d.energy / n, d.x / d.energy,
                  d.y / d.energy, d.z);
    }
    std::printf("  all depths: %.4f MeV per event\n", 1e3 * total / n);
    std::cout.flush();
  }

private:
  struct Depth {
    unsigned long long hits = 0;
    double energy = 0, x = 0, y = 0, z = 0;
  };
  edm::EDGetTokenT<PCaloHitContainer> hitsToken_;
  AHCalGeometry geometry_;
  unsigned long long events_ = 0;
  std::vector<Depth> depths_;
};

EDM_REGISTER_MODULE(AHCalHitSummary);
