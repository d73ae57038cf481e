/*
 * Defines the interface between topological clusters and final clusters, together with the state
 * that builders share. A builder is created through the factory, receives const clusters and a
 * seed mask, and writes its result to a separate output vector. Its counters can be zeroed with
 * reset and are read through the accessors or the stream operator.
 */
#ifndef RECONSTRUCTION_PARTICLEFLOW_BASE_PFCLUSTERBUILDERBASE_H
#define RECONSTRUCTION_PARTICLEFLOW_BASE_PFCLUSTERBUILDERBASE_H

// A cluster builder: turns the initial clusters into the final ones. The base reads
// "minFractionToKeep", "algoName" and, when present, the position calculator "positionCalc",
// which it owns.

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/framework/EventSetup.h"
#include "platform/framework/ModuleBase.h"
#include "platform/framework/ParameterSet.h"
#include "platform/framework/PluginFactory.h"
#include "platform/particleflow/PFCluster.h"
#include "reconstruction/particleflow/base/PFCPositionCalculatorBase.h"

class PFClusterBuilderBase {
public:
  PFClusterBuilderBase(const edm::ParameterSet& conf, edm::ConsumesCollector& cc);
  virtual ~PFClusterBuilderBase() = default;
  PFClusterBuilderBase(const PFClusterBuilderBase&) = delete;
  PFClusterBuilderBase& operator=(const PFClusterBuilderBase&) = delete;

  virtual void update(const edm::EventSetup&) {}
  // The seedable mask is indexed by hit key, the index isSeedable checks against its size; it is
  // not indexed by position within a cluster.
  virtual void buildClusters(const std::vector<reco::PFCluster>& topos, const std::vector<bool>& seedable,
                             std::vector<reco::PFCluster>& output) = 0;

  void reset() { nSeeds_ = nClustersFound_ = 0; }
  unsigned nSeeds() const { return nSeeds_; }
  unsigned nClustersFound() const { return nClustersFound_; }
  const std::string& algoName() const { return algoName_; }
  // Null when the configuration had no "positionCalc". The builder keeps ownership, so the pointer
  // must not outlive it.
  const PFCPositionCalculatorBase* positionCalculator() const { return positionCalc_.get(); }

  friend std::ostream& operator<<(std::ostream& o, const PFClusterBuilderBase& a);

protected:
  // The base only zeroes and reports these counters; a derived builder has to raise them, or the
  // summary shows 0.
  unsigned nSeeds_ = 0, nClustersFound_ = 0;
  // Kept in single precision; pruneClusters takes it as a float and widens it to double for its
  // comparison.
  const float minFractionToKeep_;
  std::unique_ptr<PFCPositionCalculatorBase> positionCalc_;

private:
  std::string algoName_;
};

using PFClusterBuilderFactory =
    edmplugin::PluginFactory<PFClusterBuilderBase*(const edm::ParameterSet&, edm::ConsumesCollector&)>;
EDM_DECLARE_PLUGIN_FACTORY(PFClusterBuilderFactory);

namespace pfclustering {
  // Creates the position calculator of a nested parameter set by its "algoName".
  std::unique_ptr<PFCPositionCalculatorBase> makePositionCalculator(const edm::ParameterSet& pset,
                                                                    edm::ConsumesCollector& cc);
}  // namespace pfclustering

#endif
