// Summary of the trigger towers for demo jobs: per endcap, the towers written and their summed
// electromagnetic, hadronic and total transverse energies (GeV), printed with per-event means at
// the end of the job. Given the module trigger sums (and, for towers that include them, the 2D
// clusters), it also prints the energy those inputs carry, so that a loss shows at once.
//
//   "towerSummary": { "@type": "VexelTowerSummaryAnalyzer", "towers": "towers:VexelTowerProcessor",
//                     "triggerSums": "concentrator:VexelConcentratorProcessorSelection",
//                     "clusters": "layer1:VexelBackendLayer1Processor2DClustering" }
// "triggerSums" and "clusters" are optional; a product missing from an event is skipped.

#include <array>
#include <cstdio>
#include <iostream>
#include <optional>

#include "platform/framework/ModuleFactory.h"
#include "platform/framework/ModuleKinds.h"
#include "trigger/dataformats/BXVector.h"
#include "trigger/dataformats/VexelCluster.h"
#include "trigger/dataformats/VexelTower.h"
#include "trigger/dataformats/VexelTowerID.h"
#include "trigger/dataformats/VexelTriggerSums.h"

class VexelTowerSummaryAnalyzer : public edm::one::EDAnalyzer<> {
public:
  explicit VexelTowerSummaryAnalyzer(const edm::ParameterSet& p)
      : towersToken_(consumes<BXVector<l1t::VexelTower>>(p.getParameter<edm::InputTag>("towers"))) {
    if (p.exists("triggerSums"))
      sumsToken_ = consumes<BXVector<l1t::VexelTriggerSums>>(p.getParameter<edm::InputTag>("triggerSums"));
    if (p.exists("clusters"))
      clustersToken_ = consumes<BXVector<l1t::VexelCluster>>(p.getParameter<edm::InputTag>("clusters"));
  }

  void analyze(const edm::Event& event, const edm::EventSetup&) override {
    ++events_;
    edm::Handle<BXVector<l1t::VexelTower>> towers;
    if (event.getByToken(towersToken_, towers))
      for (auto it = towers->begin(0); it != towers->end(0); ++it) {
        Totals& t = towers_[l1t::VexelTowerID(it->id()).zside() > 0 ? kPlus : kMinus];
        ++t.count;
        t.em += it->etEm();
        t.had += it->etHad();
      }
    if (sumsToken_) {
      edm::Handle<BXVector<l1t::VexelTriggerSums>> sums;
      if (event.getByToken(*sumsToken_, sums))
        for (auto it = sums->begin(0); it != sums->end(0); ++it) {
          ++inputs_[kSums].count;
          inputs_[kSums].em += it->pt();
        }
    }
    if (clustersToken_) {
      edm::Handle<BXVector<l1t::VexelCluster>> clusters;
      if (event.getByToken(*clustersToken_, clusters))
        for (auto it = clusters->begin(0); it != clusters->end(0); ++it)
          for (const auto& [id, cell] : it->constituents()) {
            ++inputs_[kClusterCells].count;
            inputs_[kClusterCells].em += cell->pt();
          }
    }
  }

  void endJob() override {
    const double n = events_ > 0 ? double(events_) : 1.;
    std::cout << "Tower summary: " << events_ << " events\n";
    std::printf("  %-14s %10s %10s %14s %14s %14s %10s\n", "endcap", "towers", "per event", "sum ET EM", "sum ET had",
                "sum ET (GeV)", "per event");
    static const char* names[2] = {"minus (z < 0)", "plus (z > 0)"};
    Totals all;
    for (int side : {kMinus, kPlus}) {
      const Totals& t = towers_[side];
      print(names[side], t, n);
      all.count += t.count;
      all.em += t.em;
      all.had += t.had;
    }
    print("both", all, n);
    if (sumsToken_)
      std::printf("  inputs: %llu module sums, sum ET %.2f GeV (%.2f per event)\n", inputs_[kSums].count,
                  inputs_[kSums].em, inputs_[kSums].em / n);
    if (clustersToken_)
      std::printf("  inputs: %llu trigger cells of 2D clusters, sum ET %.2f GeV (%.2f per event)\n",
                  inputs_[kClusterCells].count, inputs_[kClusterCells].em, inputs_[kClusterCells].em / n);
    std::cout.flush();
  }

private:
  enum { kMinus = 0, kPlus = 1 };
  enum { kSums = 0, kClusterCells = 1 };
  struct Totals {
    unsigned long long count = 0;
    double em = 0, had = 0;
  };
  static void print(const char* name, const Totals& t, double n) {
    std::printf("  %-14s %10llu %10.1f %14.2f %14.2f %14.2f %10.2f\n", name, t.count, t.count / n, t.em, t.had,
                t.em + t.had, (t.em + t.had) / n);
  }

  edm::EDGetTokenT<BXVector<l1t::VexelTower>> towersToken_;
  std::optional<edm::EDGetTokenT<BXVector<l1t::VexelTriggerSums>>> sumsToken_;
  std::optional<edm::EDGetTokenT<BXVector<l1t::VexelCluster>>> clustersToken_;
  unsigned long long events_ = 0;
  std::array<Totals, 2> towers_{};
  std::array<Totals, 2> inputs_{};
};

EDM_REGISTER_MODULE(VexelTowerSummaryAnalyzer);
