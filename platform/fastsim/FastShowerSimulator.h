#ifndef PLATFORM_FASTSIM_FASTSHOWERSIMULATOR_H
#define PLATFORM_FASTSIM_FASTSHOWERSIMULATOR_H

// A fast, parametrised shower simulation on the built-in Vexel / Prow geometry; it stands in for
// a full detector simulation. Every final-state generator particle goes in a straight line from
// its production vertex to the calorimeter front face (the Vexel endcap, or the Prow detector for
// particles that pass through the Vexel's inner hole) and deposits its energy in the layers with
// a parametrised longitudinal and lateral profile. Each layer's deposit is spread over energy
// spots drawn from the lateral profile; a spot lands in the cell holding it, and the cell's
// sensitive material keeps the layer's sampling fraction of it. The parametrisation and its
// sources are described in this unit's README.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dataformats/HepMCGenEvent.h"
#include "platform/dataformats/PCaloHit.h"
#include "platform/dataformats/SimTrack.h"
#include "platform/dataformats/SimVertex.h"
#include "platform/framework/ParameterSet.h"

namespace CLHEP {
  class HepRandomEngine;
}
class VexelGeometry;

namespace vexfastsim {

  class FastShowerSimulator {
  public:
    enum Section { kEE = 0, kHSi = 1, kHSc = 2, kProw = 3 };
    static constexpr int kNSections = 4;
    // Parameter-set names of the sections (and, with "Hits", the hit collections' labels).
    static const std::array<std::string, kNSections>& sectionNames();

    struct Output {
      std::array<std::vector<PCaloHit>, kNSections> hits;
      std::vector<SimTrack> tracks;
      std::vector<SimVertex> vertices;
      void clear();
    };

    explicit FastShowerSimulator(const edm::ParameterSet& ps);

    // Section geometries indexed by Section; a null entry leaves that section out.
    void setGeometry(const std::array<const VexelGeometry*, kNSections>& geometry);

    // Simulates one generator event; draws only from the engine. Hits of each section come in
    // track order, and within a track in cell-id order.
    void simulate(const HepMC::GenEvent& event, CLHEP::HepRandomEngine& engine, Output& out);

    // Fraction of the absorbed energy that the sensitive material of this cell sees (the cell's
    // thickness and the absorber in front of its layer decide it); 0 for an unknown cell.
    double samplingFraction(int section, std::uint32_t id) const;

  private:
    struct Material {
      double radiationLength;            // cm
      double interactionLength;          // cm
      double moliereRadius;              // cm
      double criticalEnergy;             // GeV
      double mipLossPerCm;               // GeV per cm of absorber, minimum ionising
      std::vector<double> sensitiveMip;  // GeV seen by the sensitive layer per MIP, by thickness type
    };
    struct Plane {
      double z;                        // positive side, cm
      double dz;                       // absorber depth in front of the sensor, along z, cm
      int material;                    // section whose material fills the slab
      std::array<int8_t, 2> sections;  // sections with a sensor at this z (-1: none)
    };
    struct Spot {
      std::uint32_t id;
      float energy;
      float time;
    };
    struct Track {
      double x, y, z, t;  // production vertex, cm and ns
      double ux, uy, uz;  // direction
      double energy;      // GeV
      int kind;           // 0 electromagnetic, 1 hadron, 2 muon
      bool charged;
    };

    Material readMaterial(const edm::ParameterSet& ps, int section) const;
    void buildPlanes();
    void showerTrack(const Track& track, const std::vector<Plane>& planes, CLHEP::HepRandomEngine& engine);
    void longitudinal(const Track& track, const std::vector<Plane>& planes, double pathPerZ,
                      CLHEP::HepRandomEngine& engine);
    void depositPlane(const Track& track, const Plane& plane, double energy, double coreRadius, double tailRadius,
                      double coreFraction, CLHEP::HepRandomEngine& engine);
    void flushTrack(int trackId, Output& out);

    std::array<Material, kNSections> materials_;
    std::array<const VexelGeometry*, kNSections> geometry_{};
    std::array<std::vector<double>, kNSections> planeDzByLayer_;  // absorber depth of each layer, by layer number
    std::vector<Plane> vexelPlanes_, prowPlanes_;
    double spotsPerGeV_, maxSpotsPerPlane_, minPlaneEnergy_, lateralCutoff_;
    double emCoreRadius0_, emCoreRadius1_, emTailRadius0_, emTailRadius1_, emCoreFraction0_, emCoreFraction1_;
    double hadCoreRadius_, hadTailRadius_, hadCoreFraction_, hadLateralCutoff_, hadShowerSlope_;
    // Per-event buffers, reused.
    std::array<std::vector<Spot>, kNSections> spots_;
    std::vector<double> fractions_;
  };

}  // namespace vexfastsim

#endif
