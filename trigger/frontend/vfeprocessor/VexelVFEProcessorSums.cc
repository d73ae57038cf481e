#include "trigger/frontend/vfeprocessor/VexelVFEProcessorSums.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>

#include "platform/dataformats/HcalDetId.h"
#include "platform/framework/Exception.h"
#include "platform/framework/Prefetch.h"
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
  if (digiColl.empty())
    return;
  if (triggerGeometry() == nullptr)
    throw vyr::Exception("LogicError") << "front-end processor '" << processorName()
                                       << "' run before its producer handed it a trigger geometry";
  collectCells(digiColl);
  if (first_.rawId() == 0)
    return;

  const bool isSilicon = triggerTools_.isSilicon(first_);
  const bool isEM = triggerTools_.isEm(first_);
  const bool isProw = triggerTools_.isProw(first_);
  const int thickness = triggerTools_.thicknessIndex(first_);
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
  // The tables of the geometry are shared by the streams; they are looked up only when the
  // geometry changes (at a run start).
  if (triggerGeometry() != positionsGeometry_) {
    positionsGeometry_ = triggerGeometry();
    cellTable_ = nullptr;
    positions_ = positionsGeometry_ ? &positionsGeometry_->derivedTable<VexelTriggerCellPositionTable>() : nullptr;
  }
  // The table holds the trigger cells of the processor's geometry; the summation maps cells with
  // the geometry of the event setup. Should they ever differ, every cell goes to the geometries.
  useCellTable_ = positionsGeometry_ != nullptr && vfeSummationImpl_->triggerGeometry() == positionsGeometry_;
  if (useCellTable_ && cellTable_ == nullptr)
    cellTable_ = &positionsGeometry_->derivedTable<VexelFrontEndCellTable>();
}

bool VexelVFEProcessorSums::keepAsked(const DetId& id) const {
  // The geometry's own answers, for the cells the cell table does not hold.
  const VexelTriggerGeometryBase* geometry = triggerGeometry();
  if (id.det() == DetId::Hcal) {
    // Reading the id as a hadronic-calorimeter id checks its sub-detector code.
    if (HcalDetId(id.rawId()).subdet() != HcalEndcap)
      return false;
  }
  if (!geometry->validCell(id.rawId()))
    return false;
  const unsigned module = geometry->getModuleFromCell(id.rawId());
  const bool prowCell = id.det() != DetId::VexelEE && id.det() != DetId::VexelHSi && id.det() != DetId::VexelHSc &&
                        id.subdetId() == Prow;
  return prowCell || !geometry->disconnectedModule(module);
}

void VexelVFEProcessorSums::collectCells(const VexFrameCollection& digiColl) {
  static constexpr VexelFrontEndCellTable::Cell kAskGeometry{VexelFrontEndCellTable::kAsk, false, 0, 0};
  // One pass over the digis: the cells the trigger reads, their in-time amplitude (linearized as
  // the collection's first kept cell says) and the cells above their noise threshold, with their
  // trigger cells. The samples are read where they are.
  auto& cells = scratch_.cells;
  cells.clear();
  first_ = DetId();
  const VexelVFELinearizationImpl* linearization = nullptr;
  const VexelTriggerGeometryBase* sumGeometry = nullptr;
  for (const auto& digiData : digiColl) {
    const DetId id = digiData.id();
    const VexelFrontEndCellTable::Cell cell = useCellTable_ ? cellTable_->find(id.rawId()) : kAskGeometry;
    if (cell.status == VexelFrontEndCellTable::kDropped ||
        (cell.status == VexelFrontEndCellTable::kAsk && !keepAsked(id)))
      continue;
    if (linearization == nullptr) {
      first_ = id;
      linearization = triggerTools_.isSilicon(id) ? vfeLinearizationSiImpl_.get() : vfeLinearizationScImpl_.get();
      sumGeometry = vfeSummationImpl_->triggerGeometry();
    }
    // Missing samples count as empty ones.
    const int n = std::min(digiData.size() % 16, VexDigiFrame::kMaxSamples);
    const VexSample none;
    const uint32_t value = n >= 3 ? linearization->linearizeSamples(digiData[0], digiData[1], digiData[2])
                                  : linearization->linearizeSamples(n > 0 ? digiData[0] : none,
                                                                    n > 1 ? digiData[1] : none, none);
    if (cell.status == VexelFrontEndCellTable::kKept) {
      if (cell.silicon ? vfeSummationImpl_->survivesSilicon(id, (id.rawId() >> 26) & 0x3, value)
                       : vfeSummationImpl_->survives(id, value))
        cells.push_back({cell.triggerCell, value, cell.entry});
    } else if (vfeSummationImpl_->survives(id, value)) {
      cells.push_back({sumGeometry->getTriggerCellFromCell(id.rawId()), value, kNoEntry});
    }
  }
}

