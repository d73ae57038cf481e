#include "trigger/frontend/concentrator/VexelConcentratorProcessorSelection.h"

#include <string>

#include "platform/framework/Exception.h"
#include "trigger/frontend/geometry/VexelTriggerGeometryBase.h"

EDM_REGISTER_PLUGIN(VexelConcentratorFactory, VexelConcentratorProcessorSelection, "VexelConcentratorProcessorSelection");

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

  auto& triggerCellCollOutput = std::get<0>(triggerCollOutput);
  auto& triggerSumCollOutput = std::get<1>(triggerCollOutput);
  auto& autoEncoderCollOutput = std::get<2>(triggerCollOutput);

  const VexelTriggerGeometryBase* geometry = triggerGeometry();
  if (geometry == nullptr)
    throw vyr::Exception("LogicError") << "concentrator processor '" << processorName()
                                       << "' run before its producer handed it a trigger geometry";

  // Group the cells of every crossing by module, in input order.
  moduleIndex_.clear();
  nModules_ = 0;
  for (const auto& tc : *triggerCellCollInput) {
    const uint32_t module = geometry->getModuleFromTriggerCell(tc.detId());
    auto [it, inserted] = moduleIndex_.try_emplace(module, nModules_);
    if (inserted) {
      if (nModules_ == modules_.size())
        modules_.emplace_back();
      modules_[nModules_].first = module;
      modules_[nModules_].second.clear();
      ++nModules_;
    }
    modules_[it->second].second.push_back(tc);
  }

  // One growth of the outputs per event instead of many: most methods select at most their input.
  triggerCellCollOutput.reserve(triggerCellCollOutput.size() + triggerCellCollInput->size());
  if (trigSumImpl_)
    triggerSumCollOutput.reserve(triggerSumCollOutput.size() + nModules_);

  for (unsigned m = 0; m < nModules_; ++m) {
    const uint32_t module = modules_[m].first;
    const std::vector<l1t::VexelTriggerCell>& cells = modules_[m].second;
    selected_.clear();
    coarsened_.clear();
    rejected_.clear();
    sums_.clear();
    autoEncoderWords_.clear();

    const DetId firstId(cells.front().detId());
    const int thickness = triggerTools_.thicknessIndex(firstId);
    const int subdet = triggerTools_.getSubDetectorType(firstId);
    const bool coarsen = coarsenTriggerCells_[subdet] != 0 || (fixedDataSizePerVexROC_ && thickness > 0);
    if (coarsen)
      coarsenerImpl_->coarsen(cells, coarsened_);
    const std::vector<l1t::VexelTriggerCell>& working = coarsen ? coarsened_ : cells;

    switch (selectionType_[subdet]) {
      case thresholdSelect:
        thresholdImpl_->select(working, selected_, rejected_);
        break;
      case bestChoiceSelect: {
        const unsigned nWafers = geometry->getModuleSize(module);
        const unsigned nLinks = geometry->getLinksInModule(module);
        // Electromagnetic modules choose among their uncoarsened cells. The module's section is
        // that of its cells: module ids of silicon wafers carry no section the tools can read.
        const bool uncoarsened = coarsen && (subdet == 0 || triggerTools_.isEm(DetId(module)));
        bestChoiceImpl_->select(nLinks, nWafers, uncoarsened ? cells : working, selected_, rejected_);
        break;
      }
      case superTriggerCellSelect:
        superTriggerCellImpl_->select(working, selected_);
        break;
      case autoEncoderSelect:
        autoEncoderImpl_->select(geometry->getLinksInModule(module), working, selected_, autoEncoderWords_);
        break;
      case noSelection:
        selected_ = working;
        break;
    }

    if (trigSumImpl_)
      trigSumImpl_->doSum(module, allTrigCellsInTrigSums_ ? cells : rejected_, sums_);

    for (const auto& tc : selected_)
      triggerCellCollOutput.push_back(0, tc);
    for (const auto& sum : sums_)
      triggerSumCollOutput.push_back(0, sum);
    for (const auto& word : autoEncoderWords_)
      autoEncoderCollOutput.push_back(0, word);
  }
}
