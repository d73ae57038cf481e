/*
 * Carries each primary of an event through the box geometry in straight steps, depositing energy
 * and notifying detectors and observers on the way. An event is simulated one track at a time:
 * each track is located in the volume tree, then stepped until it stops, leaves the world or
 * reaches the step limit. A step is the shorter of the distance to the next boundary and the
 * length the energy-loss model allows. One step object and its two points are reused for all
 * steps, so observers must copy what they want to keep. Detectors have to be attached before the
 * events they should see.
 */
#include "platform/simulation/SteppingEngine.h"

#include <cmath>
#include <limits>

#include "platform/framework/Exception.h"
#include "platform/framework/MessageLogger.h"

namespace {
  // Steps ending on a boundary go this far beyond it, so that the next step starts inside the
  // next volume.
  const double kPush = 1e-6 * CLHEP::mm;
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  constexpr long kMaxSteps = 1000000;  // per track: a guard against a geometry that traps a track
  // Showers start in the first material at least this dense (g/cm3): gases only carry the track.
  constexpr double kShowerDensity = 0.5;
}  // namespace

// One placed volume along a path from the world, with its touchable and its origin in the world.
struct SteppingEngine::Node {
  const G4VPhysicalVolume* pv;
  // Null for the world.
  const Node* parent;
  // Sum of the translations from the world down to this volume; subtracting it from a world point
  // gives the local point.
  G4ThreeVector origin;
  // Handed out by address to tracks and step points, so a node must stay in place while they use
  // it.
  G4TouchableHistory touchable;
  std::vector<std::unique_ptr<Node>> children;  // by daughter index, made on first visit
};

// Energy-loss state of one track, created afresh for each transport so that no shower carries over
// to the next track.
struct SteppingEngine::StepState {
  simphysics::ShowerProfile shower;
  double depth = 0;     // radiation lengths since the shower started
  double fraction = 0;  // of the shower energy deposited so far
  // Kinetic energy at the start of transport. It stays fixed while the track's own energy falls,
  // because the profile gives fractions of the initial energy.
  double e0 = 0;
  bool electromagnetic = false;
};

SteppingEngine::SteppingEngine(std::shared_ptr<const BoxGeometry> geometry, const edm::ParameterSet& c)
    : geometry_(std::move(geometry)),
      deltaRayCut_(c.getUntrackedParameter<double>("DeltaRayCut", 1.) * CLHEP::MeV),
      stopEnergy_(c.getUntrackedParameter<double>("StopEnergy", 1.) * CLHEP::MeV),
      maxLossFraction_(c.getUntrackedParameter<double>("MaxLossFraction", 0.05)),
      showerStep_(c.getUntrackedParameter<double>("ShowerStep", 0.5)),
      showerCut_(c.getUntrackedParameter<double>("ShowerCut", 1e-4)),
      sdByVolume_(geometry_->logicalVolumes().size(), nullptr) {
  // Written as negated comparisons so that NaN is rejected too.
  if (!(deltaRayCut_ > 0) || !(stopEnergy_ > 0) || !(maxLossFraction_ > 0 && maxLossFraction_ < 1) ||
      !(showerStep_ > 0) || !(showerCut_ > 0 && showerCut_ < 1))
    throw vyr::Exception("BadConfiguration")
        << "stepping engine: DeltaRayCut, StopEnergy and ShowerStep must be positive, MaxLossFraction and ShowerCut "
           "between 0 and 1 ("
        << c.path() << ")";
  const G4VPhysicalVolume* world = geometry_->world();
  root_.reset(new Node{world, nullptr, G4ThreeVector(), G4TouchableHistory({world}), {}});
  // Only empty slots are made here; the nodes below the world are built when a point is first
  // located in them.
  root_->children.resize(world->GetLogicalVolume()->GetNoDaughters());
  transportation_.GetNavigatorForTracking()->SetWorldVolume(world);
}

SteppingEngine::~SteppingEngine() = default;

// Detectors are stored per logical volume, so all placements of one volume share a detector, and a
// later attachment to the same volume replaces the earlier one. The pointer is not owned and must
// outlive its use by the engine.
void SteppingEngine::attachSensitiveDetector(const std::string& readoutName, G4VSensitiveDetector* sd) {
  const auto& names = geometry_->catalog().logicalNames(readoutName);
  if (names.empty())
    throw vyr::Exception("BadConfiguration")
        << "the geometry " << geometry_->source() << " has no read-out '" << readoutName << "'";
  for (const auto& n : names)
    sdByVolume_[geometry_->logicalVolume(n)->index()] = sd;
}

