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
#include "platform/framework/ModuleFactory.h"
#include "platform/framework/ModuleKinds.h"
#include "platform/framework/Service.h"
#include "platform/rootio/TFileService.h"
#include "platform/rootio/TH1.h"
#include "trigger/dataformats/BXVector.h"
#include "trigger/dataformats/VexelTriggerCell.h"
#include "trigger/frontend/base/VexelSectionSummary.h"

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
                                             ("Trigger cells per layer, " + key + ";layer;trigger cells").c_str(), 32,
                                             0.5, 32.5);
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
        const int section = vexel::summary::sectionOfTriggerCell(it->detId());
        totals_[section].add(it->pt(), it->mipPt());
        if (TH1F* h = etHistograms_[section]) {
          h->Fill(it->pt());
          layerHistograms_[section]->Fill(layerOf(it->detId()));
        }
      }
    }
  }

  void endJob() override {
    const double n = events_ > 0 ? double(events_) : 1.;
    std::cout << "Trigger-cell summary: " << events_ << " events\n";
    // Other sections only when they have entries.
    vexel::summary::printTable("section", "cells", totals_, n, 1u << kOther);
    std::cout.flush();
  }

private:
  using enum vexel::summary::Section;

  // The layer field of a trigger-cell or tile id (both keep it in their own bits).
  static int layerOf(uint32_t id) {
    const DetId d(id);
    return d.det() == DetId::VexelHSc ? VexScintillatorDetId(id).layer() : VexelTriggerDetId(id).layer();
  }

  std::vector<edm::EDGetTokenT<BXVector<l1t::VexelTriggerCell>>> tokens_;
  std::array<TH1F*, kSections> etHistograms_{};
  std::array<TH1F*, kSections> layerHistograms_{};
  unsigned long long events_ = 0;
  vexel::summary::Table totals_{};
};

EDM_REGISTER_MODULE(VexelTriggerCellSummaryAnalyzer);
