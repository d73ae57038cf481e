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

int VexelTriggerCellCalibration::thicknessOf(const l1t::VexelTriggerCell& tc) const {
  const DetId id(tc.detId());
  return triggerTools_.isSilicon(id) ? triggerTools_.thicknessIndex(id) : 0;
}

void VexelTriggerCellCalibration::calibrateInMipT(l1t::VexelTriggerCell& tc) const {
  const int thickness = thicknessOf(tc);
  if (thickness < 0 || std::size_t(thickness) >= fCperMIP_.size())
    throw vyr::Exception("OutOfBound") << "Trying to access thickness index " << thickness
                                       << " in fCperMIP, which is of size " << fCperMIP_.size();
  if (std::size_t(thickness) >= chargeCollectionEfficiency_.size())
    throw vyr::Exception("OutOfBound") << "Trying to access thickness index " << thickness
                                       << " in chargeCollectionEfficiency, which is of size "
                                       << chargeCollectionEfficiency_.size();
  double amplitude = tc.hwPt() * lsb_;
  if (chargeCollectionEfficiency_[thickness] > 0)
    amplitude /= chargeCollectionEfficiency_[thickness];
  if (fCperMIP_[thickness] > 0)
    amplitude /= fCperMIP_[thickness];
  tc.setMipPt(amplitude / std::cosh(tc.eta()));
}

void VexelTriggerCellCalibration::calibrateMipTinGeV(l1t::VexelTriggerCell& tc) const {
  const unsigned layer = triggerTools_.layerWithOffset(DetId(tc.detId()));
  const int thickness = thicknessOf(tc);
  if (thickness < 0 || std::size_t(thickness) >= thicknessCorrection_.size())
    throw vyr::Exception("OutOfBound") << "Trying to access thickness index " << thickness
                                       << " in thicknessCorrection, which is of size " << thicknessCorrection_.size();
  double energy = 0.001 * tc.mipPt() * dEdX_weights_.at(layer);
  if (thicknessCorrection_[thickness] > 0)
    energy /= thicknessCorrection_[thickness];
  tc.setP4(l1t::VexelTriggerCell::PolarLorentzVector(energy, tc.eta(), tc.phi(), 0.));
}

void VexelTriggerCellCalibration::calibrateInGeV(l1t::VexelTriggerCell& tc) const {
  calibrateInMipT(tc);
  calibrateMipTinGeV(tc);
}
