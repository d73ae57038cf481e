#include "trigger/frontend/concentrator/VexelConcentratorProcessorSelection.h"

#include <algorithm>
#include <numeric>
#include <string>

#include "platform/framework/Exception.h"
#include "platform/framework/Prefetch.h"
#include "trigger/frontend/geometry/VexelTriggerGeometryBase.h"

EDM_REGISTER_PLUGIN(VexelConcentratorFactory, VexelConcentratorProcessorSelection,
                    "VexelConcentratorProcessorSelection");

VexelConcentratorProcessorSelection::VexelConcentratorProcessorSelection(const edm::ParameterSet& conf)
    : VexelConcentratorProcessorBase(conf),
      fixedDataSizePerVexROC_(conf.getParameter<bool>("fixedDataSizePerVexROC")),
      allTrigCellsInTrigSums_(conf.getParameter<bool>("allTrigCellsInTrigSums")),
      coarsenTriggerCells_(conf.getParameter<std::vector<unsigned>>("coarsenTriggerCells")),
      selectionType_(kNSubDetectors_, thresholdSelect) {
  const auto methods = conf.getParameter<std::vector<std::string>>("Method");
  if (methods.size() != kNSubDetectors_ || coarsenTriggerCells_.size() != kNSubDetectors_)
    throw vyr::Exception("VexTriggerParameterError")
        << "Inconsistent number of sub-detectors (should be " << kNSubDetectors_ << ")";

  for (unsigned subdet = 0; subdet < kNSubDetectors_; ++subdet) {
    const std::string& method = methods[subdet];
    if (method == "thresholdSelect") {
      selectionType_[subdet] = thresholdSelect;
      if (!thresholdImpl_)
        thresholdImpl_ = std::make_unique<VexelConcentratorThresholdImpl>(conf);
      if (!trigSumImpl_)
        trigSumImpl_ = std::make_unique<VexelConcentratorTrigSumImpl>(conf);
    } else if (method == "bestChoiceSelect") {
      selectionType_[subdet] = bestChoiceSelect;
      if (!bestChoiceImpl_)
        bestChoiceImpl_ = std::make_unique<VexelConcentratorBestChoiceImpl>(conf);
      if (!trigSumImpl_)
        trigSumImpl_ = std::make_unique<VexelConcentratorTrigSumImpl>(conf);
    } else if (method == "superTriggerCellSelect") {
      selectionType_[subdet] = superTriggerCellSelect;
      if (!superTriggerCellImpl_)
        superTriggerCellImpl_ = std::make_unique<VexelConcentratorSuperTriggerCellImpl>(conf);
    } else if (method == "autoEncoder") {
      selectionType_[subdet] = autoEncoderSelect;
      if (!autoEncoderImpl_)
        autoEncoderImpl_ = std::make_unique<VexelConcentratorAutoEncoderImpl>(conf);
    } else if (method == "noSelection") {
      selectionType_[subdet] = noSelection;
    } else {
      throw vyr::Exception("VexTriggerParameterError") << "Unknown type of concentrator selection '" << method << "'";
    }
  }

  // Only 0 and 1 are coarsening flags: any other value would switch coarsening on for a section
  // without creating the coarsener.
  for (unsigned subdet = 0; subdet < kNSubDetectors_; ++subdet)
    if (coarsenTriggerCells_[subdet] > 1)
      throw vyr::Exception("VexTriggerParameterError")
          << "Coarsening flag " << coarsenTriggerCells_[subdet] << " of section " << subdet
          << " in \"coarsenTriggerCells\" should be 0 or 1";
  bool coarsen = fixedDataSizePerVexROC_;
  for (unsigned flag : coarsenTriggerCells_)
    coarsen = coarsen || flag == 1;
  if (coarsen)
    coarsenerImpl_ = std::make_unique<VexelConcentratorCoarsenerImpl>(conf);
}

