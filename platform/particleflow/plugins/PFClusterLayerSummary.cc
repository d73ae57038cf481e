// Summary of particle-flow clusters per layer and, on the grid calorimeter, against the
// generated particles ("particles", optional).
//   "summary": { "@type": "PFClusterLayerSummary", "clusters": ["ecalClusters", "hcalClusters"],
//                "particles": "showers", "maxDeltaR": 0.15 }
// At the end of the job it prints, per cluster collection, the clusters per layer and the mean
// energy over true energy; with a TFileService it books, per collection, the histogram
// "<label>_EoverTrue_<pdgId>" of the summed energy of the clusters within "maxDeltaR" of each
// particle over the particle's energy (per particle type), and "<label>_layer" of the clusters'
// layer codes.

#include <cmath>
#include <iomanip>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "platform/framework/ModuleFactory.h"
#include "platform/framework/Service.h"
#include "platform/math/deltaR.h"
#include "platform/particleflow/PFCluster.h"
#include "platform/particleflow/PFGridHit.h"
#include "platform/rootio/TFileService.h"
#include "platform/rootio/TH1.h"
#include "platform/rootio/TH1F.h"

class PFClusterLayerSummary : public edm::one::EDAnalyzer<> {
public:
  explicit PFClusterLayerSummary(const edm::ParameterSet& p)
      : hasParticles_(p.exists("particles")), maxDeltaR_(p.getUntrackedParameter<double>("maxDeltaR", 0.15)) {
    if (hasParticles_)
      particles_ = consumes<PFGridParticleCollection>(p.getParameter<edm::InputTag>("particles"));
    edm::Service<TFileService> fs;
    if (fs.isAvailable())
      usesResource(TFileService::kSharedResource);
    for (const auto& tag : p.getParameter<std::vector<edm::InputTag>>("clusters")) {
      Collection c;
      c.label = tag.encode();
      c.token = consumes<std::vector<reco::PFCluster>>(tag);
      c.key = tag.label() + (tag.instance().empty() ? "" : "_" + tag.instance());
      if (fs.isAvailable()) {
        const std::string& key = c.key;
        c.layers = fs->make<TH1F>((key + "_layer").c_str(), ("Cluster layers, " + key + ";layer;clusters").c_str(), 27,
                                  -13.5, 13.5);
      }
      collections_.push_back(std::move(c));
    }
  }

  void analyze(const edm::Event& event, const edm::EventSetup&) override {
    ++events_;
    static const PFGridParticleCollection none;
    const auto& particles = hasParticles_ ? event.get(particles_) : none;
    for (auto& c : collections_) {
      const auto& clusters = event.get(c.token);
      for (const auto& cl : clusters) {
        ++c.perLayer[int(cl.layer())];
        if (c.layers)
          c.layers->Fill(int(cl.layer()));
      }
      for (const auto& p : particles) {
        double sum = 0;
        for (const auto& cl : clusters)
          if (reco::deltaR(cl.positionREP().eta(), cl.positionREP().phi(), p.eta, p.phi) < maxDeltaR_)
            sum += cl.energy();
        Response& r = response(c, p.pdgId);
        r.sum += sum / p.energy;
        ++r.particles;
        if (r.histogram)
          r.histogram->Fill(sum / p.energy);
      }
    }
  }

  void endJob() override {
    std::cout << "Particle-flow cluster summary: " << events_ << " events\n";
    for (const auto& c : collections_) {
      std::cout << "  " << c.label << "\n";
      for (const auto& [pdgId, r] : c.responses)
        std::cout << "    particle " << std::setw(5) << pdgId << ": mean E/Etrue " << std::setprecision(4)
                  << (r.particles ? r.sum / double(r.particles) : 0.) << " over " << r.particles << " particles\n";
      for (const auto& [layer, n] : c.perLayer)
        std::cout << "    " << std::left << std::setw(14) << PFLayer::name(PFLayer::Layer(layer)) << std::right
                  << std::setw(8) << n << " clusters" << std::setw(10) << std::setprecision(3)
                  << (events_ ? double(n) / double(events_) : 0.) << " per event\n";
    }
    std::cout.flush();
  }

private:
  struct Response {
    double sum = 0;
    unsigned long long particles = 0;
    TH1F* histogram = nullptr;
  };
  struct Collection {
    std::string label, key;
    edm::EDGetTokenT<std::vector<reco::PFCluster>> token;
    std::map<int, unsigned long long> perLayer;  // ordered by layer code
    std::map<int, Response> responses;           // by particle type
    TH1F* layers = nullptr;
  };

  // The response record of a particle type, its histogram booked on first use.
  Response& response(Collection& c, int pdgId) {
    auto [it, fresh] = c.responses.try_emplace(pdgId);
    if (fresh) {
      edm::Service<TFileService> fs;
      if (fs.isAvailable()) {
        const std::string name = c.key + "_EoverTrue_" + std::to_string(pdgId);
        it->second.histogram = fs->make<TH1F>(name.c_str(),
                                              ("Cluster energy over true energy, " + c.key + ", particle " +
                                               std::to_string(pdgId) + ";E/E_{true};particles")
                                                  .c_str(),
                                              120, 0., 1.2);
      }
    }
    return it->second;
  }
  bool hasParticles_;
  edm::EDGetTokenT<PFGridParticleCollection> particles_;
  double maxDeltaR_;
  std::vector<Collection> collections_;
  unsigned long long events_ = 0;
};

EDM_REGISTER_MODULE(PFClusterLayerSummary);
