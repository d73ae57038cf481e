/*
 * Selects linearized cells by a noise threshold in physical units and groups the survivors by
 * trigger cell. The constructor scales the noise values into thresholds once, and survives
 * compares each cell with the one for its sensor. Both list methods go through survives and ask
 * the same geometry for the trigger cell; one adds up, the other only lists. The event setup must
 * have been given before either runs.
 */
#include "trigger/frontend/vfe/VexelVFESummationImpl.h"

#include "platform/framework/Exception.h"
#include "trigger/frontend/geometry/VexelTriggerGeometryBase.h"

VexelVFESummationImpl::VexelVFESummationImpl(const edm::ParameterSet& conf)
    : lsb_silicon_fC_(conf.getParameter<double>("siliconCellLSB_fC")),
      lsb_scintillator_MIP_(conf.getParameter<double>("scintillatorCellLSB_MIP")),
      thresholds_silicon_(
          conf.getParameter<edm::ParameterSet>("noiseSilicon").getParameter<std::vector<double>>("values")),
      threshold_scintillator_(0) {
  if (thresholds_silicon_.size() != kNThicknesses)
    throw vyr::Exception("Configuration") << thresholds_silicon_.size() << " silicon thresholds are given instead of "
                                          << kNThicknesses << " (the number of sensor thicknesses)";
  threshold_scintillator_ = conf.getParameter<edm::ParameterSet>("noiseScintillator").getParameter<double>("noise_MIP");
  const double noiseThreshold = conf.getParameter<double>("noiseThreshold");
  // From here on the table holds thresholds in fC, no longer noise: a noise of 3 fC at 2 noise
  // units becomes 6.
  for (auto& threshold : thresholds_silicon_)
    threshold *= noiseThreshold;
  threshold_scintillator_ *= noiseThreshold;
}

bool VexelVFESummationImpl::survives(const DetId& cell, uint32_t value) const {
  // Comes before the thickness check, so an empty cell is dropped even when its id would be
  // refused below.
  if (value == 0)
    return false;
  if (triggerTools_.isSilicon(cell)) {
    const int thickness = triggerTools_.thicknessIndex(cell);
    // A silicon id with thickness bits 3 names no sensor: refuse it rather than read past the
    // threshold table.
    if (thickness < 0 || unsigned(thickness) >= kNThicknesses)
      throw vyr::Exception("OutOfBound") << "cell " << std::hex << cell.rawId() << std::dec << " has thickness index "
                                         << thickness << ", only " << kNThicknesses << " silicon thresholds exist";
    return value * lsb_silicon_fC_ > thresholds_silicon_[thickness];
  }
  // Whatever is not silicon is compared in MIP.
  return value * lsb_scintillator_MIP_ > threshold_scintillator_;
}

void VexelVFESummationImpl::triggerCellSums(const std::vector<std::pair<DetId, uint32_t>>& linearized_dataframes,
                                            std::unordered_map<uint32_t, uint32_t>& payload) const {
  const VexelTriggerGeometryBase* geometry = triggerTools_.getTriggerGeometry();
  for (const auto& [cell, value] : linearized_dataframes) {
    if (!survives(cell, value))
      continue;
    // The entry is created at 0 by its first surviving cell, so a trigger cell without survivors
    // stays out of the map.
    uint32_t& sum = payload[geometry->getTriggerCellFromCell(cell.rawId())];
    sum = saturatingAdd(sum, value);
  }
}

void VexelVFESummationImpl::survivingCells(const std::vector<std::pair<DetId, uint32_t>>& linearized_dataframes,
                                           std::vector<std::pair<uint32_t, uint32_t>>& cells) const {
  const VexelTriggerGeometryBase* geometry = triggerTools_.getTriggerGeometry();
  // A trigger cell appears once for each of its surviving cells.
  for (const auto& [cell, value] : linearized_dataframes)
    if (survives(cell, value))
      cells.emplace_back(geometry->getTriggerCellFromCell(cell.rawId()), value);
}
