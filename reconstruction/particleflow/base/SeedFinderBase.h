/*
 * Gives seed finding one interface, with the algorithm chosen through the factory. A finder reads
 * the hits and their mask and reports through a separate vector of flags, which the cluster
 * builders later take as their seed mask.
 */
#ifndef RECONSTRUCTION_PARTICLEFLOW_BASE_SEEDFINDERBASE_H
#define RECONSTRUCTION_PARTICLEFLOW_BASE_SEEDFINDERBASE_H

// A seed finder: marks in `seedable` the hits that seed clusters.

#include <string>
#include <vector>

#include "platform/framework/Handle.h"
#include "platform/framework/ParameterSet.h"
#include "platform/framework/PluginFactory.h"
#include "platform/particleflow/PFRecHit.h"

class SeedFinderBase {
public:
  // Takes the parameter set alone, matching the factory signature below; a finder gets no
  // ConsumesCollector.
  explicit SeedFinderBase(const edm::ParameterSet& conf) : algoName_(conf.getParameter<std::string>("algoName")) {}
  virtual ~SeedFinderBase() = default;
  SeedFinderBase(const SeedFinderBase&) = delete;
  SeedFinderBase& operator=(const SeedFinderBase&) = delete;

  // The mask is const here: a finder can respect earlier rejections but cannot add to them.
  virtual void findSeeds(const edm::Handle<reco::PFRecHitCollection>& hits, const std::vector<bool>& mask,
                         std::vector<bool>& seedable) = 0;

  const std::string& name() const { return algoName_; }

private:
  std::string algoName_;
};

using SeedFinderFactory = edmplugin::PluginFactory<SeedFinderBase*(const edm::ParameterSet&)>;
EDM_DECLARE_PLUGIN_FACTORY(SeedFinderFactory);

#endif
