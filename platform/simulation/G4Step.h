#ifndef PLATFORM_SIMULATION_G4STEP_H
#define PLATFORM_SIMULATION_G4STEP_H

// One step of a track: the points before and after it, the energy deposited along it and its
// length. A step may lack its post-step point (steps made by hand, or a track created and killed
// at once); code that reads it tests for null.

#include "platform/simulation/G4Track.h"
#include "platform/simulation/G4Types.h"

class G4Material;
class G4VPhysicalVolume;
class G4VSensitiveDetector;
class G4VTouchable;

class G4StepPoint {
public:
  const G4ThreeVector& GetPosition() const { return position_; }
  void SetPosition(const G4ThreeVector& p) { position_ = p; }
  const G4ThreeVector& GetMomentumDirection() const { return direction_; }
  void SetMomentumDirection(const G4ThreeVector& d) { direction_ = d; }
  G4double GetGlobalTime() const { return globalTime_; }
  void SetGlobalTime(G4double t) { globalTime_ = t; }
  G4double GetKineticEnergy() const { return kineticEnergy_; }
  void SetKineticEnergy(G4double e) { kineticEnergy_ = e; }
  G4double GetCharge() const { return charge_; }
  void SetCharge(G4double q) { charge_ = q; }
  const G4Material* GetMaterial() const { return material_; }
  void SetMaterial(const G4Material* m) { material_ = m; }
  const G4VTouchable* GetTouchable() const { return touchable_; }
  void SetTouchable(const G4VTouchable* t) { touchable_ = t; }
  const G4VPhysicalVolume* GetPhysicalVolume() const { return volume_; }
  void SetPhysicalVolume(const G4VPhysicalVolume* v) { volume_ = v; }
  // The sensitive detector of the point's volume in the calling simulation thread, or null.
  G4VSensitiveDetector* GetSensitiveDetector() const { return sd_; }
  void SetSensitiveDetector(G4VSensitiveDetector* sd) { sd_ = sd; }

private:
  G4ThreeVector position_;
  G4ThreeVector direction_{0, 0, 1};
  G4double globalTime_ = 0;
  G4double kineticEnergy_ = 0;
  G4double charge_ = 0;
  const G4Material* material_ = nullptr;
  const G4VTouchable* touchable_ = nullptr;
  const G4VPhysicalVolume* volume_ = nullptr;
  G4VSensitiveDetector* sd_ = nullptr;
};

class G4Step {
public:
  G4StepPoint* GetPreStepPoint() const { return pre_; }
  void SetPreStepPoint(G4StepPoint* p) { pre_ = p; }
  G4StepPoint* GetPostStepPoint() const { return post_; }
  void SetPostStepPoint(G4StepPoint* p) { post_ = p; }
  G4Track* GetTrack() const { return track_; }
  void SetTrack(G4Track* t) { track_ = t; }
  G4double GetTotalEnergyDeposit() const { return edep_; }
  void SetTotalEnergyDeposit(G4double e) { edep_ = e; }
  G4double GetStepLength() const { return length_; }
  void SetStepLength(G4double l) { length_ = l; }
  // True for the step that ends on the boundary of its volume (or at the world's edge).
  G4bool IsLastStepInVolume() const { return lastInVolume_; }
  void SetLastStepFlag(G4bool b = true) { lastInVolume_ = b; }
  G4bool IsFirstStepInVolume() const { return firstInVolume_; }
  void SetFirstStepFlag(G4bool b = true) { firstInVolume_ = b; }

private:
  G4StepPoint* pre_ = nullptr;
  G4StepPoint* post_ = nullptr;
  G4Track* track_ = nullptr;
  G4double edep_ = 0;
  G4double length_ = 0;
  G4bool lastInVolume_ = false;
  G4bool firstInVolume_ = false;
};

#endif
