#include "trigger/frontend/vfeprocessor/VexelVFEProcessorSums.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>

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
  refreshTools(es);
  selectFrames(digiColl);
  if (scratch_.frames.empty())
    return;

  const DetId first = scratch_.frames.front().id();
  const bool isSilicon = triggerTools_.isSilicon(first);
  const bool isEM = triggerTools_.isEm(first);
  const bool isProw = triggerTools_.isProw(first);
  const int thickness = triggerTools_.thicknessIndex(first);

  (isSilicon ? vfeLinearizationSiImpl_ : vfeLinearizationScImpl_)->linearize(scratch_.frames, scratch_.linearized);
  sumTriggerCells();
  // Each sum is compressed where it is used: the same (code, value) pairs as compressing the whole
  // map first, without a second map to fill and look up.
  const VexelVFECompressionImpl& compression = thickness == 0 ? *vfeCompressionHDMImpl_ : *vfeCompressionLDMImpl_;
  const VexelTriggerCellCalibration& calibration = isProw       ? *calibrationProw_
                                                   : !isSilicon ? *calibrationHEsc_
                                                   : !isEM      ? *calibrationHEsi_
                                                                : *calibrationEE_;
  appendTriggerCells(compression, calibration, triggerCellColl);
}

void VexelVFEProcessorSums::refreshTools(const edm::EventSetup& es) {
  vfeSummationImpl_->eventSetup(es);
  calibrationEE_->eventSetup(es);
  calibrationHEsi_->eventSetup(es);
  calibrationHEsc_->eventSetup(es);
  calibrationProw_->eventSetup(es);
  triggerTools_.eventSetup(es);
  // The table of the geometry is shared by the streams; it is looked up only when the geometry
  // changes (at a run start).
  if (triggerGeometry() != positionsGeometry_) {
    positionsGeometry_ = triggerGeometry();
    positions_ = positionsGeometry_ ? &positionsGeometry_->derivedTable<VexelTriggerCellPositionTable>() : nullptr;
  }
}

void VexelVFEProcessorSums::selectFrames(const VexFrameCollection& digiColl) {
  scratch_.frames.clear();
  scratch_.linearized.clear();
  scratch_.cells.clear();
  const VexelTriggerGeometryBase* geometry = triggerGeometry();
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
    const bool prowCell = id.det() != DetId::VexelEE && id.det() != DetId::VexelHSi && id.det() != DetId::VexelHSc &&
                          id.subdetId() == Prow;
    if (!prowCell && geometry->disconnectedModule(module))
      continue;
    VexDigiFrame& frame = scratch_.frames.emplace_back(id, VexDigiFrame::kMaxSamples);
    const int n = std::min(digiData.size() % 16, VexDigiFrame::kMaxSamples);
    for (int i = 0; i < n; ++i)
      frame[i] = digiData[i];
  }
}

void VexelVFEProcessorSums::sumTriggerCells() {
  vfeSummationImpl_->survivingCells(scratch_.linearized, scratch_.cells);
  // The cells of a wafer come together (the input is in cell id order), so they are summed in a
  // small array indexed by the low 8 bits of the trigger-cell id, emptied when the rest of the id
  // changes. A group that comes back later (tile rings of one trigger cell), or groups out of
  // trigger-cell order, are put right by the merge below.
  WaferSums& wafer = scratch_.wafer;
  scratch_.sums.clear();
  for (const auto& [triggerCell, value] : scratch_.cells) {
    const uint32_t group = triggerCell >> 8;
    if (group != wafer.group) {
      wafer.flush(scratch_.sums);
      wafer.group = group;
    }
    wafer.add(triggerCell & 0xFF, value);
  }
  wafer.flush(scratch_.sums);
  sortAndMergeSums();
}

void VexelVFEProcessorSums::WaferSums::add(unsigned local, uint32_t value) {
  used[local >> 6] |= uint64_t(1) << (local & 63);
  sum[local] = VexelVFESummationImpl::saturatingAdd(sum[local], value);
}

void VexelVFEProcessorSums::WaferSums::flush(std::vector<std::pair<uint32_t, uint32_t>>& out) {
  for (unsigned w = 0; w < used.size(); ++w) {
    for (uint64_t bits = used[w]; bits != 0; bits &= bits - 1) {
      const unsigned local = 64 * w + unsigned(std::countr_zero(bits));
      out.emplace_back(group << 8 | local, sum[local]);
      sum[local] = 0;
    }
    used[w] = 0;
  }
}

void VexelVFEProcessorSums::sortAndMergeSums() {
  // The sums form a few ascending runs (one per section side and sensor type, whose order differs
  // between cell and trigger-cell ids): a natural merge sort takes a few linear passes.
  auto& a = scratch_.sums;
  auto& b = scratch_.mergeBuffer;
  const auto byId = [](const std::pair<uint32_t, uint32_t>& x, const std::pair<uint32_t, uint32_t>& y) {
    return x.first < y.first;
  };
  while (!std::is_sorted(a.begin(), a.end(), byId)) {
    b.clear();
    auto begin = a.begin();
    while (begin != a.end()) {
      const auto middle = std::is_sorted_until(begin, a.end(), byId);
      const auto end = middle == a.end() ? middle : std::is_sorted_until(middle, a.end(), byId);
      std::merge(begin, middle, middle, end, std::back_inserter(b), byId);
      begin = end;
    }
    a.swap(b);
  }
  // A trigger cell met in two groups has two partial sums, now side by side.
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (n > 0 && a[n - 1].first == a[i].first)
      a[n - 1].second = VexelVFESummationImpl::saturatingAdd(a[n - 1].second, a[i].second);
    else
      a[n++] = a[i];
  }
  a.resize(n);
}

void VexelVFEProcessorSums::appendTriggerCells(const VexelVFECompressionImpl& compression,
                                               const VexelTriggerCellCalibration& calibration,
                                               BXVector<l1t::VexelTriggerCell>& triggerCellColl) {
  // The table entries are gathered first, in a tight loop whose lookups (mostly cache misses, the
  // table being large) overlap one another.
  auto& entries = scratch_.entries;
  entries.resize(scratch_.sums.size());
  for (std::size_t i = 0; i < entries.size(); ++i)
    entries[i] = &positions_->entry(scratch_.sums[i].first);
  triggerCellColl.reserve(triggerCellColl.size() + unsigned(scratch_.sums.size()));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto [tcid, sum] = scratch_.sums[i];
    uint32_t code = 0, value = 0;
    compression.compressSingle(sum, code, value);
    // A sum that compresses to 0 makes no trigger cell.
    if (int(value) <= 0)
      continue;
    const VexelTriggerCellPositionTable::Entry& where = *entries[i];
    const DetId id(tcid);
    // The calibration's MIP and GeV transverse energies, with the four-momentum set once.
    const double mipPt = calibration.mipPtOf(id, int(value), where.direction.coshEta);
    const double pt = calibration.energyOf(id, mipPt);
    l1t::VexelTriggerCell triggerCell;
    triggerCell.setP4(where.direction.polar(pt), where.direction.cartesian(pt));
    triggerCell.setHwPt(int(value));
    triggerCell.setDetId(tcid);
    triggerCell.setCompressedCharge(code);
    triggerCell.setUncompressedCharge(sum);
    triggerCell.setPosition(where.position);
    triggerCell.setMipPt(mipPt);
    triggerCellColl.push_back(0, std::move(triggerCell));
  }
}

EDM_REGISTER_PLUGIN(VexelVFEProcessorBaseFactory, VexelVFEProcessorSums, "VexelVFEProcessorSums");