// Returns the node of a daughter, building it on the first visit and reusing it afterwards, so
// touchable addresses stay the same between steps and events. The const cast is needed because
// callers hold nodes as const while this cache still grows.
const SteppingEngine::Node* SteppingEngine::child(const Node* n, int index) {
  auto& slot = const_cast<Node*>(n)->children[index];
  if (!slot) {
    const G4VPhysicalVolume* pv = n->pv->GetLogicalVolume()->GetDaughter(index);
    std::vector<const G4VPhysicalVolume*> levels{pv};
    // Walks up to the world, which puts the levels in the order a touchable expects: for B inside
    // A inside world W the list is B, A, W, and depth 0 is B.
    for (const Node* up = n; up; up = up->parent)
      levels.push_back(up->pv);
    slot.reset(new Node{pv, n, n->origin + pv->GetTranslation(), G4TouchableHistory(std::move(levels)), {}});
    // Daughter indices are used directly as slots, so the list needs its full size before the node
    // is searched further.
    slot->children.resize(pv->GetLogicalVolume()->GetNoDaughters());
  }
  return slot.get();
}

// Descends from the world into whichever daughter contains the point until none does, which gives
// the deepest volume. Null means that the point is outside the world.
const SteppingEngine::Node* SteppingEngine::locateNode(const G4ThreeVector& p) {
  if (!root_->pv->GetLogicalVolume()->GetSolid().inside(p))
    return nullptr;
  const Node* n = root_.get();
  for (;;) {
    const int i = geometry_->daughterAt(n->pv->GetLogicalVolume(), p - n->origin);
    if (i < 0)
      return n;
    n = child(n, i);
  }
}

const G4TouchableHistory* SteppingEngine::locate(const G4ThreeVector& p) {
  const Node* n = locateNode(p);
  return n ? &n->touchable : nullptr;
}

double SteppingEngine::distanceToBoundary(const Node* n, const G4ThreeVector& p, const G4ThreeVector& d) const {
  // Exit of the current box along d.
  const G4LogicalVolume* lv = n->pv->GetLogicalVolume();
  const G4Box& box = lv->GetSolid();
  // Boxes are compared in local coordinates by translation alone; directions need no conversion.
  const G4ThreeVector local = p - n->origin;
  const double half[3] = {box.dx, box.dy, box.dz};
  double dist = kInfinity;
  // The nearest face ahead on any axis is the exit. With half width 10 and local coordinate 4,
  // direction +1 gives 6 and direction -0.5 gives (-10 - 4) / -0.5 = 28. An axis without motion is
  // skipped, which avoids a division by zero.
  for (int a = 0; a < 3; ++a) {
    if (d[a] > 0)
      dist = std::min(dist, (half[a] - local[a]) / d[a]);
    else if (d[a] < 0)
      dist = std::min(dist, (-half[a] - local[a]) / d[a]);
  }
  // Entry into a daughter.
  dist = geometry_->distanceToDaughters(lv, local, d, dist);
  // Rounding can leave the point slightly past a face and make the distance negative; the clamp
  // prevents a backward step.
  return std::max(dist, 0.);
}

// Copies the track's present state, so it has to be called before the track is changed for the
// pre-step point and after it for the post-step point. A null node, meaning outside the world,
// leaves material, touchable, volume and detector null.
void SteppingEngine::fillPoint(G4StepPoint& point, const G4Track& track, const Node* node) const {
  point.SetPosition(track.GetPosition());
  point.SetMomentumDirection(track.GetMomentumDirection());
  point.SetGlobalTime(track.GetGlobalTime());
  point.SetKineticEnergy(track.GetKineticEnergy());
  point.SetCharge(track.GetDefinition()->GetPDGCharge());
  point.SetMaterial(node ? node->pv->GetLogicalVolume()->GetMaterial() : nullptr);
  point.SetTouchable(node ? &node->touchable : nullptr);
  point.SetPhysicalVolume(node ? node->pv : nullptr);
  point.SetSensitiveDetector(node ? sdByVolume_[node->pv->GetLogicalVolume()->index()] : nullptr);
}

// Returns the longest step the energy-loss model allows, or infinity when only geometry limits the
// step. It also starts a shower on reaching dense material, so it must run before the energy loss
// of the same step.
double SteppingEngine::physicsStep(const G4Track& track, const G4Material& m, StepState& s) const {
  if (s.electromagnetic) {
    if (!s.shower.started() && m.GetDensityInGramPerCm3() >= kShowerDensity)
      s.shower.start(s.e0, simphysics::criticalEnergy(m), track.GetDefinition()->GetPDGEncoding() == 22);
    return s.shower.started() ? showerStep_ * m.GetRadlen() : kInfinity;
  }
  const G4ParticleDefinition* def = track.GetDefinition();
  const double dedx = simphysics::restrictedDEDX(m, def->GetPDGMass(), def->GetPDGCharge(), track.GetKineticEnergy(),
                                                 deltaRayCut_);
  // Limits the loss to a fraction of the current energy: 100 MeV at 0.5 MeV/mm with a fraction of
  // 0.05 gives 10 mm. The floor of 0.001 mm keeps steps from shrinking without end as the particle
  // slows down.
  return dedx > 0 ? std::max(maxLossFraction_ * track.GetKineticEnergy() / dedx, 1e-3 * CLHEP::mm) : kInfinity;
}

