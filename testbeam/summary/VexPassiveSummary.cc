// Summary of the passive-material records for test-beam jobs, printed at the end of the job: per
// product label, the records per event and the mean energy per event deposited in the volumes
// themselves and in them with their daughters (GeV).
//
//   "passiveSummary": { "@type": "VexPassiveSummary", "module": "testBeamSim",
//                       "labels": ["AbsorberPassiveHits", "SupportPassiveHits"] }

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "platform/dataformats/PassiveHit.h"
#include "platform/framework/ModuleFactory.h"

class VexPassiveSummary : public edm::one::EDAnalyzer<> {
public:
  explicit VexPassiveSummary(const edm::ParameterSet& p)
      : labels_(p.getParameter<std::vector<std::string>>("labels")), totals_(labels_.size()) {
    const auto module = p.getParameter<std::string>("module");
    for (const auto& l : labels_)
      tokens_.push_back(consumes<std::vector<PassiveHit>>(edm::InputTag(module, l)));
  }

  void analyze(const edm::Event& event, const edm::EventSetup&) override {
    ++events_;
    for (std::size_t k = 0; k < tokens_.size(); ++k)
      for (const PassiveHit& h : event.get(tokens_[k])) {
        ++totals_[k].records;
        totals_[k].own += h.energy();
        totals_[k].total += h.energyTotal();
      }
  }

  void endJob() override {
    const double n = events_ ? double(events_) : 1.;
    std::printf("Passive-material summary: %llu events\n  %-24s %14s %18s %18s\n", events_, "label", "records/event",
                "own GeV/event", "total GeV/event");
    for (std::size_t k = 0; k < labels_.size(); ++k)
      std::printf("  %-24s %14.2f %18.4f %18.4f\n", labels_[k].c_str(), totals_[k].records / n, totals_[k].own / n,
                  totals_[k].total / n);
    std::cout.flush();
  }

private:
  struct Totals {
    unsigned long long records = 0;
    double own = 0, total = 0;
  };
  std::vector<std::string> labels_;
  std::vector<edm::EDGetTokenT<std::vector<PassiveHit>>> tokens_;
  std::vector<Totals> totals_;
  unsigned long long events_ = 0;
};

EDM_REGISTER_MODULE(VexPassiveSummary);
