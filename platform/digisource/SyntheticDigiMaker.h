#ifndef PLATFORM_DIGISOURCE_SYNTHETICDIGIMAKER_H
#define PLATFORM_DIGISOURCE_SYNTHETICDIGIMAKER_H

// Synthetic digis for the four sections (EE, front hadronic silicon, back hadronic scintillator,
// Prow), standing in for digitization in demo jobs and benchmarks.
//
// Each configured shower starts at the front face of the Vexel calorimeter (or of the Prow
// detector) along the line of its eta and phi from the origin. Its energy is shared over the
// layers by a gamma-function longitudinal profile, and in each layer over "spots" drawn around
// the shower axis with a radial density exp(-r / R) whose radius grows with depth. Each spot
// lands in the cell holding it. Noise adds, in every section, a Poisson number of hits (mean:
// occupancy times the number of cells) on random cells, with exponentially distributed signals.
// Signals in MIPs become charges, then ADC or time-over-threshold samples: each frame has 5
// samples with the in-time one at position 2.
//
// Parameters (all optional; the defaults make a reasonable demo event):
//   "showers": [ { "eta": 2.0, "phi": 0.3, "energy": 60.0 }, ... ]    energy in GeV
//   "mipsPerGeV"         MIPs seen per GeV of shower energy
//   "longitudinalShape"  gamma shape a;  "longitudinalScale" s (cm): dE/dt ~ (t/s)^(a-1) exp(-t/s)
//   "lateralRadius"      R at the front face (cm);  "lateralGrowth"  dR/dt
//   "spotsPerShower"     spots per shower over all layers
//   per section, "EE", "HEfront", "HEback", "Prow": { "enabled", "chargePerMip" (by thickness
//     type; one entry for tiles), "adcsaturation", "adcnBits", "tdcsaturation", "tdcnBits",
//     "tdcOnset", "noiseOccupancy", "noiseMeanMip" }

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dataformats/VexFrameCollection.h"
#include "platform/framework/ParameterSet.h"

namespace CLHEP {
  class HepRandomEngine;
}
class VexelGeometry;

namespace vexel {

  class SyntheticDigiMaker {
  public:
    enum Section { kEE = 0, kHSi = 1, kHSc = 2, kProw = 3 };
    static constexpr int kNSections = 4;
    // Product instance labels (and section parameter-set names).
    static const std::array<std::string, kNSections>& sectionNames();

    struct Shower {
      double eta, phi, energy;
    };

    explicit SyntheticDigiMaker(const edm::ParameterSet& ps);

    // The geometry of each section, indexed by Section; a null entry leaves that section empty.
    void setGeometry(const std::array<const VexelGeometry*, kNSections>& sections);

    bool enabled(int section) const { return sections_[section].enabled; }
    const std::vector<Shower>& showers() const { return showers_; }

    // One event's digis, one sorted collection per section. Draws only from `engine`. Not const:
    // the working lists of the maker are reused from event to event (one maker per stream).
    void make(CLHEP::HepRandomEngine& engine, std::array<VexFrameCollection, kNSections>& out);

  private:
    struct SectionConfig {
      bool enabled;
      std::vector<double> chargePerMip;
      double adcLSB, tdcLSB, tdcOnset, tdcOffset;
      uint32_t adcMax, tdcMax;
      double noiseOccupancy, noiseMeanMip;
    };
    struct Plane {
      double z;                        // positive side, cm
      double thickness;                // z extent the plane samples, cm
      std::array<int8_t, 2> sections;  // sections with a layer at this z (-1: none)
      // Radii (cm) between which a point of the plane may lie in a cell of one of its sections.
      double reachIn, reachOut;
    };

    SectionConfig readSection(const edm::ParameterSet& ps, int section) const;
    void digitize(int section, uint32_t id, double mips, VexFrameCollection& out) const;
    // Phases of make: one shower's spots in the planes of one detector, as (cell, MIPs) per
    // section; then a section's noise, and its signals merged per cell and digitized.
    using Signals = std::vector<std::pair<uint32_t, double>>;
    void depositShower(const Shower& shower, const std::vector<Plane>& planes, CLHEP::HepRandomEngine& engine,
                       std::array<Signals, kNSections>& mips);
    void drawNoise(int s, CLHEP::HepRandomEngine& engine, Signals& noise) const;
    void digitizeSection(int s, CLHEP::HepRandomEngine& engine, Signals& signals, VexFrameCollection& out);
    static std::vector<Plane> buildPlanes(const std::vector<int>& sections,
                                          const std::array<const VexelGeometry*, kNSections>& geometry);

    std::vector<Shower> showers_;
    double mipsPerGeV_, shape_, scale_, lateralRadius_, lateralGrowth_;
    unsigned spotsPerShower_;
    std::array<SectionConfig, kNSections> sections_;
    std::array<const VexelGeometry*, kNSections> geometry_{};
    std::vector<Plane> vexelPlanes_, prowPlanes_;
    // Working lists of make, emptied by every call: the signals per section, the planes'
    // longitudinal weights, a section's noise hits, and the sort's second list and counters.
    std::array<Signals, kNSections> signals_;
    std::vector<double> weights_;
    Signals noise_, sortScratch_;
    std::vector<uint32_t> sortCounts_;
  };

}  // namespace vexel

#endif
