/*
 * Gathers trigger cells by coarse cell id, adding up their energies, then builds one new cell for
 * each id. coarsenCells first fills an index and a list held as members, then walks the list to
 * emit cells, so one object can't serve two calls at the same time. eventSetup has to run before
 * it, since the mapping, tools and calibrations are handed their event data there.
 */
#include "trigger/frontend/concentrator/VexelConcentratorCoarsenerImpl.h"
#include "trigger/frontend/tools/VexelEtaPhi.h"

#include <cmath>
#include <stdexcept>
#include <string>

VexelConcentratorCoarsenerImpl::VexelConcentratorCoarsenerImpl(const edm::ParameterSet& conf)
    : fixedDataSizePerVexROC_(conf.getParameter<bool>("fixedDataSizePerVexROC")),
      coarseTCmapping_(conf.getParameter<std::vector<unsigned>>("ctcSize")),
      calibration_(conf.getParameter<edm::ParameterSet>("superTCCalibration")),
      vfeCompression_(conf.getParameter<edm::ParameterSet>("coarseTCCompression")) {
  if (conf.existsAs<edm::ParameterSet>("superTCCalibration_hesc"))
    calibrationScintillator_.emplace(conf.getParameter<edm::ParameterSet>("superTCCalibration_hesc"));
  if (conf.existsAs<edm::ParameterSet>("superTCCalibration_prow"))
    calibrationProw_.emplace(conf.getParameter<edm::ParameterSet>("superTCCalibration_prow"));
}

void VexelConcentratorCoarsenerImpl::eventSetup(const edm::EventSetup& es) {
  triggerTools_.eventSetup(es);
  coarseTCmapping_.eventSetup(es);
  calibration_.eventSetup(es);
  if (calibrationScintillator_)
    calibrationScintillator_->eventSetup(es);
  if (calibrationProw_)
    calibrationProw_->eventSetup(es);
}

void VexelConcentratorCoarsenerImpl::updateCoarseTriggerCellMaps(const l1t::VexelTriggerCell& tc, uint32_t ctcid) {
  // A new id gets the list's current size as its index, which is where emplace_back then puts its
  // entry; the third distinct id gets 2. The map and the list must therefore grow and be cleared
  // together.
  auto [it, inserted] = coarseTCindex_.try_emplace(ctcid, unsigned(coarseTCs_.size()));
  if (inserted)
    coarseTCs_.emplace_back(ctcid, CoarseTC());
  CoarseTC& ctc = coarseTCs_[it->second].second;
  ctc.sumHwPt += tc.hwPt();
  ctc.sumPt = float(double(ctc.sumPt) + tc.pt());
  ctc.sumMipPt = float(double(ctc.sumMipPt) + tc.mipPt());
  // The first member stands in until a more energetic one arrives, so that a coarse cell whose
  // members all have zero energy still has a member to name it.
  if (ctc.maxId == 0 || tc.mipPt() > ctc.maxMipPt) {
    // The comparison is strict, so among members of equal mipPt the earliest one stays.
    ctc.maxMipPt = float(tc.mipPt());
    ctc.maxId = tc.detId();
  }
}

void VexelConcentratorCoarsenerImpl::assignCoarseTriggerCellEnergy(l1t::VexelTriggerCell& tc,
                                                                   const CoarseTC& ctc) const {
  uint32_t code = 0, compressed = 0;
  // A negative sum is raised to zero first, since converting -1 to uint32_t would give 4294967295.
  vfeCompression_.compressSingle(uint32_t(ctc.sumHwPt < 0 ? 0 : ctc.sumHwPt), code, compressed);
  tc.setHwPt(int(compressed));
  const DetId id(tc.detId());
  const VexelTriggerCellCalibration* calibration = &calibration_;
  // A Prow cell without its own calibration goes on to the scintillator test, and keeps
  // calibration_ if that fails too.
  if (triggerTools_.isProw(id) && calibrationProw_)
    calibration = &*calibrationProw_;
  else if (!triggerTools_.isSilicon(id) && calibrationScintillator_)
    calibration = &*calibrationScintillator_;
  calibration->calibrateInGeV(tc);
}

void VexelConcentratorCoarsenerImpl::coarsenCells(std::span<const l1t::VexelTriggerCell> trigCellVecInput,
                                                  std::vector<l1t::VexelTriggerCell>& trigCellVecOutput) {
  coarseTCindex_.clear();
  coarseTCs_.clear();

  for (const auto& tc : trigCellVecInput) {
    const int thickness = triggerTools_.thicknessIndex(DetId(tc.detId()));
    // These cells go straight to the output, while coarse cells wait for the second loop.
    if (fixedDataSizePerVexROC_ && thickness == 0) {
      trigCellVecOutput.push_back(tc);
      continue;
    }
    updateCoarseTriggerCellMaps(tc, coarseTCmapping_.getCoarseTriggerCellId(tc.detId()));
  }

  for (const auto& [ctcid, ctc] : coarseTCs_) {
    l1t::VexelTriggerCell tc;
    // The representative of the most energetic member (the coarse cell's first valid trigger
    // cell) and the mean position, in one walk over the constituents.
    bool found = false;
    uint32_t representative = 0;
    float x = 0.f, y = 0.f, z = 0.f;
    unsigned n = 0;
    // The walk depends only on the coarse id, so the mean position doesn't change with which
    // members were present in the input.
    coarseTCmapping_.forEachConstituent(ctcid, [&](uint32_t c) {
      if (!found) {
        representative = c;
        found = true;
      }
      const GlobalPoint q = triggerTools_.getTCPosition(DetId(c));
      x += q.x();
      y += q.y();
      z += q.z();
      ++n;
    });
    // Without this check n would be 0 and the division below would give a position that is not a
    // number. Cells appended before the throw stay in the output.
    if (!found)
      throw std::out_of_range("coarse trigger cell " + std::to_string(ctcid) +
                              " has no valid trigger cell to represent it");
    tc.setDetId(representative);
    const GlobalPoint p(x / float(n), y / float(n), z / float(n));
    const auto [eta, phi] = vexel::etaPhiOf(p);
    tc.setP4(l1t::VexelTriggerCell::PolarLorentzVector(ctc.sumPt, eta, phi, 0.));
    // The id and a first four-vector must be set by now: the id picks the calibration, and the
    // calibration works on this cell.
    assignCoarseTriggerCellEnergy(tc, ctc);
    tc.setPosition(p);
    // The pt is read back after calibration and combined with the same eta and phi and zero mass,
    // so the final direction matches the mean position.
    tc.setP4(l1t::VexelTriggerCell::PolarLorentzVector(tc.pt(), eta, phi, 0.));
    trigCellVecOutput.push_back(tc);
  }
}
