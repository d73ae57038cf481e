// The fast shower simulation as a module: reads the generator event and puts the simulated
// calorimeter hits of each section (std::vector<PCaloHit> under "VexelHitsEE",
// "VexelHitsHEfront", "VexelHitsHEback" and "VexelHitsProw"), the simulated tracks and the
// simulated vertices (std::vector<SimTrack>, std::vector<SimVertex>, empty instance label) and
// the calorimeter truth of every particle that reached the calorimeter (std::vector<SimCluster>,
// empty instance label; see SimClusterMaker.h).
// Section geometries come from IdealGeometryRecord at each run start; random numbers from the
// stream's engine.
//
//   "g4SimHits": { "@type": "FastShowerSimProducer", "generator": "generator" }

#include <array>
#include <memory>

#include "platform/dataformats/HepMCProduct.h"
#include "platform/fastsim/FastShowerSimulator.h"
#include "platform/fastsim/SimClusterMaker.h"
#include "platform/framework/ModuleFactory.h"
#include "platform/framework/RandomNumberGenerator.h"
#include "platform/framework/Records.h"
#include "platform/framework/Service.h"
#include "platform/geometry/VexelDetectorGeometry.h"
#include "platform/geometry/VexelGeometry.h"

class FastShowerSimProducer : public edm::stream::EDProducer<> {
public:
  using Simulator = vexfastsim::FastShowerSimulator;

  explicit FastShowerSimProducer(const edm::ParameterSet& ps)
      : simulator_(ps),
        generatorToken_(consumes<edm::HepMCProduct>(ps.getParameter<edm::InputTag>("generator"))),
        trackToken_(produces<std::vector<SimTrack>>()),
        vertexToken_(produces<std::vector<SimVertex>>()),
        simClusterToken_(produces<std::vector<SimCluster>>()) {
    for (int s = 0; s < kN; ++s) {
      hitTokens_[s] = produces<std::vector<PCaloHit>>("VexelHits" + Simulator::sectionNames()[s]);
      geometryTokens_[s] = esConsumes<VexelGeometry, IdealGeometryRecord, edm::Transition::BeginRun>(
          edm::ESInputTag("", kLabels[s]));
    }
  }

  void beginRun(const edm::Run&, const edm::EventSetup& es) override {
    std::array<const VexelGeometry*, kN> geometry{};
    for (int s = 0; s < kN; ++s)
      geometry[s] = &es.getData(geometryTokens_[s]);
    simulator_.setGeometry(geometry);
  }

  void produce(edm::Event& event, const edm::EventSetup&) override {
    const auto& generated = event.get(generatorToken_);
    edm::Service<edm::RandomNumberGenerator> rng;
    if (generated.GetEvent())
      simulator_.simulate(*generated.GetEvent(), rng->getEngine(event.streamID()), output_);
    else
      output_.clear();
    auto simClusters = std::make_unique<std::vector<SimCluster>>();
    simClusterMaker_.make(simulator_, output_, *simClusters);
    for (int s = 0; s < kN; ++s)
      event.put(hitTokens_[s], std::make_unique<std::vector<PCaloHit>>(std::move(output_.hits[s])));
    event.put(trackToken_, std::make_unique<std::vector<SimTrack>>(std::move(output_.tracks)));
    event.put(vertexToken_, std::make_unique<std::vector<SimVertex>>(std::move(output_.vertices)));
    event.put(simClusterToken_, std::move(simClusters));
  }

private:
  static constexpr int kN = Simulator::kNSections;
  static constexpr std::array<const char*, kN> kLabels = {
      VexelDetectorGeometry::kEELabel, VexelDetectorGeometry::kHSiLabel, VexelDetectorGeometry::kHScLabel,
      VexelDetectorGeometry::kProwLabel};
  Simulator simulator_;
  Simulator::Output output_;
  vexfastsim::SimClusterMaker simClusterMaker_;
  edm::EDGetTokenT<edm::HepMCProduct> generatorToken_;
  edm::EDPutTokenT<std::vector<SimTrack>> trackToken_;
  edm::EDPutTokenT<std::vector<SimVertex>> vertexToken_;
  edm::EDPutTokenT<std::vector<SimCluster>> simClusterToken_;
  std::array<edm::EDPutTokenT<std::vector<PCaloHit>>, kN> hitTokens_;
  std::array<edm::ESGetToken<VexelGeometry, IdealGeometryRecord>, kN> geometryTokens_;
};

EDM_REGISTER_MODULE(FastShowerSimProducer);