// Energy deposited along a step of the given length; updates the track's kinetic energy and
// stops it when nothing is left to carry.
double SteppingEngine::energyLoss(const G4Track& track, const G4Material& m, double length, StepState& s) const {
  G4Track& t = const_cast<G4Track&>(track);
  if (s.electromagnetic) {
    if (!s.shower.started())
      return 0;
    const double f0 = s.fraction;
    // Each step is measured in the radiation length of its own material, so the depth stays
    // continuous across material changes.
    s.depth += length / m.GetRadlen();
    const double f1 = s.fraction = s.shower.fractionBefore(s.depth);
    double edep = s.e0 * (f1 - f0), left = s.e0 * (1 - f1);
    // Ends the long tail of the profile by depositing the rest at once. With a cut of 1e-4, a 1000
    // MeV shower stops when less than 0.1 MeV is left, and the deposits still add up to the energy
    // reached.
    if (1 - f1 < showerCut_) {
      edep += left;
      left = 0;
      t.SetTrackStatus(fStopAndKill);
    }
    t.SetKineticEnergy(left);
    return edep;
  }
  const G4ParticleDefinition* def = track.GetDefinition();
  const double loss = length * simphysics::restrictedDEDX(m, def->GetPDGMass(), def->GetPDGCharge(),
                                                          track.GetKineticEnergy(), deltaRayCut_);
  // A particle that would fall below the stop energy deposits everything it has here. A neutral
  // one has no loss, so it is never stopped by this test, however low its energy.
  if (loss > 0 && track.GetKineticEnergy() - loss < stopEnergy_) {
    const double edep = track.GetKineticEnergy();
    t.SetKineticEnergy(0);
    t.SetTrackStatus(fStopAndKill);
    return edep;
  }
  t.SetKineticEnergy(track.GetKineticEnergy() - loss);
  return loss;
}

// Makes one step, reports it and advances the node. Returns whether the track should go on, which
// also takes account of a status changed by a detector or observer during the report.
bool SteppingEngine::takeStep(G4Track& track, const Node*& node, StepState& state) {
  const G4Material& m = *node->pv->GetLogicalVolume()->GetMaterial();
  const G4ThreeVector d = track.GetMomentumDirection();
  const double geom = distanceToBoundary(node, track.GetPosition(), d);
  const double phys = physicsStep(track, m, state);
  // Equality counts as a boundary, so the volume is looked up again when both limits coincide.
  const bool boundary = geom <= phys;
  const double length = boundary ? geom + kPush : phys;
  // Must come before the energy loss and the move, which overwrite the values this point records.
  fillPoint(pre_, track, node);

  const double mass = track.GetDefinition()->GetPDGMass();
  const double ekin = track.GetKineticEnergy();
  // Speed from the energy before the loss, hence computed ahead of it. A kinetic energy equal to
  // the mass gives sqrt(3) / 2 = 0.866; a massless particle moves at the speed of light.
  const double beta = mass > 0 ? std::sqrt(ekin * (ekin + 2 * mass)) / (ekin + mass) : 1.;
  const double edep = energyLoss(track, m, length, state);
  track.SetPosition(track.GetPosition() + length * d);
  track.SetGlobalTime(track.GetGlobalTime() + length / (beta * CLHEP::c_light));
  track.AddTrackLength(length);
  track.IncrementCurrentStepNumber();
  // The search restarts from the world, so it handles entering a daughter, returning to the mother
  // and leaving the world alike.
  const Node* next = boundary ? locateNode(track.GetPosition()) : node;
  fillPoint(post_, track, next);
  track.SetNextVolume(next ? next->pv : nullptr);

  step_.SetTrack(&track);
  step_.SetPreStepPoint(&pre_);
  step_.SetPostStepPoint(&post_);
  step_.SetTotalEnergyDeposit(edep);
  step_.SetStepLength(length);
  // Reads the flag left by the previous step, so it has to come before that flag is overwritten on
  // the next line. A step is the first in its volume when the one before it ended on a boundary.
  step_.SetFirstStepFlag(step_.IsLastStepInVolume() || track.GetCurrentStepNumber() == 1);
  step_.SetLastStepFlag(boundary);
  // The detector of the volume where the step began receives it, even if the step ends in the next
  // volume. It runs before the step observers, which therefore see any status it sets.
  if (G4VSensitiveDetector* sd = pre_.GetSensitiveDetector())
    sd->ProcessHits(&step_, nullptr);
  registry_.g4StepSignal_(&step_);

  node = next;
  // A track that leaves the world keeps its last volume and touchable; only its next volume is
  // null.
  if (next) {
    track.SetVolume(next->pv);
    track.SetTouchable(&next->touchable);
  }
  return next && track.GetTrackStatus() == fAlive;
}

