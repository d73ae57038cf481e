#ifndef PLATFORM_SIMULATION_CALOG4HIT_H
#define PLATFORM_SIMULATION_CALOG4HIT_H

// A calorimeter hit while the event is simulated: the energy one track (or, when track ids are
// ignored, all tracks) left in one unit within one time slice, split into its electromagnetic
// and hadronic parts (MeV), with the time of its first deposit and the entry point.

#include <cstdint>

#include "platform/simulation/G4Types.h"

class CaloG4Hit {
public:
  CaloG4Hit(std::uint32_t unitID, G4int timeSliceID, G4double time, G4int trackID, const G4ThreeVector& entry)
      : unitID_(unitID), timeSliceID_(timeSliceID), time_(time), trackID_(trackID), entry_(entry) {}

  std::uint32_t getUnitID() const { return unitID_; }
  G4int getTimeSliceID() const { return timeSliceID_; }
  // Time of the first deposit (ns).
  G4double getTimeSlice() const { return time_; }
  G4int getTrackID() const { return trackID_; }
  const G4ThreeVector& getEntry() const { return entry_; }
  G4double getEM() const { return em_; }
  G4double getHadr() const { return hadr_; }
  G4double getEnergyDeposit() const { return em_ + hadr_; }
  void addEnergyDeposit(G4double em, G4double hadr) {
    em_ += em;
    hadr_ += hadr;
  }

private:
  std::uint32_t unitID_;
  G4int timeSliceID_;
  G4double time_;
  G4int trackID_;
  G4ThreeVector entry_;
  G4double em_ = 0;
  G4double hadr_ = 0;
};

#endif
