// Summary of particle-flow clusters against the simulated truth, for demo jobs: for each cluster
// collection of "clusters" it counts the clusters per event and matches every cluster to the
// simulated cluster ("simClusters") with which it shares the most energy (cluster fraction times
// hit energy times simulated fraction, over its hits); the energies of the clusters matched to a
// particle, over that particle's generated energy, give its ratio. At the end of the job it prints,
// per collection, the clusters per event and the mean and spread of the ratio for photons and
// electrons, for hadrons and for all particles. With a TFileService it fills, per collection, the
// histograms "<label>_EoverEtrue" (ratio per particle) and "<label>_clustersPerEvent".
//
//   "pfTruthSummary": { "@type": "PFClusterTruthSummary", "simClusters": "g4SimHits",
//                       "clusters": [ "pfClustersSim", "pfClustersRealistic", "pfClustersTrackster" ] }
// Optional: "minTrueEnergy" (GeV, particles below are not counted, default 1).

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/dataformats/SimCluster.h"
#include "platform/framework/ModuleFactory.h"
#include "platform/framework/Service.h"
#include "platform/particleflow/PFCluster.h"
#include "platform/rootio/TFileService.h"
#include "platform/rootio/TH1.h"

class PFClusterTruthSummary : public edm::one::EDAnalyzer<edm::one::SharedResources> {
public:
  explicit PFClusterTruthSummary(const edm::ParameterSet& p)
      : sims_(consumes<std::vector<SimCluster>>(p.getParameter<edm::InputTag>("simClusters"))),
        minTrueEnergy_(p.getUntrackedParameter<double>("minTrueEnergy", 1.0)) {
    edm::Service<TFileService> fs;
    if (fs.isAvailable())
      usesResource(TFileService::kSharedResource);
    for (const auto& tag : p.getParameter<std::vector<edm::InputTag>>("clusters")) {
      Collection c;
      c.label = tag.label();
      c.token = consumes<std::vector<reco::PFCluster>>(tag);
      if (fs.isAvailable()) {
        c.ratio = fs->make<TH1F>((c.label + "_EoverEtrue").c_str(),
                                 (c.label + ": cluster energy over true energy;E/E_{true};particles").c_str(), 100, 0.,
                                 2.);
        c.perEvent = fs->make<TH1F>((c.label + "_clustersPerEvent").c_str(),
                                    (c.label + ": clusters per event;clusters;events").c_str(), 100, 0., 200.);
      }
      collections_.push_back(std::move(c));
    }
  }

  void analyze(const edm::Event& event, const edm::EventSetup&) override {
    const auto& sims = event.get(sims_);
    indexCells(sims);
    ++events_;
    for (Collection& c : collections_) {
      const auto& clusters = event.get(c.token);
      c.clusters += clusters.size();
      if (c.perEvent)
        c.perEvent->Fill(double(clusters.size()));
      matched_.assign(sims.size(), 0.);
      for (const reco::PFCluster& cluster : clusters) {
        const int best = bestMatch(cluster, sims.size());
        if (best >= 0)
          matched_[unsigned(best)] += cluster.energy();
      }
      for (unsigned s = 0; s < sims.size(); ++s)
        if (sims[s].energy() >= minTrueEnergy_ && sims[s].simEnergy() > 0.f)
          c.add(sims[s].pdgId(), matched_[s] / sims[s].energy());
    }
  }

  void endJob() override {
    const double n = events_ > 0 ? double(events_) : 1.;
    std::printf("Particle-flow clusters against the truth: %llu events\n", events_);
    std::printf("  %-22s %12s %20s %20s %20s\n", "clusters", "per event", "E/Etrue e/gamma", "E/Etrue hadrons",
                "E/Etrue all");
    for (const Collection& c : collections_) {
      std::printf("  %-22s %12.2f", c.label.c_str(), double(c.clusters) / n);
      for (const Stat& s : c.stats)
        std::printf(" %9.3f +- %6.3f (%llu)", s.mean(), s.rms(), s.n);
      std::printf("\n");
    }
    std::fflush(stdout);
  }

private:
  struct Stat {
    unsigned long long n = 0;
    double sum = 0, sum2 = 0;
    void add(double x) {
      ++n;
      sum += x;
      sum2 += x * x;
    }
    double mean() const { return n ? sum / double(n) : 0.; }
    double rms() const { return n ? std::sqrt(std::max(0., sum2 / double(n) - mean() * mean())) : 0.; }
  };
  struct Collection {
    std::string label;
    edm::EDGetTokenT<std::vector<reco::PFCluster>> token;
    TH1F* ratio = nullptr;
    TH1F* perEvent = nullptr;
    unsigned long long clusters = 0;
    Stat stats[3];  // electrons and photons, hadrons, all
    void add(int pdgId, double r) {
      const int a = std::abs(pdgId);
      if (a == 11 || a == 22)
        stats[0].add(r);
      else if (a != 13 && a != 12 && a != 14 && a != 16)
        stats[1].add(r);
      stats[2].add(r);
      if (ratio)
        ratio->Fill(r);
    }
  };
  struct Owner {
    unsigned sim;
    float fraction;
  };

  // For each cell, the simulated clusters listing it: owners_[first_[id] ...] linked by next_.
  void indexCells(const std::vector<SimCluster>& sims) {
    first_.clear();
    owners_.clear();
    next_.clear();
    for (unsigned s = 0; s < sims.size(); ++s)
      for (const auto& [id, fraction] : sims[s].hits_and_fractions()) {
        const auto [it, fresh] = first_.try_emplace(id, unsigned(owners_.size()));
        next_.push_back(fresh ? kEnd : it->second);
        it->second = unsigned(owners_.size());
        owners_.push_back({s, fraction});
      }
  }

  int bestMatch(const reco::PFCluster& cluster, std::size_t nSims) {
    shared_.resize(nSims);
    touched_.clear();
    for (const auto& f : cluster.recHitFractions()) {
      const auto& hit = *f.recHitRef();
      const auto it = first_.find(hit.detId());
      if (it == first_.end())
        continue;
      for (unsigned k = it->second; k != kEnd; k = next_[k]) {
        const Owner& o = owners_[k];
        if (shared_[o.sim] == 0.)
          touched_.push_back(o.sim);
        shared_[o.sim] += f.fraction() * hit.energy() * o.fraction;
      }
    }
    int best = -1;
    double most = 0;
    for (const unsigned s : touched_) {
      if (shared_[s] > most || (shared_[s] == most && best >= 0 && s < unsigned(best))) {
        most = shared_[s];
        best = int(s);
      }
      shared_[s] = 0.;
    }
    return best;
  }

  static constexpr unsigned kEnd = 0xFFFFFFFFu;
  edm::EDGetTokenT<std::vector<SimCluster>> sims_;
  double minTrueEnergy_;
  std::vector<Collection> collections_;
  unsigned long long events_ = 0;
  // Per-event buffers, reused.
  std::unordered_map<std::uint32_t, unsigned> first_;
  std::vector<Owner> owners_;
  std::vector<unsigned> next_, touched_;
  std::vector<double> shared_, matched_;
};

EDM_REGISTER_MODULE(PFClusterTruthSummary);
