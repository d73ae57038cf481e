/*
 * Turns the cells of one module into super trigger cell output in two passes over shared working
 * lists. selectCells clears those lists, sums the input per group and notes each group's most
 * energetic cell, then hands over to createAllTriggerCells. That method walks the mapped
 * constituents of each group, not the input, to create output cells, and afterwards has
 * assignSuperTriggerCellEnergyAndPosition give each its energy, position and calibration. Because
 * the lists are members, one object cannot serve two selectCells calls at once. The constructor
 * reads the configuration, and eventSetup has to supply the geometry before cells are selected.
 */
#include "trigger/frontend/concentrator/VexelConcentratorSuperTriggerCellImpl.h"

#include <cmath>
#include <limits>
#include <string>

#include "platform/framework/Exception.h"
#include "trigger/frontend/geometry/VexelTriggerGeometryBase.h"
#include "trigger/frontend/tools/VexelEtaPhi.h"

namespace {
  // Rounds halves away from zero into the 32-bit range.
  int toHwPt(double value) {
    // Written as a negated comparison so that a not-a-number value also gives 0, along with zero
    // and negatives.
    if (!(value > 0.))
      return 0;
    const double r = std::round(value);
    // Converting a double beyond the int range is undefined, so large values saturate before the
    // cast.
    return r >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(r);
  }

  VexelConcentratorSuperTriggerCellImpl::EnergyDivisionType divisionType(const std::string& name) {
    if (name == "oneBitFraction")
      return VexelConcentratorSuperTriggerCellImpl::oneBitFraction;
    if (name == "equalShare")
      return VexelConcentratorSuperTriggerCellImpl::equalShare;
    // A name matching neither of the above falls back to superTriggerCell without an error.
    return VexelConcentratorSuperTriggerCellImpl::superTriggerCell;
  }
}  // namespace

VexelConcentratorSuperTriggerCellImpl::VexelConcentratorSuperTriggerCellImpl(const edm::ParameterSet& conf)
    : energyDivisionType_(superTriggerCell),
      fixedDataSizePerVexROC_(conf.getParameter<bool>("fixedDataSizePerVexROC")),
      coarsenTriggerCells_(conf.getParameter<std::vector<unsigned>>("coarsenTriggerCells")),
      coarseTCmapping_(conf.getParameter<std::vector<unsigned>>("ctcSize")),
      superTCmapping_(conf.getParameter<std::vector<unsigned>>("stcSize")),
      calibrationEE_(conf.getParameter<edm::ParameterSet>("superTCCalibration_ee")),
      calibrationHEsi_(conf.getParameter<edm::ParameterSet>("superTCCalibration_hesi")),
      calibrationHEsc_(conf.getParameter<edm::ParameterSet>("superTCCalibration_hesc")),
      calibrationProw_(conf.getParameter<edm::ParameterSet>("superTCCalibration_prow")),
      vfeCompression_(conf.getParameter<edm::ParameterSet>("superTCCompression")) {
  // coarsened() indexes this vector by section without a bounds check, so the size is enforced
  // here.
  if (coarsenTriggerCells_.size() != 3)
    throw vyr::Exception("VexTriggerParameterError") << "Inconsistent number of sub-detectors (should be " << 3 << ")";
  energyDivisionType_ = divisionType(conf.getParameter<std::string>("type_energy_division"));
  // These parameters are read just for this division type; configurations using another type may
  // leave them out.
  if (energyDivisionType_ == oneBitFraction) {
    oneBitFractionThreshold_ = conf.getParameter<double>("oneBitFractionThreshold");
    oneBitFractionLowValue_ = conf.getParameter<double>("oneBitFractionLowValue");
    oneBitFractionHighValue_ = conf.getParameter<double>("oneBitFractionHighValue");
  }
}

void VexelConcentratorSuperTriggerCellImpl::eventSetup(const edm::EventSetup& es) {
  triggerTools_.eventSetup(es);
  coarseTCmapping_.eventSetup(es);
  superTCmapping_.eventSetup(es);
  calibrationEE_.eventSetup(es);
  calibrationHEsi_.eventSetup(es);
  calibrationHEsc_.eventSetup(es);
  calibrationProw_.eventSetup(es);
}

// With fixed data size, a positive thickness index is enough to coarsen, whatever the section's
// own flag says.
bool VexelConcentratorSuperTriggerCellImpl::coarsened(int section, int thickness) const {
  return (fixedDataSizePerVexROC_ && thickness > 0) || coarsenTriggerCells_[section] != 0;
}

