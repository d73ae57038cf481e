/*
 * Sorts the energy of simulation steps into per-event records keyed by logical volume and copy
 * number. The begin-of-run update() has findLV() classify the volumes of the store into mapLV_,
 * the begin-of-event update() empties store_, and the step update() adds to it through
 * storeInfo(). produce() then has endOfEvent() pick each fragment's records out of store_, so it
 * must run after the event's steps and before the next event begins. mapLV_ outlives the event,
 * store_ does not.
 */
#include "testbeam/passive/VexPassive.h"

#include <cstdio>
#include <memory>

#include "platform/framework/MessageLogger.h"
#include "platform/simulation/G4Navigator.h"
#include "platform/simulation/G4Step.h"
#include "platform/simulation/G4TouchableHistory.h"
#include "platform/simulation/G4VPhysicalVolume.h"
#include "platform/simulation/SimWatcherFactory.h"

namespace {
  // Logical-volume names may carry a namespace ("det:EEAbsorberW"): the name proper follows it.
  std::string noNamespace(const std::string& name) {
    const auto pos = name.find(':');
    return pos == std::string::npos ? name : name.substr(pos + 1);
  }
  constexpr double kMeVToGeV = 1000.;
}  // namespace

// The constructor declares the products and produce() stores them under labels made here, so the
// two agree. The first snprintf() measures, the second writes; Absorber gives AbsorberPassiveHits.
std::string VexPassive::label(const std::string& fragment) {
  const int n = std::snprintf(nullptr, 0, "%sPassiveHits", fragment.c_str());
  std::string out(std::size_t(n) + 1, '\0');
  std::snprintf(out.data(), out.size(), "%sPassiveHits", fragment.c_str());
  out.resize(std::size_t(n));
  return out;
}

VexPassive::VexPassive(const edm::ParameterSet& p) : topPV_(nullptr), topLV_(nullptr), init_(false) {
  const edm::ParameterSet passive = p.getParameter<edm::ParameterSet>("VexPassive");
  lvNames_ = passive.getParameter<std::vector<std::string>>("LVNames");
  motherName_ = passive.getParameter<std::string>("MotherName");
  dd4hep_ = passive.getParameter<bool>("IfDD4Hep");
  for (const auto& name : lvNames_)
    produces<std::vector<PassiveHit>>(label(name));
}

void VexPassive::produce(edm::Event& e, const edm::EventSetup&) {
  for (unsigned int k = 0; k < lvNames_.size(); ++k) {
    // A fragment with no records still gets a product, an empty one.
    auto hits = std::make_unique<std::vector<PassiveHit>>();
    endOfEvent(*hits, k);
    e.put(std::move(hits), label(lvNames_[k]));
  }
}

void VexPassive::update(const BeginOfRun*) {
  topPV_ = G4TransportationManager::GetTransportationManager()->GetNavigatorForTracking()->GetWorldVolume();
  if (topPV_ == nullptr) {
    edm::LogWarning("VexSim") << "Cannot find top level volume\n";
    return;
  }
  // From here on lookup() only searches mapLV_. If the world was not found, init_ keeps its value
  // and, while that is false, lookup() classifies volumes as steps meet them.
  init_ = true;
  for (const G4LogicalVolume* lv : G4LogicalVolumeStore::GetInstance()->volumes())
    findLV(lv);
}

void VexPassive::update(const BeginOfEvent* evt) {
  edm::LogVerbatim("VexSim") << "VexPassive: =====> Begin event = " << (*evt)()->GetEventID() << std::endl;
  store_.clear();
}

