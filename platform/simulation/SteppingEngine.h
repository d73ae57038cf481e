#ifndef PLATFORM_SIMULATION_STEPPINGENGINE_H
#define PLATFORM_SIMULATION_STEPPINGENGINE_H

// A small stepping engine over a BoxGeometry: primary particles travel in straight lines, losing
// energy continuously (see SimPhysics.h), in steps that end on volume boundaries or where the
// energy loss limits them. Each step goes first to the sensitive detector of its volume, then to
// the step observers; an observer may stop the track. There are no secondaries, no multiple
// scattering, no magnetic field, no hadronic interactions and no energy-loss fluctuations: this
// stands in for a full simulation only as far as the test-beam jobs need (straight tracks of
// minimum-ionising particles and mean electromagnetic shower profiles).
//
// One engine serves one simulation thread: it owns the thread's activity registry and track
// manager and a lazily grown tree of touchables; the geometry is shared.
//
// Configuration (all optional):
//   "DeltaRayCut"   double, MeV, default 1:     energy-transfer cut of the restricted ionisation loss
//   "StopEnergy"    double, MeV, default 1:     a heavy charged track below it deposits the rest and stops
//   "MaxLossFraction" double, default 0.05:     largest fraction of kinetic energy lost in one step
//   "ShowerStep"    double, radiation lengths, default 0.5: longest step of a shower
//   "ShowerCut"     double, default 1e-4:       a shower ends (depositing the rest) when less is left

#include <memory>
#include <vector>

#include "platform/framework/ParameterSet.h"
#include "platform/simulation/BoxGeometry.h"
#include "platform/simulation/G4Event.h"
#include "platform/simulation/G4Navigator.h"
#include "platform/simulation/G4Step.h"
#include "platform/simulation/G4TouchableHistory.h"
#include "platform/simulation/G4VSensitiveDetector.h"
#include "platform/simulation/SimActivityRegistry.h"
#include "platform/simulation/SimPhysics.h"
#include "platform/simulation/SimTrackManager.h"

class SteppingEngine {
public:
  struct Primary {
    int pdg;
    double kineticEnergy;     // MeV
    G4ThreeVector position;   // mm
    G4ThreeVector direction;  // normalised on use
    double time = 0;          // ns
  };

  SteppingEngine(std::shared_ptr<const BoxGeometry> geometry, const edm::ParameterSet& config = edm::ParameterSet());
  ~SteppingEngine();

  SimActivityRegistry& registry() { return registry_; }
  const SimTrackManager& trackManager() const { return trackManager_; }
  const BoxGeometry& geometry() const { return *geometry_; }

  // Attaches a detector to every logical volume of the read-out name in the geometry's catalog.
  void attachSensitiveDetector(const std::string& readoutName, G4VSensitiveDetector* sd);

  void beginRun(int run);
  void endRun();
  // Simulates one event; unknown particle codes throw "BadConfiguration".
  void simulateEvent(int eventID, const std::vector<Primary>& primaries);

  // The touchable of the point, or null outside the world.
  const G4TouchableHistory* locate(const G4ThreeVector& point);

private:
  struct Node;
  struct StepState;
  const Node* locateNode(const G4ThreeVector& p);
  const Node* child(const Node* n, int index);
  double distanceToBoundary(const Node* n, const G4ThreeVector& p, const G4ThreeVector& d) const;
  void transport(G4Track& track);
  bool takeStep(G4Track& track, const Node*& node, StepState& state);
  double physicsStep(const G4Track& track, const G4Material& m, StepState& state) const;
  double energyLoss(const G4Track& track, const G4Material& m, double length, StepState& state) const;
  void fillPoint(G4StepPoint& point, const G4Track& track, const Node* node) const;

  std::shared_ptr<const BoxGeometry> geometry_;
  double deltaRayCut_, stopEnergy_, maxLossFraction_, showerStep_, showerCut_;
  SimActivityRegistry registry_;
  SimTrackManager trackManager_;
  G4TransportationManager transportation_;
  std::unique_ptr<Node> root_;
  std::vector<G4VSensitiveDetector*> sdByVolume_;  // by logical-volume index
  G4Run run_;
  G4Step step_;
  G4StepPoint pre_, post_;
};

#endif
