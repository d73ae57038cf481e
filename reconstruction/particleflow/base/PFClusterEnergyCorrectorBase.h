#ifndef RECONSTRUCTION_PARTICLEFLOW_BASE_PFCLUSTERENERGYCORRECTORBASE_H
#define RECONSTRUCTION_PARTICLEFLOW_BASE_PFCLUSTERENERGYCORRECTORBASE_H

// An energy corrector: corrects the energies of final clusters in place. The system ships none;
// a corrector is created from its parameter set alone.

#include <string>
#include <vector>

#include "platform/framework/EventSetup.h"
#include "platform/framework/ParameterSet.h"
#include "platform/framework/PluginFactory.h"
#include "platform/particleflow/PFCluster.h"

class PFClusterEnergyCorrectorBase {
public:
  explicit PFClusterEnergyCorrectorBase(const edm::ParameterSet& conf)
      : algoName_(conf.getUntrackedParameter<std::string>("algoName", "")) {}
  virtual ~PFClusterEnergyCorrectorBase() = default;
  PFClusterEnergyCorrectorBase(const PFClusterEnergyCorrectorBase&) = delete;
  PFClusterEnergyCorrectorBase& operator=(const PFClusterEnergyCorrectorBase&) = delete;

  // Event-setup refresh and a one-cluster form; the cluster producer calls neither.
  virtual void update(const edm::EventSetup&) {}
  virtual void correctEnergy(reco::PFCluster&) {}
  virtual void correctClusterEnergies(std::vector<reco::PFCluster>& clusters) = 0;

  const std::string& name() const { return algoName_; }

private:
  std::string algoName_;
};

using PFClusterEnergyCorrectorFactory =
    edmplugin::PluginFactory<PFClusterEnergyCorrectorBase*(const edm::ParameterSet&)>;
EDM_DECLARE_PLUGIN_FACTORY(PFClusterEnergyCorrectorFactory);

#endif