// Output cells come from the mapping, so a constituent may be absent from the input; it then
// counts as zero energy.
float VexelConcentratorSuperTriggerCellImpl::memberMipPt(uint32_t id) const {
  auto it = memberMipPts_.find(id);
  return it == memberMipPts_.end() ? 0.f : it->second;
}

float VexelConcentratorSuperTriggerCellImpl::getTriggerCellOneBitFraction(float tcPt, float sumPt) const {
  // A group without energy gives every cell the low fraction.
  const float f = sumPt > 0.f ? tcPt / sumPt : 0.f;
  // A share equal to the threshold gets the high fraction: with threshold 0.125, 5 of 40 gives
  // high and 4 of 40 gives low.
  return oneBitFractionThreshold_ > f ? float(oneBitFractionLowValue_) : float(oneBitFractionHighValue_);
}

uint32_t VexelConcentratorSuperTriggerCellImpl::getCompressedSTCEnergy(const SuperTriggerCell& stc) const {
  uint32_t code = 0, compressed = 0;
  // A negative sum would wrap to a huge unsigned number, hence the clamp to 0. Of the two results,
  // just the compressed value is used; the code is dropped.
  vfeCompression_.compressSingle(uint32_t(stc.sumHwPt < 0 ? 0 : stc.sumHwPt), code, compressed);
  return compressed;
}

void VexelConcentratorSuperTriggerCellImpl::selectCells(std::span<const l1t::VexelTriggerCell> trigCellVecInput,
                                                        std::vector<l1t::VexelTriggerCell>& trigCellVecOutput) {
  groupIndex_.clear();
  groups_.clear();
  memberMipPts_.clear();
  for (const auto& tc : trigCellVecInput) {
    const uint32_t stcid = superTCmapping_.getCoarseTriggerCellId(tc.detId());
    // The index stored is the position the new group is about to take in groups_, which keeps
    // groups in first-seen order and the output independent of hash order.
    auto [it, inserted] = groupIndex_.try_emplace(stcid, unsigned(groups_.size()));
    if (inserted)
      groups_.emplace_back();
    SuperTriggerCell& stc = groups_[it->second];
    stc.sumHwPt += tc.hwPt();
    stc.sumPt = float(double(stc.sumPt) + tc.pt());
    stc.sumMipPt = float(double(stc.sumMipPt) + tc.mipPt());
    // A maxId of 0 means no cell yet, so the first cell is taken even with zero energy. The strict
    // comparison keeps the earlier cell on a tie: energies 3, 5, 5 pick the second.
    if (stc.maxId == 0 || tc.mipPt() > stc.maxMipPt) {
      stc.maxId = tc.detId();
      stc.maxMipPt = float(tc.mipPt());
    }
    if (stc.stcId == 0)
      stc.stcId = stcid;
    memberMipPts_[tc.detId()] = float(tc.mipPt());
  }
  createAllTriggerCells(trigCellVecOutput);
}

void VexelConcentratorSuperTriggerCellImpl::createAllTriggerCells(std::vector<l1t::VexelTriggerCell>& out) {
  if (triggerTools_.getTriggerGeometry() == nullptr)
    throw vyr::Exception("LogicError") << "super trigger cells made before eventSetup gave a trigger geometry";
  // The output may already hold cells of other modules; outputGroup_ covers just those added here,
  // hence the offset k - first below.
  const std::size_t first = out.size();
  outputGroup_.clear();

  for (unsigned g = 0; g < groups_.size(); ++g) {
    SuperTriggerCell& stc = groups_[g];
    bool firstConstituent = true;
    bool isCoarsened = false;
    superTCmapping_.forEachConstituent(stc.stcId, [&](uint32_t c) {
      // Counted before the early returns, so nConstituents is the full group size even when few
      // cells are output; equalShare relies on that.
      ++stc.nConstituents;
      // The first constituent decides coarsening for the whole group.
      if (firstConstituent) {
        const DetId id(c);
        isCoarsened = coarsened(triggerTools_.getSubDetectorType(id), triggerTools_.thicknessIndex(id));
        firstConstituent = false;
      }
      // In a coarsened group one representative stands for each coarse cell, so the other
      // constituents produce no output.
      if (isCoarsened && c != coarseTCmapping_.getRepresentativeDetId(c))
        return;
      // (the mapping yields valid trigger cells only)
      if (energyDivisionType_ == superTriggerCell && c != stc.maxId)
        return;
      if (superTCmapping_.getCoarseTriggerCellId(c) != stc.stcId)
        throw vyr::Exception("NonExistingCoarseTC")
            << "The coarse trigger cell correponsing to the nominal trigger cell does not exist";
      l1t::VexelTriggerCell tc;
      tc.setDetId(c);
      out.push_back(tc);
      outputGroup_.push_back(g);
      // The most energetic cell is left out of fracsum because it later receives 1 - fracsum; a
      // sum above 1 would make that remainder negative.
      if (energyDivisionType_ == oneBitFraction && c != stc.maxId) {
        stc.fracsum += getTriggerCellOneBitFraction(memberMipPt(c), stc.sumMipPt);
        if (stc.fracsum > 1.f)
          throw vyr::Exception("VexelConcentratorSuperTriggerCellError")
              << "Sum of Trigger Cell fractions should not be greater than 1";
      }
    });
  }

  // Energies need a second pass: fracsum and nConstituents are final once a group's constituents
  // have all been visited.
  for (std::size_t k = first; k < out.size(); ++k)
    assignSuperTriggerCellEnergyAndPosition(out[k], groups_[outputGroup_[k - first]]);
}

