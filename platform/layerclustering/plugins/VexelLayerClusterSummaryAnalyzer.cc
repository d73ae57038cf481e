// Summary of the layer clusters for demo jobs: counts the clusters of each layer (both sides
// together, by the layer with offset of the seed) and prints, at the end of the job, the clusters
// per layer per event with their mean energy and size. With a TFileService it also fills the
// cluster energy, the cluster size (hits) and the clusters per layer.
//
//   "layerClusterSummary": { "@type": "VexelLayerClusterSummaryAnalyzer", "clusters": "layerClusters" }
// Optional: "maxClusterEnergy" (GeV, upper edge of the energy histogram, default 20).

#include <cstdio>
#include <map>
#include <vector>

#include "platform/dataformats/CaloCluster.h"
#include "platform/framework/ModuleFactory.h"
#include "platform/framework/Records.h"
#include "platform/framework/Service.h"
#include "platform/geometry/CaloGeometry.h"
#include "platform/geometry/RecHitTools.h"
#include "platform/rootio/TFileService.h"
#include "platform/rootio/TH1.h"

class VexelLayerClusterSummaryAnalyzer : public edm::one::EDAnalyzer<edm::one::SharedResources> {
public:
  explicit VexelLayerClusterSummaryAnalyzer(const edm::ParameterSet& p)
      : clusters_(consumes<std::vector<reco::CaloCluster>>(p.getParameter<edm::InputTag>("clusters"))),
        geometry_(esConsumes<CaloGeometry, CaloGeometryRecord>()) {
    const double maxEnergy = p.getUntrackedParameter<double>("maxClusterEnergy", 20.);
    edm::Service<TFileService> fs;
    if (!fs.isAvailable())
      return;
    usesResource(TFileService::kSharedResource);
    energy_ = fs->make<TH1F>("layerClusterEnergy", "Layer-cluster energy;E (GeV);clusters", 100, 0., maxEnergy);
    size_ = fs->make<TH1F>("layerClusterSize", "Layer-cluster size;hits;clusters", 50, 0., 50.);
    perLayer_ = fs->make<TH1F>("layerClustersPerLayer", "Layer clusters per layer;layer;clusters", 60, 0., 60.);
  }

  void analyze(const edm::Event& event, const edm::EventSetup& es) override {
    tools_.setGeometry(es.getData(geometry_));
    ++events_;
    for (const reco::CaloCluster& c : event.get(clusters_)) {
      const unsigned layer = tools_.getLayerWithOffset(c.seed());
      Layer& l = layers_[layer];
      ++l.clusters;
      l.energy += c.energy();
      l.hits += c.size();
      if (energy_) {
        energy_->Fill(c.energy());
        size_->Fill(double(c.size()));
        perLayer_->Fill(double(layer));
      }
    }
  }

  void endJob() override {
    const double n = events_ > 0 ? double(events_) : 1.;
    std::printf("Layer-cluster summary: %llu events\n", events_);
    std::printf("  %6s %10s %10s %12s %10s\n", "layer", "clusters", "per event", "mean E (GeV)", "mean hits");
    unsigned long long total = 0;
    for (const auto& [layer, l] : layers_) {
      const double c = l.clusters > 0 ? double(l.clusters) : 1.;
      std::printf("  %6u %10llu %10.2f %12.3f %10.2f\n", layer, l.clusters, l.clusters / n, l.energy / c, l.hits / c);
      total += l.clusters;
    }
    std::printf("  %6s %10llu %10.2f\n", "all", total, total / n);
    std::fflush(stdout);
  }

private:
  struct Layer {
    unsigned long long clusters = 0;
    double energy = 0, hits = 0;
  };
  edm::EDGetTokenT<std::vector<reco::CaloCluster>> clusters_;
  edm::ESGetToken<CaloGeometry, CaloGeometryRecord> geometry_;
  vexel::RecHitTools tools_;
  std::map<unsigned, Layer> layers_;
  TH1F* energy_ = nullptr;
  TH1F* size_ = nullptr;
  TH1F* perLayer_ = nullptr;
  unsigned long long events_ = 0;
};

EDM_REGISTER_MODULE(VexelLayerClusterSummaryAnalyzer);
