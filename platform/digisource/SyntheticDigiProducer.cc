// Synthetic digis as event products, one VexFrameCollection per section under the instance
// labels "EE", "HEfront", "HEback" and "Prow" (see SyntheticDigiMaker.h for the parameters).
// A section with "enabled": false is neither declared nor put. The section geometries come
// from IdealGeometryRecord at each run start; random numbers from the stream's engine.
//
//   "digis": { "@type": "SyntheticDigiProducer",
//              "showers": [ { "eta": 2.0, "phi": 0.3, "energy": 60.0 } ],
//              "EE": { "noiseOccupancy": 0.01 } }

#include <array>
#include <memory>

#include "platform/digisource/SyntheticDigiMaker.h"
#include "platform/framework/ModuleFactory.h"
#include "platform/framework/ModuleKinds.h"
#include "platform/framework/RandomNumberGenerator.h"
#include "platform/framework/Records.h"
#include "platform/framework/Service.h"
#include "platform/geometry/VexelDetectorGeometry.h"
#include "platform/geometry/VexelGeometry.h"

class SyntheticDigiProducer : public edm::stream::EDProducer<> {
public:
  explicit SyntheticDigiProducer(const edm::ParameterSet& ps) : maker_(ps) {
    for (int s = 0; s < kN; ++s) {
      if (!maker_.enabled(s))
        continue;
      putTokens_[s] = produces<VexFrameCollection>(vexel::SyntheticDigiMaker::sectionNames()[s]);
      geometryTokens_[s] = esConsumes<VexelGeometry, IdealGeometryRecord, edm::Transition::BeginRun>(
          edm::ESInputTag("", kLabels[s]));
    }
  }

  void beginRun(const edm::Run&, const edm::EventSetup& es) override {
    std::array<const VexelGeometry*, kN> geometry{};
    for (int s = 0; s < kN; ++s)
      if (maker_.enabled(s))
        geometry[s] = &es.getData(geometryTokens_[s]);
    maker_.setGeometry(geometry);
  }

  void produce(edm::Event& event, const edm::EventSetup&) override {
    edm::Service<edm::RandomNumberGenerator> rng;
    std::array<VexFrameCollection, kN> digis;
    maker_.make(rng->getEngine(event.streamID()), digis);
    for (int s = 0; s < kN; ++s)
      if (maker_.enabled(s))
        event.put(putTokens_[s], std::make_unique<VexFrameCollection>(std::move(digis[s])));
  }

private:
  static constexpr int kN = vexel::SyntheticDigiMaker::kNSections;
  static constexpr std::array<const char*, kN> kLabels = {
      VexelDetectorGeometry::kEELabel, VexelDetectorGeometry::kHSiLabel, VexelDetectorGeometry::kHScLabel,
      VexelDetectorGeometry::kProwLabel};
  vexel::SyntheticDigiMaker maker_;
  std::array<edm::EDPutTokenT<VexFrameCollection>, kN> putTokens_;
  std::array<edm::ESGetToken<VexelGeometry, IdealGeometryRecord>, kN> geometryTokens_;
};

EDM_REGISTER_MODULE(SyntheticDigiProducer);