void VexelConcentratorSuperTriggerCellImpl::assignSuperTriggerCellEnergyAndPosition(l1t::VexelTriggerCell& c,
                                                                                    SuperTriggerCell& stc) const {
  const uint32_t compressedEnergy = getCompressedSTCEnergy(stc);
  const DetId id(c.detId());
  const int section = triggerTools_.getSubDetectorType(id);
  const int thickness = triggerTools_.thicknessIndex(id);
  const bool isSilicon = triggerTools_.isSilicon(id);
  const bool isEM = triggerTools_.isEm(id);
  const bool isProw = triggerTools_.isProw(id);

  // A coarsened cell keeps its own id but takes the position of the coarse cell containing it.
  const GlobalPoint point = coarsened(section, thickness) ? coarseTCmapping_.getCoarseTriggerCellPosition(
                                                                coarseTCmapping_.getCoarseTriggerCellId(c.detId()))
                                                          : triggerTools_.getTCPosition(id);
  c.setPosition(point);
  const auto [eta, phi] = vexel::etaPhiOf(point);
  c.setP4(l1t::VexelTriggerCell::PolarLorentzVector(c.pt(), eta, phi, 0.));

  switch (energyDivisionType_) {
    case superTriggerCell:
      if (c.detId() != stc.maxId)
        throw vyr::Exception("NonMaxIdSuperTriggerCell")
            << "Trigger Cell with detId not equal to the maximum of the superTriggerCell found";
      c.setHwPt(toHwPt(compressedEnergy));
      break;
    case equalShare: {
      double denominator = 1.;
      if (fixedDataSizePerVexROC_) {
        denominator = 4.;
      } else {
        double w = 1.;
        if (coarsenTriggerCells_[section] != 0) {
          // Looked up once and cached in the group, since its other output cells need the same
          // number.
          if (stc.nCoarseConstituents < 0)
            stc.nCoarseConstituents = int(
                coarseTCmapping_.numberOfConstituents(coarseTCmapping_.getCoarseTriggerCellId(stc.maxId)));
          w = double(stc.nCoarseConstituents);
        }
        // This equals the number of coarse cells sharing the energy: 16 constituents in coarse
        // cells of 4 give 16 / 4 = 4, so a compressed energy of 100 becomes 25 each. Without
        // coarsening w stays 1 and the divisor is 16.
        denominator = double(stc.nConstituents) / w;
      }
      c.setHwPt(denominator > 0. ? toHwPt(compressedEnergy / denominator) : 0);
      break;
    }
    case oneBitFraction: {
      // For example, with threshold 0.125, low 0.125, high 0.25 and MIP energies 26, 10, 2, 2, the
      // smaller cells get 0.25, 0.125 and 0.125, leaving 0.5 for the largest. A compressed energy
      // of 80 splits into 40, 20, 10 and 10.
      const double fraction = c.detId() == stc.maxId
                                  ? 1. - stc.fracsum
                                  : getTriggerCellOneBitFraction(memberMipPt(c.detId()), stc.sumMipPt);
      c.setHwPt(toHwPt(compressedEnergy * fraction));
      break;
    }
  }

  // Calibration comes last, once hwPt and position are set. The isProw test goes first and so
  // takes precedence over the silicon and scintillator choice.
  if (isProw)
    calibrationProw_.calibrateInGeV(c);
  else if (isSilicon)
    (isEM ? calibrationEE_ : calibrationHEsi_).calibrateInGeV(c);
  else
    calibrationHEsc_.calibrateInGeV(c);
}
