// The whole chain up to calibrated hits: single photons from the particle gun, the fast shower
// simulation, digitization with the default digitizer blocks and the local reconstruction with
// the default reconstruction blocks, on the default detector. The summed calibrated energy must
// give back the gun energy; the hits must not depend on the number of streams.
//
// The closure runs without electronic noise: the digitizers' start-of-life noise puts tens of
// thousands of noise hits over the whole detector (mostly in the thin 120 um cells, whose
// threshold is about two noise widths), several hundred GeV per event, which no event sum can
// separate from a photon; the disabled report below shows it.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/dataformats/HepMCProduct.h"
#include "platform/dataformats/VexRecHitCollections.h"
#include "platform/framework/Records.h"
#include "platform/geometry/CaloGeometry.h"
#include "platform/geometry/RecHitTools.h"
#include "platform/testing/JobHarness.h"

namespace {

  struct EventEnergy {
    double gun = 0, cone = 0, all = 0;
    std::size_t hits = 0;
    std::vector<std::tuple<uint32_t, float, float, float>> hitList;  // id, energy, time, time error
  };

  // The gun energy, and the calibrated energy in all and around the photon, of one live event.
  EventEnergy recordEvent(const edm::test::EventView& e) {
    edm::ESHandle<CaloGeometry> geometry;
    e.eventSetup().get<CaloGeometryRecord>().get(geometry);
    vexel::RecHitTools tools;
    tools.setGeometry(*geometry);
    EventEnergy r;
    double eta = 0, phi = 0;
    for (const auto& p : e.get<edm::HepMCProduct>("generator").GetEvent()->hepmc3().particles())
      if (p->status() == 1) {
        r.gun += p->momentum().e();
        eta = p->momentum().eta();
        phi = p->momentum().phi();
      }
    for (const std::string s : {"VexEERecHits", "VexHEFRecHits", "VexHEBRecHits", "VexProwRecHits"})
      for (const VexRecHit& h : e.get<VexRecHitCollection>("VexelRecHit:" + s)) {
        ++r.hits;
        r.all += h.energy();
        const GlobalPoint pos = tools.getPosition(h.id());
        const double dphi = std::remainder(double(pos.phi()) - phi, 2 * M_PI);
        if (std::hypot(double(pos.eta()) - eta, dphi) < 0.3)
          r.cone += h.energy();
        r.hitList.emplace_back(h.id().rawId(), h.energy(), h.time(), h.timeError());
      }
    return r;
  }

  // A default digitizer block; without noise, its noise values are 0.
  nlohmann::json digitizer(const std::string& src, const char* name, bool noise) {
    auto block = nlohmann::json::parse(
        edm::ParameterSet::fromFile(src + "/digitization/digiproducer/data/Vex" + name + "_digitizer.json").dump());
    if (!noise) {
      auto& cfg = block["digiCfg"];
      if (cfg.contains("noise"))
        cfg["noise"]["noise_MIP"] = 0.0;
      else
        cfg["noise_fC"]["values"] = {0.0, 0.0, 0.0};
    }
    return block;
  }

