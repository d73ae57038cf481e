#ifndef PLATFORM_SIMULATION_CALOSD_H
#define PLATFORM_SIMULATION_CALOSD_H

// Base of the calorimeter sensitive detectors: collects the energy of the steps into hits, one
// per (unit id, time slice, track), and turns the hits of an event into PCaloHit records.
//
// A derived detector decides the unit id of a step (setDetUnitId) and may change the energy a
// step contributes (getEnergyDeposit; the default is the step's deposit times the track weight)
// and which finished hits are kept (filterHit; the default keeps hits with energy at times up to
// the maximum hit time). getAttenuation gives Birks' law for a step.
//
// Per step (ProcessHits): the energy of the step; nothing for zero energy or unit id 0; the time
// slice is floor(pre-step time / time-slice unit); the energy goes to the electromagnetic part
// for electrons, positrons and photons and to the hadronic part otherwise. At the end of the
// event every hit is offered to filterHit with its time; fillHits hands over those kept, in the
// order the hits were made, with energies in GeV.
//
// Configuration, from the optional nested set "CaloSD" of the simulation module's parameters:
//   "TmaxHit" (double, ns, default 1000): the maximum hit time.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/framework/ParameterSet.h"
#include "platform/simulation/CaloG4Hit.h"
#include "platform/simulation/Observer.h"
#include "platform/simulation/SensitiveCaloDetector.h"
#include "platform/simulation/SensitiveDetectorCatalog.h"
#include "platform/simulation/SimActivityRegistry.h"
#include "platform/simulation/SimTrackManager.h"

class CaloSD : public SensitiveCaloDetector,
               public Observer<const BeginOfRun*>,
               public Observer<const BeginOfEvent*>,
               public Observer<const BeginOfTrack*>,
               public Observer<const EndOfTrack*>,
               public Observer<const EndOfEvent*> {
public:
  CaloSD(const std::string& name, const SensitiveDetectorCatalog& clg, const edm::ParameterSet& p,
         const SimTrackManager* manager, float timeSlice = 1., bool ignoreTkID = false);
  ~CaloSD() override;

  G4bool ProcessHits(G4Step* step, G4TouchableHistory* history) override;
  void fillHits(PCaloHitContainer& hits, const std::string& hname) override;

  void update(const BeginOfRun*) override;
  void update(const BeginOfEvent*) override;
  void update(const BeginOfTrack*) override;
  void update(const EndOfTrack*) override;
  void update(const EndOfEvent*) override;

  // Connects the five observer signals above to the registry, in run, event, track order.
  void connectObservers(SimActivityRegistry& reg);

  // Birks' law: the fraction of a charged step's deposit that becomes light,
  // 1 / (1 + kB dE/dx + C (kB dE/dx)^2) with kB = birk1 / density and C = birk2; for |charge| >= 2
  // kB is divided by birk3. 1 for neutral steps and steps of zero length.
  double getAttenuation(const G4Step* step, double birk1, double birk2, double birk3) const;

  // The hits of the current event (all, before filtering).
  const std::vector<CaloG4Hit>& hits() const { return hits_; }
  double timeSliceUnit() const { return timeSlice_; }
  bool ignoresTrackID() const { return ignoreTrackID_; }

protected:
  virtual double getEnergyDeposit(const G4Step* step);
  virtual bool filterHit(CaloG4Hit* hit, double time);
  virtual void initRun() {}
  virtual void initEvent(const BeginOfEvent*) {}
  virtual void endEvent() {}
  void clearHits();

  double maxHitTime() const { return tmaxHit_; }
  const SimTrackManager* trackManager() const { return manager_; }

private:
  struct HitKey {
    std::uint32_t unit;
    G4int slice;
    G4int track;
    bool operator==(const HitKey&) const = default;
  };
  struct HitKeyHash {
    std::size_t operator()(const HitKey& k) const;
  };

  const SimTrackManager* manager_;
  double timeSlice_;
  bool ignoreTrackID_;
  double tmaxHit_;
  std::vector<CaloG4Hit> hits_;
  std::vector<char> kept_;  // per hit, set at the end of the event
  std::unordered_map<HitKey, std::size_t, HitKeyHash> index_;
};

#endif
