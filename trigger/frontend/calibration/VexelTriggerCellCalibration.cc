/*
 * Turns a trigger cell's hardware pt into a MIP transverse energy and then into a GeV
 * four-momentum, using coefficients read once at construction. The methods here are thin wrappers
 * that read and write the cell, while the arithmetic and range checks sit in the inline functions
 * of the header. The MIP value stored in the cell is what links the two steps, so the first must
 * run before the second.
 */
#include "trigger/frontend/calibration/VexelTriggerCellCalibration.h"

#include <cmath>

#include "platform/framework/Exception.h"
#include "platform/framework/MessageLogger.h"

VexelTriggerCellCalibration::VexelTriggerCellCalibration(const edm::ParameterSet& conf)
    : lsb_(conf.getParameter<double>("lsb")),
      fCperMIP_(conf.getParameter<std::vector<double>>("fCperMIP")),
      chargeCollectionEfficiency_(conf.getParameter<edm::ParameterSet>("chargeCollectionEfficiency")
                                      .getParameter<std::vector<double>>("values")),
      thicknessCorrection_(conf.getParameter<std::vector<double>>("thicknessCorrection")),
      dEdX_weights_(conf.getParameter<std::vector<double>>("dEdXweights")) {
  // One warning is logged per bad entry, and the value stays in the vector so that the thickness
  // indices do not shift; mipPtOf tests the sign again before it divides.
  for (double f : fCperMIP_)
    if (f <= 0)
      edm::LogWarning("DivisionByZero") << "WARNING: zero or negative MIP->fC correction factor. It won't be "
                                           "applied to correct trigger cell energies.";
  for (double c : chargeCollectionEfficiency_)
    if (c <= 0)
      edm::LogWarning("DivisionByZero") << "WARNING: zero or negative cell-thickness correction factor. It won't be "
                                           "applied to correct trigger cell energies.";
  for (double c : thicknessCorrection_)
    if (c <= 0)
      edm::LogWarning("DivisionByZero") << "WARNING: zero or negative cell-thickness correction factor. It won't be "
                                           "applied to correct trigger cell energies.";
}

// The caller indexes both vectors right after its check, so every path must throw. Reaching the
// second throw means the index fits fCperMIP but not chargeCollectionEfficiency.
void VexelTriggerCellCalibration::outOfBoundMip(int thickness) const {
  if (thickness < 0 || std::size_t(thickness) >= fCperMIP_.size())
    throw vyr::Exception("OutOfBound") << "Trying to access thickness index " << thickness
                                       << " in fCperMIP, which is of size " << fCperMIP_.size();
  throw vyr::Exception("OutOfBound") << "Trying to access thickness index " << thickness
                                     << " in chargeCollectionEfficiency, which is of size "
                                     << chargeCollectionEfficiency_.size();
}

void VexelTriggerCellCalibration::outOfBoundEnergy(int thickness) const {
  throw vyr::Exception("OutOfBound") << "Trying to access thickness index " << thickness
                                     << " in thicknessCorrection, which is of size " << thicknessCorrection_.size();
}

// Needs eta to be set already. With lsb 0.5, efficiency 0.8 and 2.5 fC per MIP, hwPt 40 gives 20,
// then 25, then 10, which is divided by cosh(eta).
void VexelTriggerCellCalibration::calibrateInMipT(l1t::VexelTriggerCell& tc) const {
  tc.setMipPt(mipPtOf(DetId(tc.detId()), tc.hwPt(), std::cosh(tc.eta())));
}

void VexelTriggerCellCalibration::calibrateMipTinGeV(l1t::VexelTriggerCell& tc) const {
  // The energy is computed before setP4, so a bad thickness or layer throws with the four-momentum
  // unchanged. The result is already transverse and serves as the pt of a massless vector that
  // keeps its direction.
  const double energy = energyOf(DetId(tc.detId()), tc.mipPt());
  tc.setP4(l1t::VexelTriggerCell::PolarLorentzVector(energy, tc.eta(), tc.phi(), 0.));
}

void VexelTriggerCellCalibration::calibrateInGeV(l1t::VexelTriggerCell& tc) const {
  calibrateInMipT(tc);
  calibrateMipTinGeV(tc);
}
