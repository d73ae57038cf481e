/*
 * Gives cluster builders one interface for placing clusters, whichever algorithm does it. A
 * calculator is created through the factory from its parameter set, and is then asked to update
 * one cluster or a whole vector in place. The base holds only configuration, fixed at
 * construction.
 */
#ifndef RECONSTRUCTION_PARTICLEFLOW_BASE_PFCPOSITIONCALCULATORBASE_H
#define RECONSTRUCTION_PARTICLEFLOW_BASE_PFCPOSITIONCALCULATORBASE_H

// A position calculator: recomputes a cluster's position (and, for most, energy, time and
// layer) from its hit fractions. The base reads "minFractionInCalc" and "algoName".

#include <string>
#include <vector>

#include "platform/framework/EventSetup.h"
#include "platform/framework/ModuleBase.h"
#include "platform/framework/ParameterSet.h"
#include "platform/framework/PluginFactory.h"
#include "platform/particleflow/PFCluster.h"

class PFCPositionCalculatorBase {
public:
  PFCPositionCalculatorBase(const edm::ParameterSet& conf, edm::ConsumesCollector&)
      : minFractionInCalc_(float(conf.getParameter<double>("minFractionInCalc"))),
        algoName_(conf.getParameter<std::string>("algoName")) {}
  virtual ~PFCPositionCalculatorBase() = default;
  PFCPositionCalculatorBase(const PFCPositionCalculatorBase&) = delete;
  PFCPositionCalculatorBase& operator=(const PFCPositionCalculatorBase&) = delete;

  virtual void update(const edm::EventSetup&) {}
  // Both forms write their result into the clusters passed in and return nothing; a derived class
  // must supply the two.
  virtual void calculateAndSetPosition(reco::PFCluster& cluster) = 0;
  virtual void calculateAndSetPositions(std::vector<reco::PFCluster>& clusters) = 0;

  const std::string& name() const { return algoName_; }

protected:
  // Narrowed from the configured double to single precision once. The base never applies it; that
  // is left to the derived calculators.
  const float minFractionInCalc_;

private:
  const std::string algoName_;
};

using PFCPositionCalculatorFactory =
    edmplugin::PluginFactory<PFCPositionCalculatorBase*(const edm::ParameterSet&, edm::ConsumesCollector&)>;
EDM_DECLARE_PLUGIN_FACTORY(PFCPositionCalculatorFactory);

#endif
