// Summary of the concentrator's output for demo jobs: per section (EE, front hadronic silicon,
// back hadronic scintillator, Prow), the selected trigger cells and the module trigger sums,
// counted and with their summed transverse energies (GeV and MIP-equivalent), printed with
// per-event means at the end of the job; also the number of concentrator data words.
//
//   "concentratorSummary": { "@type": "VexelConcentratorSummaryAnalyzer",
//                            "triggerCells": "concentrator:VexelConcentratorProcessorSelection",
//                            "triggerSums": "concentrator:VexelConcentratorProcessorSelection",
//                            "concentratorData": "concentrator:VexelConcentratorProcessorSelection" }
// A product missing from an event is skipped.

#include <cstdio>
#include <iostream>

#include "platform/dataformats/DetId.h"
#include "platform/dataformats/VexelTriggerDetId.h"
#include "platform/framework/ModuleFactory.h"
#include "platform/framework/ModuleKinds.h"
#include "trigger/dataformats/BXVector.h"
#include "trigger/dataformats/VexelConcentratorData.h"
#include "trigger/dataformats/VexelTriggerCell.h"
#include "trigger/dataformats/VexelTriggerSums.h"
#include "trigger/frontend/base/VexelSectionSummary.h"

class VexelConcentratorSummaryAnalyzer : public edm::one::EDAnalyzer<> {
public:
  explicit VexelConcentratorSummaryAnalyzer(const edm::ParameterSet& p)
      : cellsToken_(consumes<BXVector<l1t::VexelTriggerCell>>(p.getParameter<edm::InputTag>("triggerCells"))),
        sumsToken_(consumes<BXVector<l1t::VexelTriggerSums>>(p.getParameter<edm::InputTag>("triggerSums"))),
        dataToken_(consumes<BXVector<l1t::VexelConcentratorData>>(p.getParameter<edm::InputTag>("concentratorData"))) {}

  void analyze(const edm::Event& event, const edm::EventSetup&) override {
    ++events_;
    edm::Handle<BXVector<l1t::VexelTriggerCell>> cells;
    if (event.getByToken(cellsToken_, cells))
      for (auto it = cells->begin(0); it != cells->end(0); ++it)
        cells_[vexel::summary::sectionOfTriggerCell(it->detId())].add(it->pt(), it->mipPt());
    edm::Handle<BXVector<l1t::VexelTriggerSums>> sums;
    if (event.getByToken(sumsToken_, sums))
      for (auto it = sums->begin(0); it != sums->end(0); ++it)
        sums_[sectionOfModule(it->detId())].add(it->pt(), it->mipPt());
    edm::Handle<BXVector<l1t::VexelConcentratorData>> data;
    if (event.getByToken(dataToken_, data))
      words_ += data->size();
  }

  void endJob() override {
    const double n = events_ > 0 ? double(events_) : 1.;
    std::cout << "Concentrator summary: " << events_ << " events\n";
    // Prow and other sections only when they have entries.
    constexpr unsigned hidden = 1u << kProw | 1u << kOther;
    vexel::summary::printTable("selected trigger cells", "count", cells_, n, hidden);
    vexel::summary::printTable("module trigger sums", "count", sums_, n, hidden);
    std::printf("  concentrator data words: %llu (%.1f per event)\n", words_, words_ / n);
    std::cout.flush();
  }

private:
  using enum vexel::summary::Section;

  // Module ids: silicon wafers (forward detector, sub-detector 3 EE or 4 front hadronic), Prow
  // modules (sub-detector 6), trigger modules (sub-detector 7, section in bits 22-23) and tile
  // modules (scintillator detector).
  static int sectionOfModule(uint32_t id) {
    const unsigned det = id >> 28;
    if (det == DetId::VexelHSc)
      return kHSc;
    if (det == DetId::VexelTrigger)
      return vexel::summary::sectionOfTriggerCell(id);
    if (det != DetId::Forward)
      return kOther;
    switch ((id >> 25) & 0x7) {
      case 3:
        return kEE;
      case 4:
        return kHSi;
      case 5:
        return kHSc;
      case 6:
        return kProw;
      case 7:
        switch ((id >> 22) & 0x3) {
          case VexelEETrigger:
            return kEE;
          case VexelHSiTrigger:
            return kHSi;
          case ProwTrigger:
            return kProw;
          default:
            return kHSc;
        }
      default:
        return kOther;
    }
  }

  edm::EDGetTokenT<BXVector<l1t::VexelTriggerCell>> cellsToken_;
  edm::EDGetTokenT<BXVector<l1t::VexelTriggerSums>> sumsToken_;
  edm::EDGetTokenT<BXVector<l1t::VexelConcentratorData>> dataToken_;
  unsigned long long events_ = 0, words_ = 0;
  vexel::summary::Table cells_{}, sums_{};
};

EDM_REGISTER_MODULE(VexelConcentratorSummaryAnalyzer);
