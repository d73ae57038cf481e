/*
 * Turns a step in the silicon set-up into a cell id and a weighted energy. The constructor reads
 * the material name and the Birks constants; getEnergyDeposit() calls initialize() on each step
 * until that material is met, after which the stored pointer decides where attenuation applies.
 * packIndex() and unpackIndex() are a matching pair, so a change of the bit layout has to be made
 * in both.
 */
#include "testbeam/sd01/VexelTB16SD01.h"

#include "platform/framework/MessageLogger.h"
#include "platform/simulation/G4Material.h"
#include "platform/simulation/G4Step.h"
#include "platform/simulation/G4TouchableHistory.h"

namespace {
  // BirkC1 is given in g/(MeV cm2); this is g/cm2 in internal units with MeV = 1.
  constexpr double kGramPerCm2 = 6.241509074460761e19;
}  // namespace

VexelTB16SD01::VexelTB16SD01(const std::string& name, const SensitiveDetectorCatalog& clg, const edm::ParameterSet& p,
                             const SimTrackManager* manager)
    : CaloSD(name, clg, p, manager, 1.0f, false), lookupPending_(true), matchedMaterial_(nullptr) {
  const edm::ParameterSet tb = p.getParameter<edm::ParameterSet>("VexelTestBeamSD");
  matName_ = tb.getParameter<std::string>("Material");
  useBirk_ = tb.getParameter<bool>("UseBirkLaw");
  birk1_ = tb.getParameter<double>("BirkC1") * kGramPerCm2;
  birk2_ = tb.getParameter<double>("BirkC2");
  birk3_ = tb.getParameter<double>("BirkC3");
  edm::LogVerbatim("VexSim") << "VexelTB16SD01:: Use of Birks law is set to " << useBirk_ << " for " << matName_
                             << " with three constants kB = " << birk1_ << ", C1 = " << birk2_ << ", C2 = " << birk3_;
}

double VexelTB16SD01::getEnergyDeposit(const G4Step* aStep) {
  const G4StepPoint* point = aStep->GetPreStepPoint();
  if (lookupPending_)
    initialize(point);
  const double destep = aStep->GetTotalEnergyDeposit();
  const double weight = aStep->GetTrack()->GetWeight();
  // A weight of zero or below counts as 1, so the deposit is not lost.
  double wt = weight > 0 ? weight : 1.0;
  if (useBirk_ && point->GetMaterial() == matchedMaterial_)
    wt *= getAttenuation(aStep, birk1_, birk2_, birk3_);
  return wt * destep;
}

uint32_t VexelTB16SD01::setDetUnitId(const G4Step* aStep) {
  const G4VTouchable* touch = aStep->GetPreStepPoint()->GetTouchable();
  const int layer = touch->GetReplicaNumber(0);
  // With x and y fixed at 0 the id depends on the layer alone: layer 3 gives 0x10600000.
  return packIndex(1, layer, 0, 0);
}

uint32_t VexelTB16SD01::packIndex(int det, int lay, int x, int y) {
  const uint32_t ix = (x < 0) ? 1u : 0u;
  const uint32_t iy = (y < 0) ? 1u : 0u;
  // Magnitude and sign are stored apart. Each field is masked to its width, so |x| = 512 wraps to
  // 0; (1, 3, -2, 5) packs to 0x10601602.
  const uint32_t mx = uint32_t(x < 0 ? -x : x) & 0x1ffu;
  const uint32_t my = uint32_t(y < 0 ? -y : y) & 0x1ffu;
  uint32_t idx = (uint32_t(det) & 0xfu) << 28;
  idx |= (uint32_t(lay) & 0x7fu) << 21;
  idx |= iy << 19;
  idx |= my << 10;
  idx |= ix << 9;
  idx |= mx;
  return idx;
}

void VexelTB16SD01::unpackIndex(const uint32_t& idx, int& det, int& lay, int& x, int& y) {
  det = int(idx >> 28);
  lay = int((idx >> 21) & 0x7fu);
  y = int((idx >> 10) & 0x1ffu);
  if (idx & (1u << 19))
    y = -y;
  x = int(idx & 0x1ffu);
  if (idx & (1u << 9))
    x = -x;
}

void VexelTB16SD01::initialize(const G4StepPoint* point) {
  const G4Material* material = point->GetMaterial();
  if (material && material->GetName() == matName_) {
    matchedMaterial_ = material;
    // Cleared only on a match, so steps in other materials keep the search going.
    lookupPending_ = false;
  }
}
