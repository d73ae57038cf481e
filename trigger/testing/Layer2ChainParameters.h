#ifndef TRIGGER_TESTING_LAYER2CHAINPARAMETERS_H
#define TRIGGER_TESTING_LAYER2CHAINPARAMETERS_H

// The layer-2 processor's parameters as the chain over the synthetic showers runs it (test and
// benchmark): histogram seeding in (r/z, phi), histogram clustering with the BDT identification,
// and the EM interpretation over the test detector's layers.
//
//   auto processor = make(l2test::chainLayer2Parameters(multiclusteringParameters("Histo"), "NearestNeighbour"));

#include <string>
#include <vector>

#include "platform/framework/ParameterSet.h"
#include "trigger/testing/Layer2TestSetup.h"
#include "trigger/testing/SyntheticShowers.h"

namespace l2test {

  inline edm::ParameterSet chainLayer2Parameters(edm::ParameterSet c3d, const std::string& association) {
    edm::ParameterSet seeding = seedingParameters("HistoMaxC3d", "RPhi", 20, 120);
    seeding.addParameter<double>("kROverZMin", 0.08);
    seeding.addParameter<double>("kROverZMax", 0.58);
    seeding.addParameter<std::vector<unsigned>>("binSumsHisto",
                                                {9, 9, 9, 7, 7, 7, 7, 5, 5, 5, 5, 5, 5, 3, 3, 3, 3, 3, 3, 3});
    seeding.addParameter<double>("threshold_histo_multicluster", 2.);
    seeding.addParameter<std::string>("seed_position", "TCWeighted");
    edm::ParameterSet clustering = histoClusteringParameters(association, 0.03, 0.5);
    clustering.addParameter<edm::ParameterSet>("EGIdentification", bdtIdentification());
    c3d.addParameter<edm::ParameterSet>("histoMax_C3d_seeding_parameters", seeding);
    c3d.addParameter<edm::ParameterSet>("histoMax_C3d_clustering_parameters", clustering);
    edm::ParameterSet em;
    em.addParameter<std::string>("type", "VexelTriggerClusterInterpretationEM");
    em.addParameter<std::vector<double>>("layer_containment_corrs", std::vector<double>(kLayers + 1, 1.));
    em.addParameter<std::vector<double>>("scale_correction_coeff", {0., 0.});
    em.addParameter<std::vector<double>>("dr_bylayer", std::vector<double>(kLayers + 1, 0.05));
    edm::ParameterSet p;
    p.addParameter<std::string>("ProcessorName", "VexelBackendLayer2Processor3DClustering");
    p.addParameter<edm::ParameterSet>("C3d_parameters", c3d);
    p.addParameter<std::vector<edm::ParameterSet>>("energy_interpretations", {em});
    return p;
  }

}  // namespace l2test

#endif
