#ifndef TRIGGER_FRONTEND_CALIBRATION_VEXELTRIGGERCELLCALIBRATION_H
#define TRIGGER_FRONTEND_CALIBRATION_VEXELTRIGGERCELLCALIBRATION_H

// Converts the hardware pt of a trigger cell (its decompressed charge) into a transverse energy
// in MIP units, and that into a transverse energy in GeV, with corrections for the silicon
// thickness (charge per MIP, charge collection efficiency, thickness correction) and the layer
// (energy per MIP). Coefficients <= 0 are skipped, with a "DivisionByZero" warning at
// construction.

#include <vector>

#include "platform/framework/EventSetup.h"
#include "platform/framework/ParameterSet.h"
#include "trigger/dataformats/VexelTriggerCell.h"
#include "trigger/frontend/tools/VexelTriggerTools.h"

class VexelTriggerCellCalibration {
public:
  explicit VexelTriggerCellCalibration(const edm::ParameterSet& conf);

  // Refreshes the tools from the event setup; the owner calls it before use.
  void eventSetup(const edm::EventSetup& es) { triggerTools_.eventSetup(es); }

  void calibrateInMipT(l1t::VexelTriggerCell& tc) const;
  void calibrateMipTinGeV(l1t::VexelTriggerCell& tc) const;
  void calibrateInGeV(l1t::VexelTriggerCell& tc) const;

  // The two steps on the trigger cell's fields, for a caller that sets the four-momentum itself:
  // the MIP transverse energy of a trigger cell of that id and hardware pt whose direction has
  // that cosh(eta), and the transverse energy in GeV of that MIP transverse energy.
  double mipPtOf(const DetId& id, int hwPt, double coshEta) const;
  double energyOf(const DetId& id, double mipPt) const;

private:
  int thicknessOf(const DetId& id) const;

  double lsb_;
  std::vector<double> fCperMIP_;
  std::vector<double> chargeCollectionEfficiency_;
  std::vector<double> thicknessCorrection_;
  std::vector<double> dEdX_weights_;
  VexelTriggerTools triggerTools_;
};

#endif
