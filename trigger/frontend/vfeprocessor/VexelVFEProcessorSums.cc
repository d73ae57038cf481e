#include "trigger/frontend/vfeprocessor/VexelVFEProcessorSums.h"

#include <algorithm>
#include <cmath>

#include "platform/dataformats/HcalDetId.h"
#include "trigger/dataformats/VexelTriggerCell.h"
#include "trigger/frontend/geometry/VexelTriggerGeometryBase.h"

VexelVFEProcessorSums::VexelVFEProcessorSums(const edm::ParameterSet& conf)
    : VexelVFEProcessorBase(conf),
      vfeLinearizationSiImpl_(
          std::make_unique<VexelVFELinearizationImpl>(conf.getParameter<edm::ParameterSet>("linearizationCfg_si"))),
      vfeLinearizationScImpl_(
          std::make_unique<VexelVFELinearizationImpl>(conf.getParameter<edm::ParameterSet>("linearizationCfg_sc"))),
      vfeSummationImpl_(std::make_unique<VexelVFESummationImpl>(conf.getParameter<edm::ParameterSet>("summationCfg"))),
      vfeCompressionLDMImpl_(
          std::make_unique<VexelVFECompressionImpl>(conf.getParameter<edm::ParameterSet>("compressionCfg_ldm"))),
      vfeCompressionHDMImpl_(
          std::make_unique<VexelVFECompressionImpl>(conf.getParameter<edm::ParameterSet>("compressionCfg_hdm"))),
      calibrationEE_(
          std::make_unique<VexelTriggerCellCalibration>(conf.getParameter<edm::ParameterSet>("calibrationCfg_ee"))),
      calibrationHEsi_(
          std::make_unique<VexelTriggerCellCalibration>(conf.getParameter<edm::ParameterSet>("calibrationCfg_hesi"))),
      calibrationHEsc_(
          std::make_unique<VexelTriggerCellCalibration>(conf.getParameter<edm::ParameterSet>("calibrationCfg_hesc"))),
      calibrationProw_(
          std::make_unique<VexelTriggerCellCalibration>(conf.getParameter<edm::ParameterSet>("calibrationCfg_prow"))) {}

void VexelVFEProcessorSums::run(const VexFrameCollection& digiColl, BXVector<l1t::VexelTriggerCell>& triggerCellColl,
                                const edm::EventSetup& es) {
  vfeSummationImpl_->eventSetup(es);
  calibrationEE_->eventSetup(es);
  calibrationHEsi_->eventSetup(es);
  calibrationHEsc_->eventSetup(es);
  calibrationProw_->eventSetup(es);
  triggerTools_.eventSetup(es);

  dataframes_.clear();
  linearized_dataframes_.clear();
  tc_payload_.clear();

  const VexelTriggerGeometryBase* geometry = triggerGeometry();
  dataframes_.reserve(digiColl.size());
  for (const auto& digiData : digiColl) {
    const DetId id = digiData.id();
    if (id.det() == DetId::Hcal) {
      // Reading the id as a hadronic-calorimeter id checks its sub-detector code.
      if (HcalDetId(id.rawId()).subdet() != HcalEndcap)
        continue;
    }
    if (!geometry->validCell(id.rawId()))
      continue;
    const unsigned module = geometry->getModuleFromCell(id.rawId());
    const bool prowCell = id.det() != DetId::VexelEE && id.det() != DetId::VexelHSi &&
                          id.det() != DetId::VexelHSc && id.subdetId() == Prow;
    if (!prowCell && geometry->disconnectedModule(module))
      continue;
    VexDigiFrame& frame = dataframes_.emplace_back(id, VexDigiFrame::kMaxSamples);
    const int n = std::min(digiData.size() % 16, VexDigiFrame::kMaxSamples);
    for (int i = 0; i < n; ++i)
      frame[i] = digiData[i];
  }
  if (dataframes_.empty())
    return;

  const DetId first = dataframes_.front().id();
  const bool isSilicon = triggerTools_.isSilicon(first);
  const bool isEM = triggerTools_.isEm(first);
  const bool isProw = triggerTools_.isProw(first);
  const int thickness = triggerTools_.thicknessIndex(first);

  (isSilicon ? vfeLinearizationSiImpl_ : vfeLinearizationScImpl_)->linearize(dataframes_, linearized_dataframes_);
  vfeSummationImpl_->triggerCellSums(linearized_dataframes_, tc_payload_);
  // Each sum is compressed where it is used: the same (code, value) pairs as compressing the whole
  // map first, without a second map to fill and look up.
  const VexelVFECompressionImpl& compression = thickness == 0 ? *vfeCompressionHDMImpl_ : *vfeCompressionLDMImpl_;

  const VexelTriggerCellCalibration& calibration = isProw       ? *calibrationProw_
                                                   : !isSilicon ? *calibrationHEsc_
                                                   : !isEM      ? *calibrationHEsi_
                                                                : *calibrationEE_;
  ordered_payload_.assign(tc_payload_.begin(), tc_payload_.end());
  std::sort(ordered_payload_.begin(), ordered_payload_.end());
  triggerCellColl.reserve(triggerCellColl.size() + unsigned(ordered_payload_.size()));
  for (const auto& [tcid, sum] : ordered_payload_) {
    if (sum == 0)
      continue;
    uint32_t code = 0, value = 0;
    compression.compressSingle(sum, code, value);
    l1t::VexelTriggerCell triggerCell(l1t::VexelTriggerCell::LorentzVector(), int(value), 0, 0, 0, tcid);
    triggerCell.setCompressedCharge(code);
    triggerCell.setUncompressedCharge(sum);
    const GlobalPoint position = geometry->getTriggerCellPosition(tcid);
    const float x = position.x(), y = position.y(), z = position.z();
    const float eta = std::asinh(z / std::sqrt(x * x + y * y));
    const float phi = std::atan2(y, x);
    triggerCell.setP4(
        l1t::VexelTriggerCell::PolarLorentzVector(double(value) / double(std::cosh(eta)), eta, phi, 0.));
    triggerCell.setPosition(position);
    if (triggerCell.hwPt() > 0) {
      l1t::VexelTriggerCell calibrated(triggerCell);
      calibration.calibrateInGeV(calibrated);
      triggerCellColl.push_back(0, std::move(calibrated));
    }
  }
}

EDM_REGISTER_PLUGIN(VexelVFEProcessorBaseFactory, VexelVFEProcessorSums, "VexelVFEProcessorSums");
