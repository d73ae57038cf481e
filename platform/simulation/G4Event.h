#ifndef PLATFORM_SIMULATION_G4EVENT_H
#define PLATFORM_SIMULATION_G4EVENT_H

// The simulated event and run as the observers see them.

#include "platform/simulation/G4Types.h"

class G4Event {
public:
  explicit G4Event(G4int id = 0) : id_(id) {}
  G4int GetEventID() const { return id_; }

private:
  G4int id_;
};

class G4Run {
public:
  explicit G4Run(G4int id = 0) : id_(id) {}
  G4int GetRunID() const { return id_; }

private:
  G4int id_;
};

#endif
