#ifndef MIXING_MIXINGTODB_MIXING2DB_H
#define MIXING_MIXINGTODB_MIXING2DB_H

// Stores the mixing configuration as a conditions payload: at the end of the job the module
// reads its own parameter set into a MixingModuleConfig and writes it through the
// conditions-database output service to the record "MixingRcd", valid from the service's
// current time. It does nothing per event and accepts any parameters (the payload's `read`
// picks what it knows).
//
//   "mix2db": { "@type": "Mixing2DB", "bunchspace": 25, "minBunch": -3, "maxBunch": 3,
//               "input": { "type": "poisson", "averageNumber": 50 } }

#include "platform/framework/ModuleKinds.h"
#include "platform/framework/ParameterSet.h"
#include "platform/framework/ParameterSetDescription.h"

class Mixing2DB : public edm::one::EDAnalyzer<> {
public:
  explicit Mixing2DB(const edm::ParameterSet& pset);
  ~Mixing2DB() override;

  static void fillDescriptions(edm::ConfigurationDescriptions& descriptions);

  void beginJob() override {}
  void analyze(const edm::Event&, const edm::EventSetup&) override {}
  void endJob() override;

private:
  edm::ParameterSet config_;
};

#endif
