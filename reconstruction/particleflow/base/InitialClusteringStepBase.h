#ifndef RECONSTRUCTION_PARTICLEFLOW_BASE_INITIALCLUSTERINGSTEPBASE_H
#define RECONSTRUCTION_PARTICLEFLOW_BASE_INITIALCLUSTERINGSTEPBASE_H

// An initial clustering step: builds the initial clusters from the hits, the mask and the seeds.
// The base reads "algoName" and the gathering thresholds "thresholdsByDetector" (per detector;
// per depth for HCAL_BARREL1 and HCAL_ENDCAP) and keeps two summary counters.

#include <array>
#include <ostream>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "platform/framework/Event.h"
#include "platform/framework/EventSetup.h"
#include "platform/framework/Handle.h"
#include "platform/framework/ModuleBase.h"
#include "platform/framework/ParameterSet.h"
#include "platform/framework/PluginFactory.h"
#include "platform/particleflow/PFCluster.h"

class InitialClusteringStepBase {
public:
  // depths, energy thresholds (GeV), squared transverse-energy thresholds (GeV²)
  using Thresholds = std::tuple<std::vector<int>, std::vector<double>, std::vector<double>>;

  InitialClusteringStepBase(const edm::ParameterSet& conf, edm::ConsumesCollector& cc);
  virtual ~InitialClusteringStepBase() = default;
  InitialClusteringStepBase(const InitialClusteringStepBase&) = delete;
  InitialClusteringStepBase& operator=(const InitialClusteringStepBase&) = delete;

  virtual void update(const edm::EventSetup&) {}
  virtual void updateEvent(const edm::Event&) {}
  virtual void buildClusters(const edm::Handle<reco::PFRecHitCollection>& hits, const std::vector<bool>& mask,
                             const std::vector<bool>& seedable, std::vector<reco::PFCluster>& output) = 0;

  void reset() { nSeeds_ = nClustersFound_ = 0; }
  unsigned nSeeds() const { return nSeeds_; }
  unsigned nClustersFound() const { return nClustersFound_; }
  const std::string& algoName() const { return algoName_; }
  const std::unordered_map<int, Thresholds>& thresholds() const { return thresholds_; }

  // The gathering thresholds of a hit (energy, squared transverse energy): the entry of its
  // layer key, position by position (by depth for HCAL_BARREL1 and HCAL_ENDCAP), the last match
  // winning; (0, 0) when nothing matches or the key has no entry.
  std::pair<double, double> gatheringThresholds(const reco::PFRecHit& hit) const;

  friend std::ostream& operator<<(std::ostream& o, const InitialClusteringStepBase& a);

protected:
  unsigned nSeeds_ = 0, nClustersFound_ = 0;
  std::unordered_map<std::string, int> layerMap_;
  std::unordered_map<int, Thresholds> thresholds_;
  std::string algoName_;

private:
  // Direct index of the table's entries for keys −15 to 19 (slot key + 15) and the outer-ring
  // key (last slot), so that the per-hit lookup is an array access.
  static constexpr int kDirectSlots = 36;
  static int directSlot(int key) { return key >= -15 && key <= 19 ? key + 15 : key == 200 ? kDirectSlots - 1 : -1; }
  std::array<const Thresholds*, kDirectSlots> direct_{};
};

using InitialClusteringStepFactory =
    edmplugin::PluginFactory<InitialClusteringStepBase*(const edm::ParameterSet&, edm::ConsumesCollector&)>;
EDM_DECLARE_PLUGIN_FACTORY(InitialClusteringStepFactory);

#endif
