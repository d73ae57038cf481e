/*
 * Holds the changing state of one particle as plain values that the stepping engine updates and
 * that observers read through the step. The setters check nothing and update no related field:
 * moving the position advances neither time nor path length, so whoever moves the track must
 * update all three together. Particle definition, volumes and touchable are borrowed pointers
 * whose targets must outlive their use here.
 */
#ifndef PLATFORM_SIMULATION_G4TRACK_H
#define PLATFORM_SIMULATION_G4TRACK_H

// A particle being transported: identity, kinematics at the current point, weight, status and the
// volume it is in and will enter next. Watchers may set the status to fStopAndKill during a step.

#include "platform/simulation/G4ParticleDefinition.h"
#include "platform/simulation/G4Types.h"

class G4VPhysicalVolume;
class G4VTouchable;

// The stepping engine moves a track only while its status is fAlive; each of the other values ends
// its transport.
enum G4TrackStatus { fAlive, fStopButAlive, fStopAndKill, fKillTrackAndSecondaries, fSuspend, fPostponeToNextEvent };

class G4Track {
public:
  // Sets only the current point. The vertex position, both kinetic energies and the track id keep
  // their defaults until they are set separately.
  G4Track(const G4ParticleDefinition* def, G4double time, const G4ThreeVector& position)
      : def_(def), time_(time), position_(position) {}

  G4int GetTrackID() const { return trackID_; }
  void SetTrackID(G4int id) { trackID_ = id; }
  G4int GetParentID() const { return parentID_; }
  void SetParentID(G4int id) { parentID_ = id; }
  const G4ParticleDefinition* GetDefinition() const { return def_; }
  const G4ParticleDefinition* GetParticleDefinition() const { return def_; }

  const G4ThreeVector& GetPosition() const { return position_; }
  void SetPosition(const G4ThreeVector& p) { position_ = p; }
  const G4ThreeVector& GetVertexPosition() const { return vertex_; }
  void SetVertexPosition(const G4ThreeVector& p) { vertex_ = p; }
  const G4ThreeVector& GetMomentumDirection() const { return direction_; }
  void SetMomentumDirection(const G4ThreeVector& d) { direction_ = d; }
  G4double GetKineticEnergy() const { return kineticEnergy_; }
  void SetKineticEnergy(G4double e) { kineticEnergy_ = e; }
  // Reads the mass through the definition, so the definition must not be null here. For a massless
  // particle the result equals the kinetic energy.
  G4double GetTotalEnergy() const { return kineticEnergy_ + def_->GetPDGMass(); }
  G4double GetVertexKineticEnergy() const { return vertexKineticEnergy_; }
  void SetVertexKineticEnergy(G4double e) { vertexKineticEnergy_ = e; }
  G4double GetGlobalTime() const { return time_; }
  void SetGlobalTime(G4double t) { time_ = t; }
  G4double GetTrackLength() const { return length_; }
  // Adds to the running sum, so each step must be passed in once, as its own length and not as a
  // total.
  void AddTrackLength(G4double l) { length_ += l; }

  G4double GetWeight() const { return weight_; }
  void SetWeight(G4double w) { weight_ = w; }
  G4TrackStatus GetTrackStatus() const { return status_; }
  void SetTrackStatus(G4TrackStatus s) { status_ = s; }
  G4int GetCurrentStepNumber() const { return stepNumber_; }
  // Called once a step is made but before observers see it, so they read 1 during the first step.
  void IncrementCurrentStepNumber() { ++stepNumber_; }

  const G4VPhysicalVolume* GetVolume() const { return volume_; }
  void SetVolume(const G4VPhysicalVolume* v) { volume_ = v; }
  // The volume beyond the post-step point; null when the track leaves the world.
  const G4VPhysicalVolume* GetNextVolume() const { return nextVolume_; }
  // Differs from the current volume only while a step that crosses a boundary is being reported;
  // the engine then makes the next volume the current one.
  void SetNextVolume(const G4VPhysicalVolume* v) { nextVolume_ = v; }
  const G4VTouchable* GetTouchable() const { return touchable_; }
  void SetTouchable(const G4VTouchable* t) { touchable_ = t; }

private:
  const G4ParticleDefinition* def_;
  G4double time_;
  G4ThreeVector position_;
  G4ThreeVector vertex_;
  G4ThreeVector direction_{0, 0, 1};
  G4double kineticEnergy_ = 0;
  G4double vertexKineticEnergy_ = 0;
  G4double length_ = 0;
  G4double weight_ = 1;
  G4int trackID_ = 0;
  // Zero marks a primary; the walk to a track's primary ancestor stops on this value.
  G4int parentID_ = 0;
  G4int stepNumber_ = 0;
  G4TrackStatus status_ = fAlive;
  const G4VPhysicalVolume* volume_ = nullptr;
  const G4VPhysicalVolume* nextVolume_ = nullptr;
  const G4VTouchable* touchable_ = nullptr;
};

#endif
