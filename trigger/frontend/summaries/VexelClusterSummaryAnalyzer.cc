// Summary of the back end's clusters for demo jobs: 2D clusters per trigger layer and the 3D
// clusters the selector kept, printed at the end of the job (VexelMulticlusterSummaryAnalyzer
// prints the 3D clusters themselves); with a TFileService it also books the 3D clusters'
// transverse energy, shower length and identification flag.
//
//   "clusterSummary": { "@type": "VexelClusterSummaryAnalyzer",
//                       "clusters": "layer1:VexelBackendLayer1Processor2DClustering",
//                       "multiclusters": "layer2:VexelBackendLayer2Processor3DClustering",
//                       "selected": "egSelector" }
// Every input is optional: a missing entry or product is skipped.

#include <cstdio>
#include <iostream>
#include <map>
#include <optional>

#include "platform/framework/ModuleFactory.h"
#include "platform/framework/ModuleKinds.h"
#include "platform/framework/Service.h"
#include "platform/rootio/TFileService.h"
#include "platform/rootio/TH1.h"
#include "trigger/dataformats/BXVector.h"
#include "trigger/dataformats/VexelCluster.h"
#include "trigger/dataformats/VexelMulticluster.h"
#include "trigger/frontend/tools/VexelTriggerTools.h"

// As a one-type module, a single instance sees the events of all streams, one at a time, so the
// plain counters need no locking. analyze adds to them and endJob prints them.
class VexelClusterSummaryAnalyzer : public edm::one::EDAnalyzer<> {
public:
  explicit VexelClusterSummaryAnalyzer(const edm::ParameterSet& p) {
    // A token is set only when its entry is configured; an empty optional later turns off both the
    // reading and the printing for that input.
    if (p.exists("clusters"))
      clusters_ = consumes<BXVector<l1t::VexelCluster>>(p.getParameter<edm::InputTag>("clusters"));
    if (p.exists("multiclusters"))
      multiclusters_ = consumes<BXVector<l1t::VexelMulticluster>>(p.getParameter<edm::InputTag>("multiclusters"));
    if (p.exists("selected"))
      selected_ = consumes<BXVector<l1t::VexelMulticluster>>(p.getParameter<edm::InputTag>("selected"));
    edm::Service<TFileService> fs;
    if (fs.isAvailable()) {
      // Declares the file service as a shared resource, so that the framework does not run this
      // module together with others that declare it while histograms are filled.
      usesResource(TFileService::kSharedResource);
      auto dir = fs->mkdir("clusters3D");
      // Bins are 1 GeV wide; clusters at 100 GeV or more go to the overflow bin.
      hEt_ = dir.make<TH1F>("et", "3D-cluster E_{T};E_{T} (GeV);3D clusters", 100, 0., 100.);
      // The half-integer edges centre each bin on a whole number of layers: a length of 12 falls
      // between 11.5 and 12.5. Lengths from 50 up overflow.
      hShowerLength_ = dir.make<TH1F>("showerLength", "3D-cluster shower length;layers;3D clusters", 50, -0.5, 49.5);
      // One bin each for the flag values 0 and 1; other values land in underflow or overflow.
      hQuality_ = dir.make<TH1F>("hwQual", "3D-cluster identification;decision;3D clusters", 2, -0.5, 1.5);
    }
  }

  void analyze(const edm::Event& event, const edm::EventSetup& es) override {
    ++events_;
    // The tools need this event's setup before layerWithOffset is called below.
    tools_.eventSetup(es);
    edm::Handle<BXVector<l1t::VexelCluster>> clusters;
    // Only bunch crossing 0 is counted. A layer's counter starts at zero on its first cluster, so
    // layers without clusters don't appear in the printout.
    if (clusters_ && event.getByToken(*clusters_, clusters))
      for (auto it = clusters->begin(0); it != clusters->end(0); ++it)
        ++perLayer_[tools_.layerWithOffset(DetId(it->detId()))];
    edm::Handle<BXVector<l1t::VexelMulticluster>> multiclusters;
    // The three histograms are booked together, so testing hEt_ covers them all. Without a file
    // service the 3D clusters are not read, as endJob prints nothing from them.
    if (hEt_ && multiclusters_ && event.getByToken(*multiclusters_, multiclusters))
      for (auto it = multiclusters->begin(0); it != multiclusters->end(0); ++it) {
        hEt_->Fill(it->pt());
        hShowerLength_->Fill(it->showerLength());
        hQuality_->Fill(it->hwQual());
      }
    edm::Handle<BXVector<l1t::VexelMulticluster>> selected;
    if (selected_ && event.getByToken(*selected_, selected))
      nSelected_ += selected->size(0);
  }

  void endJob() override {
    // Events lacking a product still count in this divisor. With no events it is 1, so the means
    // print as 0.0 rather than dividing by zero.
    const double n = events_ > 0 ? double(events_) : 1.;
    std::cout << "Cluster summary: " << events_ << " events\n";
    if (clusters_) {
      unsigned long long all = 0;
      std::printf("  2D clusters per trigger layer (layer with offset: count, per event)\n");
      // The map is ordered by key, so layers print in ascending order. With 2 events, a layer
      // holding 7 clusters shows 7 and 3.5.
      for (const auto& [layer, count] : perLayer_) {
        std::printf("    layer %3u: %10llu %9.1f\n", layer, count, count / n);
        all += count;
      }
      std::printf("  2D clusters in all: %llu (%.1f per event)\n", all, all / n);
    }
    if (selected_)
      std::printf("  3D clusters kept by the selector: %llu (%.1f per event)\n", nSelected_, nSelected_ / n);
    std::cout.flush();
  }

private:
  std::optional<edm::EDGetTokenT<BXVector<l1t::VexelCluster>>> clusters_;
  std::optional<edm::EDGetTokenT<BXVector<l1t::VexelMulticluster>>> multiclusters_;
  std::optional<edm::EDGetTokenT<BXVector<l1t::VexelMulticluster>>> selected_;
  VexelTriggerTools tools_;
  unsigned long long events_ = 0, nSelected_ = 0;
  std::map<unsigned, unsigned long long> perLayer_;
  // These stay null when the job has no file service. The class never deletes them.
  TH1F* hEt_ = nullptr;
  TH1F* hShowerLength_ = nullptr;
  TH1F* hQuality_ = nullptr;
};

// Makes the class available under its name as a module "@type" in the job configuration.
EDM_REGISTER_MODULE(VexelClusterSummaryAnalyzer);
