/*
 * Supplies the CaloSD base class with the cell id, the weighted energy of a step and the decision
 * to keep a hit, using settings the constructor reads once. Ids are packed through AHCalDetId, and
 * unpackIndex recovers row, column and depth from them.
 */
#include "testbeam/ahcal/AHCalSD.h"

#include "platform/framework/MessageLogger.h"
#include "platform/simulation/G4Step.h"
#include "platform/simulation/G4TouchableHistory.h"
#include "testbeam/ahcal/AHCalDetId.h"

namespace {
  // BirkC1 is given in g/(MeV cm2); this is g/cm2 in internal units with MeV = 1.
  constexpr double kGramPerCm2 = 6.241509074460761e19;

  edm::ParameterSet tileParameters(const edm::ParameterSet& p) { return p.getParameter<edm::ParameterSet>("AHCalSD"); }
}  // namespace

// The base class takes two of the settings as arguments, so the nested set is already looked up in
// the initializer list, before the body reads the rest.
AHCalSD::AHCalSD(const std::string& name, const SensitiveDetectorCatalog& clg, const edm::ParameterSet& p,
                 const SimTrackManager* manager)
    : CaloSD(name, clg, p, manager, float(tileParameters(p).getParameter<double>("TimeSliceUnit")),
             tileParameters(p).getParameter<bool>("IgnoreTrackID")) {
  const edm::ParameterSet tb = tileParameters(p);
  useBirk_ = tb.getParameter<bool>("UseBirkLaw");
  // The log message below prints this converted value, not the configured one.
  birk1_ = tb.getParameter<double>("BirkC1") * kGramPerCm2;
  birk2_ = tb.getParameter<double>("BirkC2");
  birk3_ = tb.getParameter<double>("BirkC3");
  eminHit_ = tb.getParameter<double>("EminHit") * CLHEP::MeV;
  edm::LogVerbatim("HcalSim") << "AHCalSD::  Use of Birks law is set to      " << useBirk_
                              << "  with three constants kB = " << birk1_ << ", C1 = " << birk2_ << ", C2 = " << birk3_
                              << "\nAHCalSD:: Threshold for storing"
                              << " hits: " << eminHit_;
}

double AHCalSD::getEnergyDeposit(const G4Step* aStep) {
  const double destep = aStep->GetTotalEnergyDeposit();
  const double weight = aStep->GetTrack()->GetWeight();
  // A zero or negative track weight counts as 1, so it neither cancels the deposit nor makes it
  // negative.
  const double wt = weight > 0 ? weight : 1.0;
  if (useBirk_)
    return wt * getAttenuation(aStep, birk1_, birk2_, birk3_) * destep;
  return wt * destep;
}

uint32_t AHCalSD::setDetUnitId(const G4Step* aStep) {
  const G4VTouchable* touch = aStep->GetPreStepPoint()->GetTouchable();
  const int tile = touch->GetReplicaNumber(0);
  const int depth = touch->GetReplicaNumber(1);
  // Copy number 110203 gives column magnitude 3 and row magnitude 2; both sign digits are 1, hence
  // column -3 and row -2.
  const int colMagnitude = tile % 100;
  const int rowMagnitude = (tile / 100) % 100;
  const int col = ((tile / 10000) % 10) ? -colMagnitude : colMagnitude;
  const int row = ((tile / 100000) % 10) ? -rowMagnitude : rowMagnitude;
  return AHCalDetId(row, col, depth).rawId();
}

bool AHCalSD::unpackIndex(const uint32_t& idx, int& row, int& col, int& depth) {
  // Callers get zeros along with false when the id belongs to another detector.
  row = col = depth = 0;
  const DetId gen(idx);
  if (gen.det() == AHCalDetId::kDetector && gen.subdetId() == AHCalDetId::kSubdetector) {
    // This constructor takes the raw value unchecked, so the test above is what guarantees the
    // fields are meaningful.
    const AHCalDetId id(idx);
    row = id.irow();
    col = id.icol();
    depth = id.depth();
    return true;
  }
  return false;
}

bool AHCalSD::filterHit(CaloG4Hit* aHit, double time) {
  // A hit exactly at the time limit is kept, one exactly at the energy threshold is dropped; the
  // threshold applies to the electromagnetic and hadronic parts together.
  return (time <= maxHitTime()) && (aHit->getEM() + aHit->getHadr() > eminHit_);
}