void VexelConcentratorProcessorSelection::run(
    const edm::Handle<BXVector<l1t::VexelTriggerCell>>& triggerCellCollInput,
    std::tuple<BXVector<l1t::VexelTriggerCell>, BXVector<l1t::VexelTriggerSums>, BXVector<l1t::VexelConcentratorData>>&
        triggerCollOutput,
    const edm::EventSetup& es) {
  refreshTools(es);
  const VexelTriggerGeometryBase* geometry = triggerGeometry();
  if (geometry == nullptr)
    throw vyr::Exception("LogicError") << "concentrator processor '" << processorName()
                                       << "' run before its producer handed it a trigger geometry";
  const BXVector<l1t::VexelTriggerCell>& input = *triggerCellCollInput;
  groupByModule(input, *geometry);

  // One growth of the outputs per event instead of many: most methods select at most their input.
  auto& [triggerCellCollOutput, triggerSumCollOutput, autoEncoderCollOutput] = triggerCollOutput;
  triggerCellCollOutput.reserve(triggerCellCollOutput.size() + input.size());
  if (trigSumImpl_)
    triggerSumCollOutput.reserve(triggerSumCollOutput.size() + unsigned(scratch_.modules.size()));
  const std::span<const l1t::VexelTriggerCell> cells(input.begin(), input.end());
  // The modules' records (their places) are read a few modules ahead, and so is the first cell of
  // each module (most modules hold one or two cells at the usual occupancies).
  constexpr std::size_t kAhead = 4;
  for (std::size_t m = 0; m < scratch_.modules.size(); ++m) {
    if (m + kAhead < scratch_.modules.size()) {
      const ModuleCells& later = scratch_.modules[m + kAhead];
      edm::prefetch(&records_[later.record]);
      const char* cell = reinterpret_cast<const char*>(&cells[later.first]);
      for (std::size_t line = 0; line < sizeof(l1t::VexelTriggerCell); line += 64)
        edm::prefetch(cell + line);
    }
    processModule(*geometry, cells, m, triggerCollOutput);
  }
}

void VexelConcentratorProcessorSelection::refreshTools(const edm::EventSetup& es) {
  if (thresholdImpl_)
    thresholdImpl_->eventSetup(es);
  if (bestChoiceImpl_)
    bestChoiceImpl_->eventSetup(es);
  if (superTriggerCellImpl_)
    superTriggerCellImpl_->eventSetup(es);
  if (autoEncoderImpl_)
    autoEncoderImpl_->eventSetup(es);
  if (coarsenerImpl_)
    coarsenerImpl_->eventSetup(es);
  if (trigSumImpl_)
    trigSumImpl_->eventSetup(es);
  triggerTools_.eventSetup(es);
}

namespace {
  // Fibonacci hash into a power-of-two table: the high half of the product depends on every bit
  // of the id (module ids of one region differ in their high bits).
  std::size_t slotOf(uint32_t module, std::size_t mask) {
    return std::size_t((module * 0x9E3779B97F4A7C15ull) >> 32) & mask;
  }
}  // namespace

void VexelConcentratorProcessorSelection::groupByModule(const BXVector<l1t::VexelTriggerCell>& input,
                                                        const VexelTriggerGeometryBase& geometry) {
  // The modules in the order their first cell appears, and the input positions of each module's
  // cells in input order: the cells themselves are not copied.
  Scratch& w = scratch_;
  // The module records hold the modules and places of one geometry.
  const VexelTriggerGeometryBase* placesGeometry = trigSumImpl_ ? trigSumImpl_->geometry() : nullptr;
  if (&geometry != recordsGeometry_ || placesGeometry != placesGeometry_ || moduleSlots_.empty()) {
    recordsGeometry_ = &geometry;
    placesGeometry_ = placesGeometry;
    records_.clear();
    moduleSlots_.assign(std::max<std::size_t>(moduleSlots_.size(), 4096), ModuleSlot{});
  }
  // Event numbers start at 1 (0: never met); after 2^32 - 1 events they start again.
  if (++event_ == 0) {
    for (ModuleSlot& slot : moduleSlots_)
      slot.event = 0;
    event_ = 1;
  }
  w.modules.clear();
  // The cells' modules first, then their groups: the module slots (spread over a table of every
  // module met) are read a few module changes ahead.
  const unsigned n = input.size();
  w.groupOfCell.resize(n);
  w.moduleOfCell.resize(n);
  constexpr unsigned kAhead = 16;
  // The cells are large and the front end wrote them a while ago: their ids are asked for ahead
  // (the id is stored just before the position).
  for (unsigned k = 0; k < n; ++k) {
    if (k + kAhead < n)
      edm::prefetch(reinterpret_cast<const char*>(&input[k + kAhead].position()) - sizeof(std::uint32_t));
    w.moduleOfCell[k] = geometry.getModuleFromTriggerCell(input[k].detId());
  }
  // Neighbouring cells mostly share their module: the map is asked only when the module changes.
  uint32_t lastModule = 0;
  unsigned last = ~0u;
  for (unsigned i = 0; i < n; ++i) {
    if (i + kAhead < n && w.moduleOfCell[i + kAhead] != w.moduleOfCell[i + kAhead - 1])
      edm::prefetch(&moduleSlots_[slotOf(w.moduleOfCell[i + kAhead], moduleSlots_.size() - 1)]);
    const uint32_t module = w.moduleOfCell[i];
    if (last == ~0u || module != lastModule) {
      lastModule = module;
      last = moduleGroup(module, i);
    }
    ModuleCells& group = w.modules[last];
    group.last = i;
    ++group.count;
    w.groupOfCell[i] = last;
  }
  unsigned offset = 0;
  for (ModuleCells& group : w.modules) {
    group.offset = offset;
    offset += group.count;
  }
  w.order.resize(input.size());
  w.filled.assign(w.modules.size(), 0);
  for (unsigned k = 0; k < input.size(); ++k) {
    const unsigned g = w.groupOfCell[k];
    w.order[w.modules[g].offset + w.filled[g]++] = k;
  }
}

