// "HEFRecHitGPUtoSoA": brings the front hadronic calibrated block of the device product back into
// a pinned host product. External work: acquire enqueues the copy on the stream that follows the
// producer's kernel; produce, called once the copy has completed, puts the host product.

#include <memory>

#include "platform/framework/ModuleFactory.h"
#include "platform/gpu/Context.h"
#include "reconstruction/local/gpurechit/KernelManagerVexelRecHit.h"
#include "reconstruction/local/gpurechit/VexRecHitProducts.h"

class HEFRecHitGPUtoSoA : public edm::stream::EDProducer<edm::ExternalWork> {
public:
  explicit HEFRecHitGPUtoSoA(const edm::ParameterSet& ps)
      : recHitGPUToken_(
            consumes<vyr::cuda::Product<VexRecHitGPUProduct>>(ps.getParameter<edm::InputTag>("HEFRecHitGPUTok"))),
        recHitCPUSoAToken_(produces<VexRecHitCPUProduct>()) {}

  void acquire(const edm::Event& event, const edm::EventSetup&, edm::WaitingTaskWithArenaHolder holder) override {
    vyr::cuda::ScopedContextAcquire ctx{event.streamID(), holder};
    const VexRecHitGPUProduct& device = ctx.get(event.get(recHitGPUToken_));
    prod_ = std::make_unique<VexRecHitCPUProduct>(device.nHits(), ctx.stream());
    if (device.nHits() == 0)
      return;
    KernelManagerVexelRecHit km(prod_->view(), device.constView());
    km.transfer_soa_to_host(ctx.stream());
  }

  void produce(edm::Event& event, const edm::EventSetup&) override { event.put(recHitCPUSoAToken_, std::move(prod_)); }

private:
  edm::EDGetTokenT<vyr::cuda::Product<VexRecHitGPUProduct>> recHitGPUToken_;
  edm::EDPutTokenT<VexRecHitCPUProduct> recHitCPUSoAToken_;
  std::unique_ptr<VexRecHitCPUProduct> prod_;
};

EDM_REGISTER_MODULE(HEFRecHitGPUtoSoA);