void VexPassive::update(const G4Step* aStep) {
  if (aStep == nullptr)
    return;
  const G4StepPoint* preStepPoint = aStep->GetPreStepPoint();
  const G4VTouchable* touchable = preStepPoint->GetTouchable();
  const G4Track* track = aStep->GetTrack();
  const int level = touchable->GetHistoryDepth();

  // The step's own volume is booked here only if it is not sensitive; the ancestors are handled
  // below in both cases.
  if (preStepPoint->GetSensitiveDetector() == nullptr) {
    const G4LogicalVolume* plv = touchable->GetVolume(0)->GetLogicalVolume();
    auto it = lookup(plv);
    double energy = aStep->GetTotalEnergyDeposit() / kMeVToGeV;
    double time = track->GetGlobalTime();
    unsigned int copy;
    const G4StepPoint* postStepPoint = aStep->GetPostStepPoint();
    if ((postStepPoint == nullptr || track->GetNextVolume() == nullptr) && aStep->IsLastStepInVolume()) {
      // The track leaves the world: its remaining kinetic energy counts here.
      energy += preStepPoint->GetKineticEnergy() / kMeVToGeV;
      copy = 0;
    } else {
      // Without a post-step point the track's own time stands in for it.
      time = postStepPoint ? postStepPoint->GetGlobalTime() : track->GetGlobalTime();
      // Copy 3 inside a mother with copy 2 gives 2003; the world and volumes placed directly in it
      // get 0.
      copy = (level < 2) ? 0u : unsigned(touchable->GetReplicaNumber(0) + 1000 * touchable->GetReplicaNumber(1));
    }
    if (it != mapLV_.end()) {
      storeInfo(it, plv, copy, time, energy, true);
    } else if (topLV_ != nullptr) {
      auto itr = lookup(topLV_);
      if (itr != mapLV_.end())
        storeInfo(itr, topLV_, copy, time, energy, true);
    }
  }

  if (level > 0) {
    const double energy = aStep->GetTotalEnergyDeposit() / kMeVToGeV;
    const double time = track->GetGlobalTime();
    // Index 0 is left out as the step's own volume. The outermost level has no mother to read,
    // hence copy 0; with level 3, i = 2 combines the numbers at depths 2 and 3.
    for (int i = level; i > 0; --i) {
      const G4LogicalVolume* plv = touchable->GetVolume(i)->GetLogicalVolume();
      auto it = lookup(plv);
      if (it != mapLV_.end()) {
        const unsigned int copy = (i == level) ? 0u
                                               : unsigned(touchable->GetReplicaNumber(i) +
                                                          1000 * touchable->GetReplicaNumber(i + 1));
        storeInfo(it, plv, copy, time, energy, false);
      }
    }
  }
}

VexPassive::VolumeMap::const_iterator VexPassive::lookup(const G4LogicalVolume* plv) {
  return init_ ? mapLV_.find(plv) : findLV(plv);
}

VexPassive::VolumeMap::const_iterator VexPassive::findLV(const G4LogicalVolume* plv) {
  auto itr = mapLV_.find(plv);
  if (itr == mapLV_.end()) {
    const std::string name = noNamespace(plv->GetName());
    for (unsigned int k = 0; k < lvNames_.size(); ++k) {
      // A fragment may match anywhere in the name and the first in configuration order wins, so a
      // volume belongs to one product only.
      if (name.find(lvNames_[k]) != std::string::npos) {
        itr = mapLV_.emplace(plv, std::make_pair(k, name)).first;
        break;
      }
    }
  }
  // The mother needs the full name, not a fragment, and the first match is kept.
  if (topLV_ == nullptr && noNamespace(plv->GetName()) == motherName_)
    topLV_ = plv;
  return itr;
}

void VexPassive::storeInfo(const VolumeMap::const_iterator itr, const G4LogicalVolume* plv, unsigned int copy,
                           double time, double energy, bool flag) {
  const Key key(plv, copy);
  auto found = store_.find(key);
  if (found == store_.end()) {
    // The slots are time, own energy and energy with daughters. The time is set here and later
    // steps leave it alone.
    store_.emplace(key, std::array<double, 3>{{time, flag ? energy : 0., energy}});
  } else {
    if (flag)
      (found->second)[1] += energy;
    (found->second)[2] += energy;
  }
  (void)itr;
}

void VexPassive::endOfEvent(std::vector<PassiveHit>& hits, unsigned int k) const {
  for (const auto& [key, values] : store_) {
    auto it = mapLV_.find(key.first);
    if (it != mapLV_.end() && it->second.first == k)
      hits.emplace_back(it->second.second, key.second, float(values[1]), float(values[2]), float(values[0]));
  }
}

SIM_REGISTER_WATCHER(VexPassive);
