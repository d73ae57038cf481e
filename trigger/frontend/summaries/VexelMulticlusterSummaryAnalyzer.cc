// Summary of the 3D trigger clusters for demo jobs: for the events numbered up to "printEvents"
// (default 3, whichever stream runs them) one line per 3D cluster (side, pt, eta, phi, energy,
// EM-interpreted energy, shower length, identification), and at the end of the job the totals:
// 3D clusters per event, their mean energy and EM energy, mean shower length, the share
// identified as electromagnetic, and the left-out 2D clusters per event when "leftOut" is given.
//
//   "clusterSummary": { "@type": "VexelMulticlusterSummaryAnalyzer",
//                       "multiclusters": "layer2:VexelBackendLayer2Processor3DClustering",
//                       "leftOut": "layer2:VexelBackendLayer2Processor3DClustering" }
// A product missing from an event is skipped. The output does not depend on the order in which
// the streams deliver the events: the listings are printed at the end in event order, and the
// energies are summed in whole keV, whose integer sums do not depend on the order of addition.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "platform/framework/ModuleFactory.h"
#include "platform/framework/ModuleKinds.h"
#include "trigger/dataformats/BXVector.h"
#include "trigger/dataformats/VexelCluster.h"
#include "trigger/dataformats/VexelMulticluster.h"

class VexelMulticlusterSummaryAnalyzer : public edm::one::EDAnalyzer<> {
public:
  explicit VexelMulticlusterSummaryAnalyzer(const edm::ParameterSet& p)
      : multiclustersToken_(consumes<BXVector<l1t::VexelMulticluster>>(p.getParameter<edm::InputTag>("multiclusters"))),
        printEvents_(p.getUntrackedParameter<unsigned>("printEvents", 3)) {
    if (p.exists("leftOut"))
      leftOutToken_ = consumes<BXVector<l1t::VexelCluster>>(p.getParameter<edm::InputTag>("leftOut"));
  }

  void analyze(const edm::Event& event, const edm::EventSetup&) override {
    ++events_;
    edm::Handle<BXVector<l1t::VexelMulticluster>> clusters;
    if (event.getByToken(multiclustersToken_, clusters)) {
      const bool print = event.id().event() <= printEvents_;
      std::string* listing = nullptr;
      char line[160];
      if (print) {
        listing = &listings_[{event.id().run(), event.id().event()}];
        std::snprintf(line, sizeof line, "3D clusters of event %llu: %u\n",
                      static_cast<unsigned long long>(event.id().event()), clusters->size(0));
        *listing += line;
      }
      for (auto it = clusters->begin(0); it != clusters->end(0); ++it) {
        const bool hasEm = it->hasEnergyInterpretation(l1t::VexelMulticluster::EM);
        const double em = hasEm ? it->energyInterpretations().at(l1t::VexelMulticluster::EM) : 0.;
        ++count_;
        energy_ += toKeV(it->energy());
        emEnergy_ += toKeV(em);
        length_ += it->showerLength();
        identified_ += it->hwQual() == 1 ? 1 : 0;
        if (listing) {
          std::snprintf(line, sizeof line,
                        "  side %+d  pt %7.2f  eta %+6.3f  phi %+6.3f  E %8.2f  E(EM) %8.2f  length %2d  id %d\n",
                        it->centre().z() > 0 ? 1 : -1, it->pt(), it->eta(), it->phi(), it->energy(), em,
                        it->showerLength(), it->hwQual());
          *listing += line;
        }
      }
    }
    if (leftOutToken_) {
      edm::Handle<BXVector<l1t::VexelCluster>> leftOut;
      if (event.getByToken(*leftOutToken_, leftOut))
        leftOut_ += leftOut->size();
    }
  }

  void endJob() override {
    for (const auto& [id, listing] : listings_)
      std::fputs(listing.c_str(), stdout);
    const double n = events_ > 0 ? double(events_) : 1.;
    const double c = count_ > 0 ? double(count_) : 1.;
    std::printf("3D cluster summary: %llu events, %llu 3D clusters (%.2f per event)\n", events_, count_, count_ / n);
    std::printf(
        "  mean energy %.2f GeV, mean EM energy %.2f GeV, mean shower length %.1f layers, "
        "identified as electromagnetic %.1f %%\n",
        1e-6 * double(energy_) / c, 1e-6 * double(emEnergy_) / c, double(length_) / c, 100. * double(identified_) / c);
    if (leftOutToken_)
      std::printf("  left-out 2D clusters: %llu (%.1f per event)\n", leftOut_, leftOut_ / n);
    std::cout.flush();
  }

private:
  static std::int64_t toKeV(double gev) { return std::isfinite(gev) ? std::llround(gev * 1e6) : 0; }

  edm::EDGetTokenT<BXVector<l1t::VexelMulticluster>> multiclustersToken_;
  std::optional<edm::EDGetTokenT<BXVector<l1t::VexelCluster>>> leftOutToken_;
  unsigned printEvents_;
  unsigned long long events_ = 0, count_ = 0, identified_ = 0, leftOut_ = 0;
  std::int64_t energy_ = 0, emEnergy_ = 0, length_ = 0;                      // keV, keV, layers
  std::map<std::pair<unsigned, unsigned long long>, std::string> listings_;  // by (run, event)
};

EDM_REGISTER_MODULE(VexelMulticlusterSummaryAnalyzer);
