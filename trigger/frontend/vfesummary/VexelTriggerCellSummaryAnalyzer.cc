// Summary of the front end's trigger cells for demo jobs: counts the trigger cells of each
// section (EE, front hadronic silicon, back hadronic scintillator, Prow) and sums their
// transverse energies (GeV, and MIP-equivalent), printing the totals and per-event means at the
// end of the job. When the job has a TFileService, it also books, per section, the trigger-cell
// transverse energy and the number of cells per layer, written to the job's ROOT file.
//
//   "summary": { "@type": "VexelTriggerCellSummaryAnalyzer",
//                "triggerCells": [ "vfe:VexelVFEProcessorSums", "prowVfe:VexelVFEProcessorSums" ] }

#include <array>
#include <cstdio>
#include <iostream>
#include <vector>

#include "platform/dataformats/VexScintillatorDetId.h"
#include "platform/dataformats/VexelTriggerDetId.h"
#include "platform/framework/ModuleKinds.h"
#include "platform/framework/Service.h"
#include "platform/rootio/TFileService.h"
#include "platform/rootio/TH1.h"
#include "platform/framework/Worker.h"
#include "trigger/dataformats/BXVector.h"
#include "trigger/dataformats/VexelTriggerCell.h"

class VexelTriggerCellSummaryAnalyzer : public edm::one::EDAnalyzer<> {
public:
  explicit VexelTriggerCellSummaryAnalyzer(const edm::ParameterSet& p) {
    for (const auto& tag : p.getParameter<std::vector<edm::InputTag>>("triggerCells"))
      tokens_.push_back(consumes<BXVector<l1t::VexelTriggerCell>>(tag));
    edm::Service<TFileService> fs;
    if (fs.isAvailable()) {
      usesResource(TFileService::kSharedResource);
      static const char* keys[kSections] = {"EE", "HEfront", "HEback", "Prow", "other"};
      for (int s = 0; s < kSections; ++s) {
        const std::string key = keys[s];
        etHistograms_[s] = fs->make<TH1F>(("triggerCellEt_" + key).c_str(),
                                          ("Trigger-cell E_{T}, " + key + ";E_{T} (GeV);trigger cells").c_str(), 100,
                                          0., 2.);
        layerHistograms_[s] = fs->make<TH1F>(("cellsPerLayer_" + key).c_str(),
                                             ("Trigger cells per layer, " + key + ";layer;trigger cells").c_str(),
                                             32, 0.5, 32.5);
      }
    }
  }

  void analyze(const edm::Event& event, const edm::EventSetup&) override {
    ++events_;
    for (const auto& token : tokens_) {
      edm::Handle<BXVector<l1t::VexelTriggerCell>> cells;
      if (!event.getByToken(token, cells))
        continue;
      for (auto it = cells->begin(0); it != cells->end(0); ++it) {
        const int section = sectionOf(it->detId());
        Totals& t = totals_[section];
        ++t.cells;
        t.et += it->pt();
        t.mipT += it->mipPt();
        if (TH1F* h = etHistograms_[section]) {
          h->Fill(it->pt());
          layerHistograms_[section]->Fill(layerOf(it->detId()));
        }
      }
    }
  }

  void endJob() override {
    static const char* names[kSections] = {"EE", "HEfront (silicon)", "HEback (scintillator)", "Prow", "other"};
    const double n = events_ > 0 ? double(events_) : 1.;
    std::cout << "Trigger-cell summary: " << events_ << " events\n";
    std::printf("  %-22s %12s %10s %14s %10s %14s\n", "section", "cells", "per event", "sum ET (GeV)", "per event",
                "sum ET (MIP)");
    Totals all;
    for (int s = 0; s < kSections; ++s) {
      const Totals& t = totals_[s];
      if (s == kOther && t.cells == 0)
        continue;
      std::printf("  %-22s %12llu %10.1f %14.2f %10.2f %14.1f\n", names[s], t.cells, t.cells / n, t.et, t.et / n,
                  t.mipT);
      all.cells += t.cells;
      all.et += t.et;
      all.mipT += t.mipT;
    }
    std::printf("  %-22s %12llu %10.1f %14.2f %10.2f %14.1f\n", "all", all.cells, all.cells / n, all.et, all.et / n,
                all.mipT);
    std::cout.flush();
  }

private:
  enum { kEE, kHSi, kHSc, kProw, kOther, kSections };
  struct Totals {
    unsigned long long cells = 0;
    double et = 0, mipT = 0;
  };
  static int sectionOf(uint32_t id) {
    const DetId d(id);
    if (d.det() == DetId::VexelHSc)
      return kHSc;
    if (d.det() != DetId::VexelTrigger)
      return kOther;
    switch (VexelTriggerDetId(id).subdet()) {
      case ProwTrigger:
        return kProw;
      case VexelEETrigger:
        return kEE;
      case VexelHSiTrigger:
        return kHSi;
      default:
        return kHSc;
    }
  }

  // The layer field of a trigger-cell or tile id (both keep it in their own bits).
  static int layerOf(uint32_t id) {
    const DetId d(id);
    return d.det() == DetId::VexelHSc ? VexScintillatorDetId(id).layer() : VexelTriggerDetId(id).layer();
  }

  std::vector<edm::EDGetTokenT<BXVector<l1t::VexelTriggerCell>>> tokens_;
  std::array<TH1F*, kSections> etHistograms_{};
  std::array<TH1F*, kSections> layerHistograms_{};
  unsigned long long events_ = 0;
  std::array<Totals, kSections> totals_{};
};

EDM_REGISTER_MODULE(VexelTriggerCellSummaryAnalyzer);