// Steps a track until it stops. A track that starts outside the world, has no kinetic energy or
// was stopped at its start signal makes no step at all.
void SteppingEngine::transport(G4Track& track) {
  const Node* node = locateNode(track.GetPosition());
  track.SetVolume(node ? node->pv : nullptr);
  track.SetTouchable(node ? &node->touchable : nullptr);
  track.SetNextVolume(node ? node->pv : nullptr);
  StepState state;
  state.electromagnetic = track.GetDefinition()->isElectromagnetic();
  state.e0 = track.GetKineticEnergy();
  // The step object is shared between tracks, so the flag left by the previous track is replaced
  // to let this one begin as if it had just entered its volume.
  step_.SetLastStepFlag(true);
  long steps = 0;
  while (node && track.GetTrackStatus() == fAlive && track.GetKineticEnergy() > 0) {
    // The energy still carried by a track killed here is not deposited.
    if (++steps > kMaxSteps) {
      edm::LogWarning("SimEngine") << "track " << track.GetTrackID() << " killed after " << kMaxSteps << " steps at "
                                   << track.GetPosition();
      track.SetTrackStatus(fStopAndKill);
      break;
    }
    if (!takeStep(track, node, state))
      break;
  }
}

void SteppingEngine::beginRun(int run) {
  G4TransportationManager::Scope scope(&transportation_);
  // Kept as a member because the signal passes its address and the end of the run reports the same
  // object, so the run must be begun before it is ended.
  run_ = G4Run(run);
  const BeginOfRun signal(&run_);
  registry_.beginOfRunSignal_(&signal);
}

void SteppingEngine::endRun() {
  G4TransportationManager::Scope scope(&transportation_);
  const EndOfRun signal(&run_);
  registry_.endOfRunSignal_(&signal);
}

// Signals the event, then each primary in turn from start to end before the next one begins.
// Primaries are checked as they are reached, so an invalid one throws after earlier ones have been
// simulated and without an end-of-event signal.
void SteppingEngine::simulateEvent(int eventID, const std::vector<Primary>& primaries) {
  G4TransportationManager::Scope scope(&transportation_);
  const G4Event event(eventID);
  // Cleared before the event signal, so observers find no tracks of the previous event and ids can
  // start at 1 again.
  trackManager_.reset();
  const BeginOfEvent begin(&event);
  registry_.beginOfEventSignal_(&begin);
  int id = 0;
  for (const Primary& p : primaries) {
    const G4ParticleDefinition* def = G4ParticleTable::GetParticleTable()->FindParticle(p.pdg);
    if (!def)
      throw vyr::Exception("BadConfiguration") << "the stepping engine does not know the particle code " << p.pdg;
    // A zero energy is accepted: such a track gets its start and end signals but takes no step.
    // The direction must not vanish, as it is normalised below and a track needs one to reach a
    // boundary.
    if (!(p.direction.mag2() > 0) || !(p.kineticEnergy >= 0))
      throw vyr::Exception("BadConfiguration")
          << "primary " << id + 1 << " (code " << p.pdg << ") has no direction or a negative energy";
    G4Track track(def, p.time, p.position);
    track.SetTrackID(++id);
    // Step lengths are multiplied by this vector, so it must have length 1: (0, 0, 2) becomes (0,
    // 0, 1).
    track.SetMomentumDirection(p.direction.unit());
    track.SetKineticEnergy(p.kineticEnergy);
    track.SetVertexKineticEnergy(p.kineticEnergy);
    track.SetVertexPosition(p.position);
    // Needs the id, energy and vertex set above, since it copies them, and comes before the start
    // signal so that observers can already look the track up.
    trackManager_.addTrack(track);
    const BeginOfTrack bot(&track);
    registry_.beginOfTrackSignal_(&bot);
    transport(track);
    const EndOfTrack eot(&track);
    registry_.endOfTrackSignal_(&eot);
  }
  const EndOfEvent end(&event);
  registry_.endOfEventSignal_(&end);
}
