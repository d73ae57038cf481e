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

#include <array>
#include <cstdio>
#include <iostream>

#include "platform/dataformats/VexelTriggerDetId.h"
#include "platform/framework/ModuleKinds.h"
#include "platform/framework/Worker.h"
#include "trigger/dataformats/BXVector.h"
#include "trigger/dataformats/VexelConcentratorData.h"
#include "trigger/dataformats/VexelTriggerCell.h"
#include "trigger/dataformats/VexelTriggerSums.h"

// Turns raw detector ids into section indices and accumulates job-long totals under them, which
// are read out once at the end. For each event, analyze() passes cells through sectionOfCell() and
// module sums through sectionOfModule(), and add() updates the chosen row of the matching table.
// endJob() then hands both tables to print(). The totals are plain members that are not reset
// between events, so the code relies on analyze() not running concurrently on one instance.
class VexelConcentratorSummaryAnalyzer : public edm::one::EDAnalyzer<> {
public:
  explicit VexelConcentratorSummaryAnalyzer(const edm::ParameterSet& p)
      : cellsToken_(consumes<BXVector<l1t::VexelTriggerCell>>(p.getParameter<edm::InputTag>("triggerCells"))),
        sumsToken_(consumes<BXVector<l1t::VexelTriggerSums>>(p.getParameter<edm::InputTag>("triggerSums"))),
        dataToken_(consumes<BXVector<l1t::VexelConcentratorData>>(p.getParameter<edm::InputTag>("concentratorData"))) {}

  void analyze(const edm::Event& event, const edm::EventSetup&) override {
    // Counted before the products are looked up, so an event that lacks one still enters the
    // divisor of the per-event means.
    ++events_;
    edm::Handle<BXVector<l1t::VexelTriggerCell>> cells;
    // Only bunch crossing 0 is summed, here and for the module sums below.
    if (event.getByToken(cellsToken_, cells))
      for (auto it = cells->begin(0); it != cells->end(0); ++it)
        add(cells_[sectionOfCell(it->detId())], it->pt(), it->mipPt());
    edm::Handle<BXVector<l1t::VexelTriggerSums>> sums;
    if (event.getByToken(sumsToken_, sums))
      for (auto it = sums->begin(0); it != sums->end(0); ++it)
        add(sums_[sectionOfModule(it->detId())], it->pt(), it->mipPt());
    edm::Handle<BXVector<l1t::VexelConcentratorData>> data;
    if (event.getByToken(dataToken_, data))
      words_ += data->size();
  }

  void endJob() override {
    // A job without events divides by 1, so the means print as 0 instead of NaN.
    const double n = events_ > 0 ? double(events_) : 1.;
    // This line goes through std::cout and the tables through printf; they come out in order as
    // long as the two stay synchronized, which is the default.
    std::cout << "Concentrator summary: " << events_ << " events\n";
    print("selected trigger cells", cells_, n);
    print("module trigger sums", sums_, n);
    std::printf("  concentrator data words: %llu (%.1f per event)\n", words_, words_ / n);
    std::cout.flush();
  }

private:
  // These values index both the Table arrays and the names in print(), so the orders must agree;
  // kSections stays last because it sizes them.
  enum { kEE, kHSi, kHSc, kProw, kOther, kSections };
  struct Totals {
    unsigned long long count = 0;
    double et = 0, mipT = 0;
  };
  using Table = std::array<Totals, kSections>;

  static void add(Totals& t, double et, double mipT) {
    ++t.count;
    t.et += et;
    t.mipT += mipT;
  }

  static void print(const char* what, const Table& table, double n) {
    static const char* names[kSections] = {"EE", "HEfront (silicon)", "HEback (scintillator)", "Prow", "other"};
    std::printf("  %-22s %12s %10s %14s %10s %14s\n", what, "count", "per event", "sum ET (GeV)", "per event",
                "sum ET (MIP)");
    Totals all;
    for (int s = 0; s < kSections; ++s) {
      const Totals& t = table[s];
      // Skipping an empty row leaves the "all" line unchanged, since add() raises the count
      // whenever it adds energy.
      if ((s == kOther || s == kProw) && t.count == 0)
        continue;
      std::printf("  %-22s %12llu %10.1f %14.2f %10.2f %14.1f\n", names[s], t.count, t.count / n, t.et, t.et / n,
                  t.mipT);
      all.count += t.count;
      all.et += t.et;
      all.mipT += t.mipT;
    }
    std::printf("  %-22s %12llu %10.1f %14.2f %10.2f %14.1f\n", "all", all.count, all.count / n, all.et, all.et / n,
                all.mipT);
  }

  // The top four bits give the detector. Scintillator ids are settled by that alone, while trigger
  // ids need their sub-detector, where any value not listed counts as back hadronic.
  static int sectionOfCell(uint32_t id) {
    switch (id >> 28) {
      case DetId::VexelHSc:
        return kHSc;
      case DetId::VexelTrigger:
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
      default:
        return kOther;
    }
  }

  // Module ids: silicon wafers (forward detector, sub-detector 3 EE or 4 front hadronic), Prow
  // modules (sub-detector 6), trigger modules (sub-detector 7, section in bits 22-23) and tile
  // modules (scintillator detector).
  static int sectionOfModule(uint32_t id) {
    const unsigned det = id >> 28;
    if (det == DetId::VexelHSc)
      return kHSc;
    // Trigger-detector ids have the same layout for modules as for cells, so the cell decoding is
    // reused.
    if (det == DetId::VexelTrigger)
      return sectionOfCell(id);
    if (det != DetId::Forward)
      return kOther;
    // Bits 25-27 hold the sub-detector: low 28 bits of 0x8000000 give 4, front hadronic silicon.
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
        // For example, low 28 bits of 0xE400000 give sub-detector 7 and section value 1, which is
        // then matched against the trigger sub-detector constants.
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
  // The empty braces start each row at zero.
  Table cells_{}, sums_{};
};

EDM_REGISTER_MODULE(VexelConcentratorSummaryAnalyzer);