  // Single photons of one energy on the default detector (or the small test detector).
  std::map<unsigned long long, EventEnergy> runChain(double energy, int events, int streams, bool noise,
                                                     bool testDetector = false) {
    const std::string src = VEXEL_SOURCE_DIR;
    nlohmann::json job = nlohmann::json::parse(R"({ "process": "CHAIN",
      "services": { "RandomNumberGeneratorService": { "seed": 2150 }, "MessageLogger": { "threshold": "WARNING" } },
      "eventSetup": { "@include": ")" + src + R"(/platform/geometry/data/GeometryESProducers.json" },
      "modules": {
        "generator": { "@type": "ParticleGunProducer", "particles": [ { "pdgId": 22, "multiplicity": 1 } ] },
        "g4SimHits": { "@type": "FastShowerSimProducer", "generator": "generator" },
        "mix": { "@type": "MixingModule" },
        "VexelUncalibRecHit": { "@include": ")" +
                                               src + R"(/reconstruction/local/data/VexelUncalibRecHitProducer.json",
          "VexEEdigiCollection": "mix:EE", "VexHEFdigiCollection": "mix:HEfront",
          "VexHEBdigiCollection": "mix:HEback", "VexProwdigiCollection": "mix:Prow" },
        "VexelRecHit": { "@include": ")" + src +
                                               R"(/reconstruction/local/data/VexelRecHitProducer.json" } },
      "path": [ "generator", "g4SimHits", "mix", "VexelUncalibRecHit", "VexelRecHit" ] })");
    job["maxEvents"] = events;
    auto& gun = job["modules"]["generator"];
    gun["energyRange"] = {energy, energy};
    gun["etaRange"] = testDetector ? nlohmann::json{2.7, 3.2} : nlohmann::json{1.8, 2.6};
    for (const auto& [label, name] :
         {std::pair{"vexEE", "EE"}, {"vexHEF", "HEF"}, {"vexHEB", "HEB"}, {"vexProw", "Prow"}})
      job["modules"]["mix"]["digitizers"][label] = digitizer(src, name, noise);
    if (testDetector)
      for (const char* label : {"vexelEEGeometry", "vexelHSiGeometry", "vexelHScGeometry", "vexelProwGeometry"})
        job["eventSetup"][label] = {{"@type", "VexelGeometryESProducer"}, {"description", "VexelGeometryTest.json"}};
    if (testDetector) {
      job["eventSetup"]["vexelEEGeometry"]["name"] = "VexelEESensitive";
      job["eventSetup"]["vexelHSiGeometry"]["name"] = "VexelHESiliconSensitive";
      job["eventSetup"]["vexelHScGeometry"]["name"] = "VexelHEScintillatorSensitive";
      job["eventSetup"]["vexelProwGeometry"]["name"] = "VexelProwSensitive";
    }
    std::map<unsigned long long, EventEnergy> out;
    edm::test::JobHarness(job.dump(), src + "/platform/geometry/data", "chain.json")
        .streams(streams)
        .observe([&](const edm::test::EventView& e) { out[e.event()] = recordEvent(e); })
        .run();
    return out;
  }

  struct Closure {
    double mean, rms, coneMean, hits;
  };
  Closure closure(const std::map<unsigned long long, EventEnergy>& events) {
    double sum = 0, sum2 = 0, cone = 0, hits = 0;
    for (const auto& [n, r] : events) {
      sum += r.all / r.gun;
      sum2 += (r.all / r.gun) * (r.all / r.gun);
      cone += r.cone / r.gun;
      hits += double(r.hits);
    }
    const double n = double(events.size());
    return {sum / n, std::sqrt(std::max(0., sum2 / n - (sum / n) * (sum / n))), cone / n, hits / n};
  }

  // Without noise every hit belongs to the photon: the event's summed calibrated energy over the
  // gun energy, 3 photons per energy.
  TEST(LocalRecoChain, PhotonEnergyComesBack) {
    std::printf("  %8s %8s %14s %10s %10s\n", "E (GeV)", "events", "event sum / E", "rms", "hits");
    for (double energy : {10., 50., 200.}) {
      const auto events = runChain(energy, 3, 3, false);
      ASSERT_EQ(events.size(), 3u);
      for (const auto& [n, r] : events) {
        ASSERT_DOUBLE_EQ(r.gun, energy);
        EXPECT_NEAR(r.all / r.gun, 1., 0.05) << energy << " GeV, event " << n;
        EXPECT_NEAR(r.cone, r.all, 0.01 * r.all) << "a noiseless event has its energy around the photon";
      }
      const Closure c = closure(events);
      std::printf("  %8.0f %8zu %14.4f %10.4f %10.0f\n", energy, events.size(), c.mean, c.rms, c.hits);
      EXPECT_NEAR(c.mean, 1., 0.03) << energy << " GeV";
    }
  }

  // With the digitizers' start-of-life noise: the noise hits of the whole detector dominate the
  // event sum; the table shows the sum in the cone around the photon. A report, run by hand:
  //   local-reco-chain_test --gtest_also_run_disabled_tests --gtest_filter=*Noise*
  TEST(LocalRecoChain, DISABLED_WithStartOfLifeNoise) {
    std::printf("  %8s %8s %14s %14s %10s\n", "E (GeV)", "events", "event sum / E", "cone sum / E", "hits");
    for (double energy : {10., 50., 200.}) {
      const Closure c = closure(runChain(energy, 3, 3, true));
      std::printf("  %8.0f %8d %14.3f %14.4f %10.0f\n", energy, 3, c.mean, c.coneMean, c.hits);
    }
  }

  // The chain on the small test detector, with noise: the same hits on 1 and 8 streams.
  TEST(LocalRecoChain, SameHitsOnOneAndEightStreams) {
    const auto one = runChain(50., 16, 1, true, true);
    const auto eight = runChain(50., 16, 8, true, true);
    ASSERT_EQ(one.size(), 16u);
    ASSERT_EQ(eight.size(), 16u);
    std::size_t hits = 0;
    for (const auto& [n, r] : one) {
      hits += r.hitList.size();
      EXPECT_EQ(r.hitList, eight.at(n).hitList) << "event " << n;
    }
    EXPECT_GT(hits, 16u * 10);
  }

}  // namespace
