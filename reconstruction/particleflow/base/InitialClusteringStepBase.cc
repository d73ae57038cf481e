/*
 * Builds the gathering-threshold table of a clustering step from its configuration and answers
 * per-hit lookups from it. The constructor fills a map keyed by layer code, then an array of
 * pointers into that map. A lookup turns the hit into a layer key, finds the entry through the
 * array or, for keys without a slot, through the map, and then selects the values by depth where
 * the layer needs it.
 */
#include "reconstruction/particleflow/base/InitialClusteringStepBase.h"

#include "reconstruction/particleflow/base/LayerKey.h"
#include "reconstruction/particleflow/base/ThresholdReader.h"

EDM_DEFINE_PLUGIN_FACTORY(InitialClusteringStepFactory, "InitialClusteringStepFactory");

InitialClusteringStepBase::InitialClusteringStepBase(const edm::ParameterSet& conf, edm::ConsumesCollector&)
    : layerMap_(pfclustering::layerNameTable()), algoName_(conf.getParameter<std::string>("algoName")) {
  for (const auto& pset : conf.getParameter<std::vector<edm::ParameterSet>>("thresholdsByDetector")) {
    const auto detector = pset.getParameter<std::string>("detector");
    auto entry = pfclustering::readThresholds(pset, detector, "gatheringThreshold", "gatheringThresholdPt");
    const auto it = layerMap_.find(detector);
    // Checked after the thresholds are read, so an entry with both mismatched lengths and an
    // unknown name reports the lengths.
    if (it == layerMap_.end())
      pfclustering::throwUnknownDetector(detector);
    thresholds_.emplace(it->second, std::move(entry));  // the first entry of a layer is kept
  }
  // The pointers refer to elements of thresholds_, so they are taken once the map is complete; an
  // entry added later under a key with a slot would not be found by gatheringThresholds.
  for (const auto& [key, entry] : thresholds_)
    if (directSlot(key) >= 0)
      direct_[directSlot(key)] = &entry;
}

std::pair<double, double> InitialClusteringStepBase::gatheringThresholds(const reco::PFRecHit& hit) const {
  const int key = pfclustering::layerKey(hit);
  const int slot = directSlot(key);
  const Thresholds* entry = nullptr;
  if (slot >= 0) {
    entry = direct_[slot];
  } else {
    const auto it = thresholds_.find(key);
    entry = it == thresholds_.end() ? nullptr : &it->second;
  }
  double e = 0, pt2 = 0;
  if (!entry)
    return {e, pt2};
  const auto& [depths, energies, pts] = *entry;
  const bool perDepth = pfclustering::byDepth(key);
  // Layers without depth thresholds hold a single row at depth 0, which applies whatever the hit's
  // depth.
  for (std::size_t j = 0; j < depths.size(); ++j)
    if (!perDepth || hit.depth() == depths[j]) {
      e = energies[j];
      pt2 = pts[j];
    }
  return {e, pt2};
}

std::ostream& operator<<(std::ostream& o, const InitialClusteringStepBase& a) {
  o << "InitialClusteringStep with algo \"" << a.algoName_ << "\" located " << a.nSeeds_ << " seeds and built "
    << a.nClustersFound_ << " clusters from those seeds. ";
  return o;
}
