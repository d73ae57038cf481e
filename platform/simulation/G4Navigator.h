#ifndef PLATFORM_SIMULATION_G4NAVIGATOR_H
#define PLATFORM_SIMULATION_G4NAVIGATOR_H

// The tracking navigator of the calling simulation thread, reached through
// G4TransportationManager::GetTransportationManager(). The stepping engine installs its own
// manager on the thread for the duration of each of its calls (run start, event), so code called
// from an observer sees the world of the geometry being simulated; elsewhere the manager has no
// world (GetWorldVolume() is null).

class G4VPhysicalVolume;

class G4Navigator {
public:
  const G4VPhysicalVolume* GetWorldVolume() const { return world_; }
  void SetWorldVolume(const G4VPhysicalVolume* w) { world_ = w; }

private:
  const G4VPhysicalVolume* world_ = nullptr;
};

class G4TransportationManager {
public:
  static G4TransportationManager* GetTransportationManager();
  G4Navigator* GetNavigatorForTracking() { return &navigator_; }

  // Makes `m` the calling thread's manager until the scope ends.
  class Scope {
  public:
    explicit Scope(G4TransportationManager* m);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

  private:
    G4TransportationManager* previous_;
  };

private:
  G4Navigator navigator_;
};

#endif
