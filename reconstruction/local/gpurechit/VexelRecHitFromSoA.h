#ifndef RECONSTRUCTION_LOCAL_GPURECHIT_VEXELRECHITFROMSOA_H
#define RECONSTRUCTION_LOCAL_GPURECHIT_VEXELRECHITFROMSOA_H

// Unpacks a host calibrated block into calibrated hits, one per element in array order (the
// order of the uncalibrated hits the GPU producer read), flags 0. Shared by the EE and HEF
// converters, which differ only in the name of their input parameter.

#include <memory>

#include "platform/dataformats/VexRecHitCollections.h"
#include "platform/framework/ModuleFactory.h"
#include "reconstruction/local/gpurechit/VexRecHitProducts.h"

namespace vexelgpu {

  inline void unpackRecHits(const VexRecHitCPUProduct& product, VexRecHitCollection& out) {
    const ConstVexRecHitSoA v = product.constView();
    out.reserve(product.nHits());
    for (uint32_t i = 0; i < product.nHits(); ++i)
      out.push_back(
          VexRecHit(DetId(v.id_[i]), v.energy_[i], v.time_[i], 0, v.flagBits_[i], float(v.son_[i]), v.timeError_[i]));
  }

  class VexelRecHitFromSoABase : public edm::stream::EDProducer<> {
  public:
    VexelRecHitFromSoABase(const edm::ParameterSet& ps, const char* inputName)
        : recHitSoAToken_(consumes<VexRecHitCPUProduct>(ps.getParameter<edm::InputTag>(inputName))),
          recHitCollectionToken_(produces<VexRecHitCollection>()) {}

    void produce(edm::Event& event, const edm::EventSetup&) override {
      auto hits = std::make_unique<VexRecHitCollection>();
      unpackRecHits(event.get(recHitSoAToken_), *hits);
      event.put(recHitCollectionToken_, std::move(hits));
    }

  private:
    edm::EDGetTokenT<VexRecHitCPUProduct> recHitSoAToken_;
    edm::EDPutTokenT<VexRecHitCollection> recHitCollectionToken_;
  };

}  // namespace vexelgpu

#endif