void VexelVFEProcessorSums::sumTriggerCells() {
  // The cells of a wafer come together (the input is in cell id order), so they are summed in a
  // small array indexed by the low 8 bits of the trigger-cell id, emptied when the rest of the id
  // changes. A group that comes back later (tile rings of one trigger cell), or groups out of
  // trigger-cell order, are put right by the merge below.
  WaferSums& wafer = scratch_.wafer;
  auto& sums = scratch_.sums;
  auto& runStarts = scratch_.runStarts;
  runStarts.clear();
  // At most one sum per cell: written through a pointer, the vector cut to size at the end.
  sums.resize(scratch_.cells.size());
  Sum* const begin = sums.data();
  Sum* out = begin;
  // A group's sums rise; a group whose first sum is not above the sum before it starts a new
  // ascending run.
  const auto flush = [&] {
    Sum* const first = out;
    out = wafer.flush(out);
    if (first != begin && first != out && first->triggerCell <= first[-1].triggerCell)
      runStarts.push_back(std::size_t(first - begin));
  };
  for (const Sum& cell : scratch_.cells) {
    const uint32_t group = cell.triggerCell >> 8;
    if (group != wafer.group) {
      flush();
      wafer.group = group;
    }
    wafer.add(cell.triggerCell & 0xFF, cell.value, cell.entry);
  }
  flush();
  sums.resize(std::size_t(out - begin));
  sortAndMergeSums();
}

void VexelVFEProcessorSums::WaferSums::add(unsigned local, uint32_t value, uint32_t entryIndex) {
  used[local >> 6] |= uint64_t(1) << (local & 63);
  words |= 1u << (local >> 6);
  sum[local] = VexelVFESummationImpl::saturatingAdd(sum[local], value);
  entry[local] = entryIndex;
}

VexelVFEProcessorSums::Sum* VexelVFEProcessorSums::WaferSums::flush(Sum* out) {
  // A group holds a sum or two at low occupancy: only the words that hold one are read.
  for (; words != 0; words &= words - 1) {
    const unsigned w = unsigned(std::countr_zero(words));
    for (uint64_t bits = used[w]; bits != 0; bits &= bits - 1) {
      const unsigned local = 64 * w + unsigned(std::countr_zero(bits));
      *out++ = {group << 8 | local, sum[local], entry[local]};
      sum[local] = 0;
    }
    used[w] = 0;
  }
  return out;
}

void VexelVFEProcessorSums::sortAndMergeSums() {
  // The sums form a few ascending runs (one per section side and sensor type, whose order differs
  // between cell and trigger-cell ids), each of them in long stretches (a wafer's trigger cells)
  // that the others do not cut. They are merged in one pass that copies a stretch at a time: the
  // smallest head's run gives sums until its ids reach the smallest head of the others. Equal ids
  // come in run order, so a trigger cell met in two groups has its partial sums added in input
  // order (its first entry kept), now side by side.
  auto& a = scratch_.sums;
  const auto& starts = scratch_.runStarts;
  if (starts.empty())
    return;  // one run, ids rising: nothing to merge
  auto& runs = scratch_.runs;
  runs.clear();
  std::size_t from = 0;
  for (const std::size_t s : starts) {
    runs.push_back({from, s});
    from = s;
  }
  runs.push_back({from, a.size()});
  auto& b = scratch_.mergeBuffer;
  b.resize(a.size());
  const Sum* const in = a.data();
  Sum* const first = b.data();
  Sum* out = first;
  const auto take = [&](const Sum& x) {
    if (out != first && out[-1].triggerCell == x.triggerCell)
      out[-1].value = VexelVFESummationImpl::saturatingAdd(out[-1].value, x.value);
    else
      *out++ = x;
  };
  const auto head = [&](std::size_t r) { return in[runs[r].first].triggerCell; };
  while (runs.size() > 1) {
    // The run of the smallest head (the earliest of equal ones), and the smallest head of the
    // others (likewise).
    std::size_t best = 0;
    for (std::size_t r = 1; r < runs.size(); ++r)
      if (head(r) < head(best))
        best = r;
    uint32_t limit = ~0u;
    std::size_t limitRun = runs.size();
    for (std::size_t r = 0; r < runs.size(); ++r)
      if (r != best && (head(r) < limit || limitRun == runs.size())) {
        limit = head(r);
        limitRun = r;
      }
    auto& run = runs[best];
    do {
      take(in[run.first]);
      ++run.first;
    } while (run.first < run.second &&
             (in[run.first].triggerCell < limit || (in[run.first].triggerCell == limit && best < limitRun)));
    if (run.first == run.second)
      runs.erase(runs.begin() + std::ptrdiff_t(best));
  }
  for (std::size_t i = runs[0].first; i < runs[0].second; ++i)
    take(in[i]);
  b.resize(std::size_t(out - first));
  a.swap(b);
}