unsigned VexelConcentratorProcessorSelection::moduleGroup(uint32_t module, unsigned cell) {
  Scratch& w = scratch_;
  const std::size_t mask = moduleSlots_.size() - 1;
  std::size_t h = slotOf(module, mask);
  while (moduleSlots_[h].record != 0 && moduleSlots_[h].module != module)
    h = (h + 1) & mask;
  ModuleSlot& slot = moduleSlots_[h].record != 0 ? moduleSlots_[h] : addRecord(module, h);
  if (slot.event != event_) {
    slot.event = event_;
    slot.group = unsigned(w.modules.size());
    w.modules.push_back({module, cell, cell, 0, 0, slot.record - 1});
  }
  return slot.group;
}

VexelConcentratorProcessorSelection::ModuleSlot& VexelConcentratorProcessorSelection::addRecord(uint32_t module,
                                                                                                std::size_t slot) {
  records_.emplace_back().module = module;
  moduleSlots_[slot] = {module, uint32_t(records_.size()), 0, 0};
  if (2 * records_.size() <= moduleSlots_.size())
    return moduleSlots_[slot];
  // Twice as many slots when the records would fill more than half of them; the slots move
  // with what this event has put in them.
  std::vector<ModuleSlot> old(2 * moduleSlots_.size());
  old.swap(moduleSlots_);
  const std::size_t mask = moduleSlots_.size() - 1;
  std::size_t moved = 0;
  for (const ModuleSlot& s : old) {
    if (s.record == 0)
      continue;
    std::size_t h = slotOf(s.module, mask);
    while (moduleSlots_[h].record != 0)
      h = (h + 1) & mask;
    moduleSlots_[h] = s;
    if (s.module == module)
      moved = h;
  }
  return moduleSlots_[moved];
}

const VexelConcentratorTrigSumImpl::ModulePlace& VexelConcentratorProcessorSelection::placeOfGroup(std::size_t m) {
  ModuleRecord& record = records_[scratch_.modules[m].record];
  if (!record.placed) {
    record.place = trigSumImpl_->placeOf(record.module);
    record.placed = true;
  }
  return record.place;
}

std::span<const l1t::VexelTriggerCell> VexelConcentratorProcessorSelection::cellsOfModule(
    std::span<const l1t::VexelTriggerCell> input, std::size_t m) {
  const ModuleCells& group = scratch_.modules[m];
  const l1t::VexelTriggerCell* first = input.data();
  // Cells of a module side by side in the input (the usual case) are passed where they are; the
  // others are gathered.
  if (group.last - group.first + 1 == group.count)
    return {first + group.first, group.count};
  scratch_.gathered.clear();
  for (unsigned k = 0; k < group.count; ++k)
    scratch_.gathered.push_back(first[scratch_.order[group.offset + k]]);
  return scratch_.gathered;
}

void VexelConcentratorProcessorSelection::processModule(const VexelTriggerGeometryBase& geometry,
                                                        std::span<const l1t::VexelTriggerCell> input, std::size_t m,
                                                        Outputs& out) {
  const ModuleCells& group = scratch_.modules[m];
  const std::span<const unsigned> members(scratch_.order.data() + group.offset, group.count);
  const DetId firstId(input[members.front()].detId());
  const int subdet = triggerTools_.getSubDetectorType(firstId);
  const SelectionType type = selectionType_[subdet];
  if (type == thresholdSelect || type == bestChoiceSelect)
    selectByPosition(geometry, input, m, out);
  else
    selectCopies(geometry, input, m, out);
}

