#ifndef TRIGGER_FRONTEND_BASE_VEXELSECTIONSUMMARY_H
#define TRIGGER_FRONTEND_BASE_VEXELSECTIONSUMMARY_H

// Per-section totals of the demo jobs' trigger summaries: the section of a trigger-cell id (EE,
// front hadronic silicon, back hadronic scintillator, Prow, or other), counts and summed
// transverse energies (GeV and MIP-equivalent) per section, and the table the summaries print
// at the end of the job.

#include <array>
#include <cstdint>
#include <cstdio>

#include "platform/dataformats/DetId.h"
#include "platform/dataformats/VexelTriggerDetId.h"

namespace vexel::summary {

  enum Section { kEE, kHSi, kHSc, kProw, kOther, kSections };

  struct Totals {
    unsigned long long count = 0;
    double et = 0, mipT = 0;

    void add(double cellEt, double cellMipT) {
      ++count;
      et += cellEt;
      mipT += cellMipT;
    }
  };
  using Table = std::array<Totals, kSections>;

  // Tiles are back hadronic; trigger-cell ids carry their section in the trigger sub-detector.
  inline int sectionOfTriggerCell(uint32_t id) {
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

  // One row per section and a row "all" with the totals; `n` is the number of events for the
  // per-event means. A section whose bit (1 << section) is set in `hiddenWhenEmpty` is left out
  // when it has no entries.
  inline void printTable(const char* title, const char* countLabel, const Table& table, double n,
                         unsigned hiddenWhenEmpty) {
    static const char* names[kSections] = {"EE", "HEfront (silicon)", "HEback (scintillator)", "Prow", "other"};
    std::printf("  %-22s %12s %10s %14s %10s %14s\n", title, countLabel, "per event", "sum ET (GeV)", "per event",
                "sum ET (MIP)");
    Totals all;
    for (int s = 0; s < kSections; ++s) {
      const Totals& t = table[s];
      if ((hiddenWhenEmpty >> s & 1u) && t.count == 0)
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

}  // namespace vexel::summary

#endif
