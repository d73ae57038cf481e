// The whole chain on single photons: particle gun, fast simulation, digitization of the four
// sections and the trigger chain up to the 3D clusters, on the default detector. For 10, 50 and
// 200 GeV photons on both endcaps the mean energy of the leading 3D cluster of the photon's endcap
// (0 when there is none) over the gun energy is printed as a table; at 50 GeV, where the default
// trigger-cell energy scale is set, it must be within 5% of 1.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "platform/testing/JobHarness.h"
#include "trigger/dataformats/BXVector.h"
#include "trigger/dataformats/VexelCluster.h"
#include "trigger/dataformats/VexelMulticluster.h"
#include "trigger/dataformats/VexelTriggerCell.h"

namespace {

  // The energy of the leading 3D cluster on the photon's side (0 when there is none); with
  // CLOSURE_DEBUG set, the energy of each step of the chain on that side is printed too.
  double leadingCluster(const edm::test::EventView& e, int side) {
    auto sum = [&](const auto& c) {
      double s = 0, best = 0;
      for (auto it = c.begin(0); it != c.end(0); ++it)
        if (it->eta() * side > 0) {
          s += it->energy();
          best = std::max(best, it->energy());
        }
      return std::pair{s, best};
    };
    const double best = sum(e.get<BXVector<l1t::VexelMulticluster>>("layer2:VexelBackendLayer2Processor3DClustering"))
                            .second;
    if (std::getenv("CLOSURE_DEBUG"))
      std::printf("event %llu: vfe %.2f concentrator %.2f 2D %.2f 3D leading %.2f\n", e.event(),
                  sum(e.get<BXVector<l1t::VexelTriggerCell>>("vfe:VexelVFEProcessorSums")).first,
                  sum(e.get<BXVector<l1t::VexelTriggerCell>>("concentrator:VexelConcentratorProcessorSelection")).first,
                  sum(e.get<BXVector<l1t::VexelCluster>>("layer1:VexelBackendLayer1Processor2DClustering")).first,
                  best);
    return best;
  }

  double meanResponse(double energy, int side, int events) {
    const std::string e = std::to_string(energy);
    const std::string text = R"({ "process": "CLOSURE", "maxEvents": )" + std::to_string(events) + R"(,
      "source": { "@type": "EmptySource" },
      "services": { "RandomNumberGeneratorService": { "seed": 314 }, "MessageLogger": { "threshold": "ERROR" } },
      "eventSetup": {
        "@include": [ "../platform/geometry/data/GeometryESProducers.json",
                      "../trigger/frontend/geometry/data/ChainTriggerGeometryESProducer.json" ] },
      "modules": {
        "generator": { "@type": "ParticleGunProducer", "particles": [ { "pdgId": 22 } ],
                       "energyRange": [)" +
                             e + ", " + e + R"(], "etaRange": [1.9, 2.5],
                       "endcaps": ")" +
                             (side > 0 ? "positive" : "negative") + R"(" },
        "g4SimHits": { "@type": "FastShowerSimProducer", "generator": "generator" },
        "mix": { "@type": "MixingModule", "digitizers": {
          "vexEE": { "@include": "../digitization/digiproducer/data/VexEE_digitizer.json" },
          "vexHEF": { "@include": "../digitization/digiproducer/data/VexHEF_digitizer.json" },
          "vexHEB": { "@include": "../digitization/digiproducer/data/VexHEB_digitizer.json" } } },
        "vfe": { "@type": "VexelVFEProducer",
                 "eeDigis": "mix:EE", "fhDigis": "mix:HEfront", "bhDigis": "mix:HEback",
                 "ProcessorParameters": {
                   "@include": "../trigger/frontend/vfeproducers/data/VexelVFEProcessorSums.json" } },
        "concentrator": { "@type": "VexelConcentratorProducer", "InputTriggerCells": "vfe:VexelVFEProcessorSums",
          "ProcessorParameters": {
            "@include": "../trigger/frontend/producers/data/VexelConcentratorProcessorSelection.json",
            "Method": [ "thresholdSelect", "thresholdSelect", "thresholdSelect" ] } },
        "layer1": { "@include": "../trigger/backend/producers/data/VexelBackendLayer1Producer.json",
                    "InputTriggerCells": "concentrator:VexelConcentratorProcessorSelection" },
        "layer2": { "@include": "../trigger/backend/layer2producer/data/VexelBackendLayer2Producer.json",
                    "InputCluster": "layer1:VexelBackendLayer1Processor2DClustering" } },
      "path": [ "generator", "g4SimHits", "mix", "vfe", "concentrator", "layer1", "layer2" ] })";
    std::map<unsigned long long, double> leading;
    const std::string dir = std::string(VEXEL_SOURCE_DIR) + "/jobs";
    edm::test::JobHarness(text, dir, dir + "/closure.json")
        .streams(8)
        .loadPlugins()
        .captureFrom(edm::Severity::Error)
        .observe([&](const edm::test::EventView& view) { leading[view.event()] = leadingCluster(view, side); })
        .run();
    double sum = 0;
    for (const auto& [event, energyOut] : leading)
      sum += energyOut;
    return leading.empty() ? 0. : sum / double(leading.size()) / energy;
  }

  TEST(PhotonClosure, TriggerClusterEnergyOfSinglePhotons) {
    std::printf("| photon energy (GeV) | endcap | 3D cluster energy / gun energy |\n|---|---|---|\n");
    const char* only = std::getenv("CLOSURE_ENERGY");
    for (double energy : {10., 50., 200.})
      if (!only || std::atof(only) == energy)
        for (int side : {1, -1}) {
          const double response = meanResponse(
              energy, side, std::getenv("CLOSURE_EVENTS") ? std::atoi(std::getenv("CLOSURE_EVENTS")) : 4);
          std::printf("| %.0f | %s | %.3f |\n", energy, side > 0 ? "+" : "-", response);
          // The scale is set at 50 GeV; thresholds take a part of low-energy showers and the
          // time-over-threshold readout of the dense core reads high at 200 GeV.
          if (energy == 50.)
            EXPECT_NEAR(response, 1., 0.05) << energy << " GeV, endcap " << side;
          else
            EXPECT_NEAR(response, 1., 0.7) << energy << " GeV, endcap " << side;
        }
  }

}  // namespace
