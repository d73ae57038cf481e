#ifndef TESTBEAM_PASSIVE_VEXPASSIVE_H
#define TESTBEAM_PASSIVE_VEXPASSIVE_H

// Records the energy deposited in passive volumes during a test-beam event. Every logical volume
// whose name (without namespace) contains one of the configured fragments is watched, under the
// first fragment it contains; for every watched volume and copy the recorder keeps the time of
// the first deposit, the energy deposited in the volume itself and the total with its daughters.
// At the end of the event it puts one std::vector<PassiveHit> per fragment, labelled
// "<fragment>PassiveHits".
//
// Configuration, nested set "VexPassive": "LVNames" (strings), "MotherName" (string: an unwatched
// non-sensitive step whose volume is not watched counts for this volume, if it is watched),
// "IfDD4Hep" (bool; names are stripped of their namespace either way).

#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/dataformats/PassiveHit.h"
#include "platform/simulation/G4LogicalVolume.h"
#include "platform/simulation/Observer.h"
#include "platform/simulation/SimActivityRegistry.h"
#include "platform/simulation/SimWatcher.h"

class G4VPhysicalVolume;

class VexPassive : public SimProducer,
                   public Observer<const BeginOfRun*>,
                   public Observer<const BeginOfEvent*>,
                   public Observer<const G4Step*> {
public:
  explicit VexPassive(const edm::ParameterSet& p);
  ~VexPassive() override = default;
  VexPassive(const VexPassive&) = delete;
  VexPassive& operator=(const VexPassive&) = delete;

  void produce(edm::Event&, const edm::EventSetup&) override;

  void update(const BeginOfRun*) override;
  void update(const BeginOfEvent*) override;
  void update(const G4Step*) override;

  // Logical volumes in creation order within their geometry (then by address), so that the
  // products come out in the same order in every job.
  struct VolumeOrder {
    bool operator()(const G4LogicalVolume* a, const G4LogicalVolume* b) const {
      return a->index() != b->index() ? a->index() < b->index() : a < b;
    }
  };
  using VolumeMap = std::map<const G4LogicalVolume*, std::pair<unsigned int, std::string>, VolumeOrder>;
  using Key = std::pair<const G4LogicalVolume*, unsigned int>;
  struct KeyOrder {
    bool operator()(const Key& a, const Key& b) const {
      if (a.first != b.first)
        return VolumeOrder()(a.first, b.first);
      return a.second < b.second;
    }
  };

  // The product label of fragment k: "<fragment>PassiveHits".
  static std::string label(const std::string& fragment);

private:
  VolumeMap::const_iterator findLV(const G4LogicalVolume* plv);
  VolumeMap::const_iterator lookup(const G4LogicalVolume* plv);
  void storeInfo(const VolumeMap::const_iterator it, const G4LogicalVolume* plv, unsigned int copy, double time,
                 double energy, bool flag);
  void endOfEvent(std::vector<PassiveHit>& hits, unsigned int k) const;

  std::vector<std::string> lvNames_;
  const G4VPhysicalVolume* topPV_;
  const G4LogicalVolume* topLV_;
  VolumeMap mapLV_;
  std::string motherName_;
  bool dd4hep_;
  bool init_;
  std::map<Key, std::array<double, 3>, KeyOrder> store_;
};

#endif
