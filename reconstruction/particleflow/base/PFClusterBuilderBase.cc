/*
 * Creates position calculators from nested parameter sets and sets up the common part of a cluster
 * builder with them. It also prints a builder's summary from its counters and the name of its
 * calculator.
 */
#include "reconstruction/particleflow/base/PFClusterBuilderBase.h"

EDM_DEFINE_PLUGIN_FACTORY(PFClusterBuilderFactory, "PFClusterBuilderFactory");

namespace pfclustering {
  std::unique_ptr<PFCPositionCalculatorBase> makePositionCalculator(const edm::ParameterSet& pset,
                                                                    edm::ConsumesCollector& cc) {
    // The same parameter set names the plug-in and configures it.
    return PFCPositionCalculatorFactory::get()->create(pset.getParameter<std::string>("algoName"), pset, cc);
  }
}  // namespace pfclustering

PFClusterBuilderBase::PFClusterBuilderBase(const edm::ParameterSet& conf, edm::ConsumesCollector& cc)
    : minFractionToKeep_(float(conf.getParameter<double>("minFractionToKeep"))),
      algoName_(conf.getParameter<std::string>("algoName")) {
  // Without this parameter set the pointer stays null and construction still succeeds; a builder
  // that cannot work without a calculator has to refuse that itself, for which requirePositionCalc
  // exists.
  if (conf.exists("positionCalc"))
    positionCalc_ = pfclustering::makePositionCalculator(conf.getParameter<edm::ParameterSet>("positionCalc"), cc);
}

std::ostream& operator<<(std::ostream& o, const PFClusterBuilderBase& a) {
  // A builder may have no position calculator of its own: it prints as "none".
  o << "PFClusterBuilder with algo \"" << a.algoName_ << "\" located " << a.nSeeds_ << " seeds and built "
    << a.nClustersFound_ << " PFClusters from those seeds"
    << " using position calculation: " << (a.positionCalc_ ? a.positionCalc_->name() : std::string("none")) << "."
    << std::endl;
  return o;
}
