// Summary of the calibrated hits for demo jobs: counts the hits of each section (EE, front
// hadronic silicon, back hadronic scintillator, Prow) and sums their energies, printing the totals
// and per-event means at the end of the job. With a TFileService it also fills, per section, the
// hit energy and the time of hits that have one (time error not -1), and the summed calibrated
// energy of each event.
//
//   "recHitSummary": { "@type": "VexelRecHitSummaryAnalyzer",
//                      "recHits": [ "rechits:VexEERecHits", "rechits:VexHEFRecHits", ... ] }
// Optional: "maxHitEnergy" (GeV, upper edge of the hit-energy histograms, default 2),
// "maxEventEnergy" (GeV, of the event-energy histogram, default 500).

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/dataformats/VexRecHitCollections.h"
#include "platform/framework/ModuleFactory.h"
#include "platform/framework/Service.h"
#include "platform/rootio/TFileService.h"
#include "platform/rootio/TH1.h"

class VexelRecHitSummaryAnalyzer : public edm::one::EDAnalyzer<edm::one::SharedResources> {
public:
  explicit VexelRecHitSummaryAnalyzer(const edm::ParameterSet& p) {
    for (const auto& tag : p.getParameter<std::vector<edm::InputTag>>("recHits"))
      tokens_.push_back(consumes<VexRecHitCollection>(tag));
    const double maxHit = p.getUntrackedParameter<double>("maxHitEnergy", 2.);
    const double maxEvent = p.getUntrackedParameter<double>("maxEventEnergy", 500.);
    edm::Service<TFileService> fs;
    if (!fs.isAvailable())
      return;
    usesResource(TFileService::kSharedResource);
    for (int s = 0; s < kSections; ++s) {
      const std::string key = kKeys[s];
      energy_[s] = fs->make<TH1F>(("recHitEnergy_" + key).c_str(),
                                  ("Calibrated hit energy, " + key + ";E (GeV);hits").c_str(), 100, 0., maxHit);
      time_[s] = fs->make<TH1F>(("recHitTime_" + key).c_str(), ("Calibrated hit time, " + key + ";t (ns);hits").c_str(),
                                100, 0., 12.5);
    }
    eventEnergy_ = fs->make<TH1F>("recHitEventEnergy", "Summed calibrated energy per event;E (GeV);events", 100, 0.,
                                  maxEvent);
  }

  void analyze(const edm::Event& event, const edm::EventSetup&) override {
    ++events_;
    double sum = 0;
    for (const auto& token : tokens_) {
      edm::Handle<VexRecHitCollection> hits;
      if (!event.getByToken(token, hits))
        continue;
      for (const VexRecHit& hit : *hits) {
        const int s = sectionOf(hit.id());
        ++count_[s];
        energySum_[s] += hit.energy();
        sum += hit.energy();
        if (energy_[s]) {
          energy_[s]->Fill(hit.energy());
          if (hit.timeError() != -1.f)
            time_[s]->Fill(hit.time());
        }
      }
    }
    if (eventEnergy_)
      eventEnergy_->Fill(sum);
  }

  void endJob() override {
    const double n = events_ > 0 ? double(events_) : 1.;
    static const char* names[kSections] = {"EE", "HEfront (silicon)", "HEback (scintillator)", "Prow", "other"};
    std::printf("Calibrated-hit summary: %llu events\n", events_);
    std::printf("  %-22s %12s %10s %14s %10s\n", "section", "hits", "per event", "sum E (GeV)", "per event");
    unsigned long long hits = 0;
    double energy = 0;
    for (int s = 0; s < kSections; ++s) {
      if (s == kOther && count_[s] == 0)
        continue;
      std::printf("  %-22s %12llu %10.1f %14.2f %10.2f\n", names[s], count_[s], count_[s] / n, energySum_[s],
                  energySum_[s] / n);
      hits += count_[s];
      energy += energySum_[s];
    }
    std::printf("  %-22s %12llu %10.1f %14.2f %10.2f\n", "all", hits, hits / n, energy, energy / n);
    std::fflush(stdout);
  }

private:
  enum Section { kEE, kHSi, kHSc, kProw, kOther, kSections };
  static constexpr const char* kKeys[kSections] = {"EE", "HEfront", "HEback", "Prow", "other"};

  static int sectionOf(const DetId& id) {
    switch (id.det()) {
      case DetId::VexelEE:
        return kEE;
      case DetId::VexelHSi:
        return kHSi;
      case DetId::VexelHSc:
        return kHSc;
      case DetId::Forward:
        return id.subdetId() == Prow ? kProw : kOther;
      default:
        return kOther;
    }
  }

  std::vector<edm::EDGetTokenT<VexRecHitCollection>> tokens_;
  std::array<TH1F*, kSections> energy_{};
  std::array<TH1F*, kSections> time_{};
  TH1F* eventEnergy_ = nullptr;
  unsigned long long events_ = 0;
  std::array<unsigned long long, kSections> count_{};
  std::array<double, kSections> energySum_{};
};

EDM_REGISTER_MODULE(VexelRecHitSummaryAnalyzer);