void VexelConcentratorProcessorSelection::selectByPosition(const VexelTriggerGeometryBase& geometry,
                                                           std::span<const l1t::VexelTriggerCell> input, std::size_t m,
                                                           Outputs& out) {
  // Threshold and best choice pick cells by their positions in the input (or in the coarsened
  // cells): each kept cell is copied once, into the output, and the sums read the cells in place.
  Scratch& w = scratch_;
  const ModuleCells& group = w.modules[m];
  const uint32_t module = group.module;
  const std::span<const unsigned> members(w.order.data() + group.offset, group.count);
  w.selectedAt.clear();
  w.rejectedAt.clear();
  const DetId firstId(input[members.front()].detId());
  const int thickness = triggerTools_.thicknessIndex(firstId);
  const int subdet = triggerTools_.getSubDetectorType(firstId);
  const bool coarsen = coarsenTriggerCells_[subdet] != 0 || (fixedDataSizePerVexROC_ && thickness > 0);
  std::span<const l1t::VexelTriggerCell> working = input;
  std::span<const unsigned> workingMembers = members;
  if (coarsen) {
    w.coarsened.clear();
    coarsenerImpl_->coarsenCells(cellsOfModule(input, m), w.coarsened);
    w.identity.resize(w.coarsened.size());
    std::iota(w.identity.begin(), w.identity.end(), 0u);
    working = w.coarsened;
    workingMembers = w.identity;
  }
  if (selectionType_[subdet] == thresholdSelect) {
    thresholdImpl_->selectIndices(working, workingMembers, w.selectedAt, w.rejectedAt);
  } else {
    const unsigned nWafers = geometry.getModuleSize(module);
    const unsigned nLinks = geometry.getLinksInModule(module);
    // Electromagnetic modules choose among their uncoarsened cells. The module's section is
    // that of its cells: module ids of silicon wafers carry no section the tools can read.
    if (coarsen && (subdet == 0 || triggerTools_.isEm(DetId(module)))) {
      working = input;
      workingMembers = members;
    }
    bestChoiceImpl_->selectIndices(nLinks, nWafers, working, workingMembers, w.selectedAt, w.rejectedAt);
  }
  // The module's place is found only for a sum (an empty list makes none); the sum is made in
  // place in the output.
  if (trigSumImpl_) {
    if (allTrigCellsInTrigSums_)
      trigSumImpl_->doSumOfMembers(module, placeOfGroup(m), input, members, std::get<1>(out));
    else if (!w.rejectedAt.empty())
      trigSumImpl_->doSumOfMembers(module, placeOfGroup(m), working, w.rejectedAt, std::get<1>(out));
  }
  for (const unsigned k : w.selectedAt)
    std::get<0>(out).push_back(0, working[k]);
}

void VexelConcentratorProcessorSelection::selectCopies(const VexelTriggerGeometryBase& geometry,
                                                       std::span<const l1t::VexelTriggerCell> input, std::size_t m,
                                                       Outputs& out) {
  // The other methods take the module's cells side by side (gathered when the input has them
  // apart) and hand back new cells.
  Scratch& w = scratch_;
  const uint32_t module = w.modules[m].module;
  const std::span<const l1t::VexelTriggerCell> cells = cellsOfModule(input, m);
  w.selected.clear();
  w.coarsened.clear();
  w.rejected.clear();
  w.sums.clear();
  w.autoEncoderWords.clear();

  const DetId firstId(cells.front().detId());
  const int thickness = triggerTools_.thicknessIndex(firstId);
  const int subdet = triggerTools_.getSubDetectorType(firstId);
  const bool coarsen = coarsenTriggerCells_[subdet] != 0 || (fixedDataSizePerVexROC_ && thickness > 0);
  if (coarsen)
    coarsenerImpl_->coarsenCells(cells, w.coarsened);
  const std::span<const l1t::VexelTriggerCell> working = coarsen ? std::span<const l1t::VexelTriggerCell>(w.coarsened)
                                                                 : cells;
  switch (selectionType_[subdet]) {
    case superTriggerCellSelect:
      superTriggerCellImpl_->selectCells(working, w.selected);
      break;
    case autoEncoderSelect:
      autoEncoderImpl_->selectCells(geometry.getLinksInModule(module), working, w.selected, w.autoEncoderWords);
      break;
    case noSelection:
      w.selected.assign(working.begin(), working.end());
      break;
    default:  // threshold and best choice: selectByPosition
      break;
  }
  if (trigSumImpl_)
    trigSumImpl_->doSumOfCells(
        module, allTrigCellsInTrigSums_ ? cells : std::span<const l1t::VexelTriggerCell>(w.rejected), w.sums);

  for (const auto& tc : w.selected)
    std::get<0>(out).push_back(0, tc);
  for (const auto& sum : w.sums)
    std::get<1>(out).push_back(0, sum);
  for (const auto& word : w.autoEncoderWords)
    std::get<2>(out).push_back(0, word);
}