void VexelVFEProcessorSums::appendTriggerCells(const VexelVFECompressionImpl& compression,
                                               const VexelTriggerCellCalibration& calibration,
                                               BXVector<l1t::VexelTriggerCell>& triggerCellColl) {
  const auto& sums = scratch_.sums;
  // Room for this collection's cells and, when it grows, for as many again: the producer appends
  // several collections, and growing by exactly each one would copy the earlier ones every time.
  // An output that starts empty (the first collection of an event) gets at once the room that the
  // largest output so far needed: the later collections of the event then move no cell.
  const auto needed = triggerCellColl.size() + unsigned(sums.size());
  if (needed > triggerCellColl.capacity())
    triggerCellColl.reserve(triggerCellColl.empty() ? std::max(needed, largestOutput_)
                                                    : std::max(needed, 2 * triggerCellColl.capacity()));
  // Entries are read a few trigger cells ahead: they are spread over a large table. An entry of
  // the position table (cells the cell table does not hold, such as Prow cells) is found through
  // its index slot: the slot is asked for twice as far ahead, then the entry it names.
  constexpr std::size_t kAhead = 8;
  // Thickness and layer are those of the trigger cell's group (its wafer): found once per group.
  uint32_t group = ~0u;
  VexelTriggerCellPositionTable::Entry spare;
  int thickness = 0;
  unsigned layer = 0;
  for (std::size_t i = 0; i < sums.size(); ++i) {
    if (i + 2 * kAhead < sums.size() && sums[i + 2 * kAhead].entry == kNoEntry)
      positions_->prefetchSlot(sums[i + 2 * kAhead].triggerCell);
    if (i + kAhead < sums.size()) {
      const Sum& later = sums[i + kAhead];
      if (later.entry != kNoEntry)
        edm::prefetch(cellTable_->whereIs(later.entry));
      else
        positions_->prefetchEntry(later.triggerCell);
    }
    const Sum& s = sums[i];
    uint32_t code = 0, value = 0;
    compression.compressSingle(s.value, code, value);
    // A sum that compresses to 0 makes no trigger cell.
    if (int(value) <= 0)
      continue;
    const VexelTriggerCellPositionTable::Entry& where = s.entry != kNoEntry
                                                            ? cellTable_->entry(s.entry, s.triggerCell, spare)
                                                            : positions_->entry(s.triggerCell);
    const DetId id(s.triggerCell);
    // The calibration's MIP and GeV transverse energies, with the four-momentum set once.
    if (s.triggerCell >> 8 != group) {
      group = s.triggerCell >> 8;
      thickness = calibration.thicknessOf(id);
      layer = calibration.layerWithOffset(id);
    }
    const double mipPt = calibration.mipPtOf(thickness, int(value), where.direction.coshEta);
    const double pt = calibration.energyOf(thickness, layer, mipPt);
    // Made in place at the end of the output: the cell is written once.
    l1t::VexelTriggerCell& triggerCell = triggerCellColl.emplace_back(0);
    triggerCell.setP4(where.direction.polar(pt), where.direction.cartesian(pt));
    triggerCell.setHwPt(int(value));
    triggerCell.setDetId(s.triggerCell);
    triggerCell.setCompressedCharge(code);
    triggerCell.setUncompressedCharge(s.value);
    triggerCell.setPosition(where.position);
    triggerCell.setMipPt(mipPt);
  }
  largestOutput_ = std::max(largestOutput_, triggerCellColl.size());
}

EDM_REGISTER_PLUGIN(VexelVFEProcessorBaseFactory, VexelVFEProcessorSums, "VexelVFEProcessorSums");
