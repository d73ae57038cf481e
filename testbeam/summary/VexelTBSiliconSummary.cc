// Summary of the silicon test-beam hits for test-beam jobs, printed at the end of the job: per
// layer, the hits per event and the mean energy per event (keV and in MIPs of "MIPEnergy", MeV);
// per beam energy (the generator particle's energy, GeV), the events, the mean energy in silicon
// (MeV), its ratio to the beam energy and that ratio relative to the mean ratio of all energies.
//
//   "summary": { "@type": "VexelTBSiliconSummary", "hits": "testBeamSim:VexelHitsEE",
//                "generator": "generator", "MIPEnergy": 0.0897 }

#include <cstdio>
#include <iostream>
#include <map>
#include <vector>

#include "platform/dataformats/HepMCProduct.h"
#include "platform/dataformats/PCaloHit.h"
#include "platform/framework/ModuleFactory.h"
#include "testbeam/sd01/VexelTB16SD01.h"

class VexelTBSiliconSummary : public edm::one::EDAnalyzer<> {
public:
  explicit VexelTBSiliconSummary(const edm::ParameterSet& p)
      : hitsToken_(consumes<PCaloHitContainer>(p.getParameter<edm::InputTag>("hits"))),
        genToken_(consumes<edm::HepMCProduct>(p.getParameter<edm::InputTag>("generator"))),
        mip_(p.getParameter<double>("MIPEnergy")) {}

  void analyze(const edm::Event& event, const edm::EventSetup&) override {
    ++events_;
    double sum = 0;
    for (const PCaloHit& h : event.get(hitsToken_)) {
      int det, lay, x, y;
      VexelTB16SD01::unpackIndex(h.id(), det, lay, x, y);
      if (lay >= int(layers_.size()))
        layers_.resize(lay + 1);
      ++layers_[lay].hits;
      layers_[lay].energy += h.energy();
      sum += h.energy();
    }
    double beam = 0;
    for (const auto& particle : event.get(genToken_).getHepMCData().hepmc3().particles())
      if (particle->status() == 1)
        beam += particle->momentum().e();
    Beam& b = beams_[beam];
    ++b.events;
    b.energy += sum;
  }

  void endJob() override {
    const double n = events_ ? double(events_) : 1.;
    std::printf("Silicon test-beam summary: %llu events\n  %5s %14s %16s %12s\n", events_, "layer", "hits/event",
                "energy/event keV", "MIPs/event");
    for (std::size_t l = 0; l < layers_.size(); ++l)
      if (layers_[l].hits)
        std::printf("  %5zu %14.3f %16.2f %12.3f\n", l, layers_[l].hits / n, 1e6 * layers_[l].energy / n,
                    1e3 * layers_[l].energy / n / mip_);
    double meanRatio = 0;
    for (const auto& [e, b] : beams_)
      meanRatio += b.energy / b.events / e / double(beams_.size());
    std::printf("  %10s %8s %18s %16s %14s\n", "beam GeV", "events", "E(silicon) MeV", "E(Si)/E(beam)", "ratio/mean");
    for (const auto& [e, b] : beams_) {
      const double ratio = b.energy / b.events / e;
      std::printf("  %10.1f %8llu %18.3f %16.6f %14.4f\n", e, b.events, 1e3 * b.energy / b.events, ratio,
                  ratio / meanRatio);
    }
    std::cout.flush();
  }

private:
  struct Layer {
    unsigned long long hits = 0;
    double energy = 0;  // GeV
  };
  struct Beam {
    unsigned long long events = 0;
    double energy = 0;  // GeV in silicon
  };
  edm::EDGetTokenT<PCaloHitContainer> hitsToken_;
  edm::EDGetTokenT<edm::HepMCProduct> genToken_;
  double mip_;
  unsigned long long events_ = 0;
  std::vector<Layer> layers_;
  std::map<double, Beam> beams_;
};

EDM_REGISTER_MODULE(VexelTBSiliconSummary);
