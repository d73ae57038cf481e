/*
 * Collects the energy of an event's steps into hits and hands the accepted ones over as PCaloHit
 * records. The begin-of-event signal empties the store, ProcessHits fills it step by step, and the
 * end-of-event signal marks which hits to keep. fillHits copies the marked hits out, so it yields
 * nothing until that last signal has arrived. The hit vector, the key index and the keep flags
 * describe the same hits by position and are cleared together.
 */
#include "platform/simulation/CaloSD.h"

#include <cmath>

#include "platform/framework/Exception.h"
#include "platform/simulation/G4Material.h"
#include "platform/simulation/G4Step.h"

CaloSD::CaloSD(const std::string& name, const SensitiveDetectorCatalog&, const edm::ParameterSet& p,
               const SimTrackManager* manager, float timeSlice, bool ignoreTkID)
    : SensitiveCaloDetector(name, {name}), manager_(manager), timeSlice_(timeSlice), ignoreTrackID_(ignoreTkID) {
  const auto caloSD = p.getUntrackedParameter<edm::ParameterSet>("CaloSD", edm::ParameterSet());
  tmaxHit_ = caloSD.getUntrackedParameter<double>("TmaxHit", 1000.) * CLHEP::ns;
  // Written as a negated comparison so that NaN is rejected along with zero and negative values;
  // ProcessHits divides by this number.
  if (!(timeSlice_ > 0) || !std::isfinite(timeSlice_))
    throw vyr::Exception("BadConfiguration") << "sensitive detector " << name << ": the time-slice unit must be a "
                                             << "positive number of ns, not " << timeSlice;
}

CaloSD::~CaloSD() = default;

void CaloSD::connectObservers(SimActivityRegistry& reg) {
  reg.connect(static_cast<Observer<const BeginOfRun*>*>(this));
  reg.connect(static_cast<Observer<const BeginOfEvent*>*>(this));
  reg.connect(static_cast<Observer<const BeginOfTrack*>*>(this));
  reg.connect(static_cast<Observer<const EndOfTrack*>*>(this));
  reg.connect(static_cast<Observer<const EndOfEvent*>*>(this));
}

std::size_t CaloSD::HitKeyHash::operator()(const HitKey& k) const {
  // Going through uint32 stops a negative slice from sign-extending over the unit bits. Slice and
  // track bits may overlap, which costs only a collision, since HitKey equality decides the match.
  std::uint64_t h = (std::uint64_t(k.unit) << 32) ^ (std::uint64_t(std::uint32_t(k.slice)) << 16) ^
                    std::uint64_t(std::uint32_t(k.track));
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  return std::size_t(h);
}

G4bool CaloSD::ProcessHits(G4Step* step, G4TouchableHistory*) {
  const double e = getEnergyDeposit(step);
  if (!(e > 0))
    return false;
  const std::uint32_t unit = setDetUnitId(step);
  if (unit == 0)
    return false;
  const G4StepPoint* pre = step->GetPreStepPoint();
  const double time = pre->GetGlobalTime();
  const G4Track* track = step->GetTrack();
  // With a 1 ns unit, 2.7 ns falls in slice 2; floor puts -0.5 ns in slice -1, where a plain cast
  // would merge it into slice 0.
  const int slice = static_cast<int>(std::floor(time / timeSlice_));
  const HitKey key{unit, slice, ignoreTrackID_ ? 0 : track->GetTrackID()};
  // The size before insertion is the position the new hit will take. Positions stay valid when the
  // vector grows, unlike pointers. With track ids ignored, the hit still records the id of the
  // track that created it.
  auto [it, added] = index_.try_emplace(key, hits_.size());
  if (added)
    hits_.emplace_back(unit, slice, time, track->GetTrackID(), pre->GetPosition());
  if (track->GetDefinition()->isElectromagnetic())
    hits_[it->second].addEnergyDeposit(e, 0);
  else
    hits_[it->second].addEnergyDeposit(0, e);
  return true;
}

double CaloSD::getEnergyDeposit(const G4Step* step) {
  const double w = step->GetTrack()->GetWeight();
  // A weight that is not positive counts as 1.
  return (w > 0 ? w : 1.) * step->GetTotalEnergyDeposit();
}

bool CaloSD::filterHit(CaloG4Hit* hit, double time) { return time <= tmaxHit_ && hit->getEnergyDeposit() > 0; }

double CaloSD::getAttenuation(const G4Step* step, double birk1, double birk2, double birk3) const {
  const G4StepPoint* pre = step->GetPreStepPoint();
  const double charge = pre->GetCharge();
  const double length = step->GetStepLength();
  if (charge == 0 || !(length > 0) || !pre->GetMaterial())
    return 1.;
  // Uses the step's own deposit, so the track weight does not alter the attenuation. For example,
  // kB dE/dx = 0.5 with birk2 = 1 gives 1 / 1.75, about 0.57.
  const double dedx = step->GetTotalEnergyDeposit() / length;
  double kB = birk1 / pre->GetMaterial()->GetDensity();
  if (std::abs(charge) >= 2.)
    kB /= birk3;
  const double kBdedx = kB * dedx;
  return 1. / (1. + kBdedx + birk2 * kBdedx * kBdedx);
}

void CaloSD::clearHits() {
  hits_.clear();
  kept_.clear();
  index_.clear();
}

void CaloSD::update(const BeginOfRun*) { initRun(); }

void CaloSD::update(const BeginOfEvent* evt) {
  clearHits();
  initEvent(evt);
}

void CaloSD::update(const BeginOfTrack*) {}

void CaloSD::update(const EndOfTrack*) {}

void CaloSD::update(const EndOfEvent*) {
  kept_.assign(hits_.size(), 0);
  // filterHit gets a mutable hit, so changes it makes reach fillHits. endEvent runs after every
  // hit has been judged.
  for (std::size_t i = 0; i < hits_.size(); ++i)
    kept_[i] = filterHit(&hits_[i], hits_[i].getTimeSlice()) ? 1 : 0;
  endEvent();
}

void CaloSD::fillHits(PCaloHitContainer& out, const std::string& hname) {
  if (hname != GetName())
    return;
  for (std::size_t i = 0; i < hits_.size() && i < kept_.size(); ++i) {
    if (!kept_[i])
      continue;
    const CaloG4Hit& h = hits_[i];
    out.emplace_back(h.getUnitID(), float(h.getEM() / CLHEP::GeV), float(h.getHadr() / CLHEP::GeV),
                     float(h.getTimeSlice() / CLHEP::ns), h.getTrackID());
  }
}
