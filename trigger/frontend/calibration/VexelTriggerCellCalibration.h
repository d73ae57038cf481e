#ifndef TRIGGER_FRONTEND_CALIBRATION_VEXELTRIGGERCELLCALIBRATION_H
#define TRIGGER_FRONTEND_CALIBRATION_VEXELTRIGGERCELLCALIBRATION_H

// Converts the hardware pt of a trigger cell (its decompressed charge) into a transverse energy
// in MIP units, and that into a transverse energy in GeV, with corrections for the silicon
// thickness (charge per MIP, charge collection efficiency, thickness correction) and the layer
// (energy per MIP). Coefficients <= 0 are skipped, with a "DivisionByZero" warning at
// construction.

#include <cstddef>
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
  double mipPtOf(const DetId& id, int hwPt, double coshEta) const { return mipPtOf(thicknessOf(id), hwPt, coshEta); }
  double energyOf(const DetId& id, double mipPt) const {
    return energyOf(thicknessOf(id), triggerTools_.layerWithOffset(id), mipPt);
  }

  // The same for a trigger cell of that thickness index and layer (with offset), which a caller
  // converting many cells of one wafer finds once.
  int thicknessOf(const DetId& id) const { return triggerTools_.isSilicon(id) ? triggerTools_.thicknessIndex(id) : 0; }
  double mipPtOf(int thickness, int hwPt, double coshEta) const {
    if (thickness < 0 || std::size_t(thickness) >= fCperMIP_.size() ||
        std::size_t(thickness) >= chargeCollectionEfficiency_.size())
      outOfBoundMip(thickness);
    double amplitude = hwPt * lsb_;
    if (chargeCollectionEfficiency_[std::size_t(thickness)] > 0)
      amplitude /= chargeCollectionEfficiency_[std::size_t(thickness)];
    if (fCperMIP_[std::size_t(thickness)] > 0)
      amplitude /= fCperMIP_[std::size_t(thickness)];
    return amplitude / coshEta;
  }
  double energyOf(int thickness, unsigned layer, double mipPt) const {
    if (thickness < 0 || std::size_t(thickness) >= thicknessCorrection_.size())
      outOfBoundEnergy(thickness);
    double energy = 0.001 * mipPt * dEdX_weights_.at(layer);
    if (thicknessCorrection_[std::size_t(thickness)] > 0)
      energy /= thicknessCorrection_[std::size_t(thickness)];
    return energy;
  }
  unsigned layerWithOffset(const DetId& id) const { return triggerTools_.layerWithOffset(id); }

private:
  [[noreturn]] void outOfBoundMip(int thickness) const;
  [[noreturn]] void outOfBoundEnergy(int thickness) const;

  double lsb_;
  std::vector<double> fCperMIP_;
  std::vector<double> chargeCollectionEfficiency_;
  std::vector<double> thicknessCorrection_;
  std::vector<double> dEdX_weights_;
  VexelTriggerTools triggerTools_;
};

#endif
