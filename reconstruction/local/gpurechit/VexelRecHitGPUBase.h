#ifndef RECONSTRUCTION_LOCAL_GPURECHIT_VEXELRECHITGPUBASE_H
#define RECONSTRUCTION_LOCAL_GPURECHIT_VEXELRECHITGPUBASE_H

// What the three GPU hit producers share: the configured vectors are checked against the fixed
// arrays of the section's constant record and packed into it once; per event the uncalibrated
// hits are packed into a pinned block, and the block copy and the section kernel are enqueued on
// the event's stream, filling the device block of the event product. The host does not wait.
//
// A vector of the wrong size is reported under "WrongSize" and refused: calibrating with a
// truncated table would give wrong energies without a sign.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "platform/dataformats/VexRecHitCollections.h"
#include "platform/framework/Exception.h"
#include "platform/framework/MessageLogger.h"
#include "platform/framework/ModuleFactory.h"
#include "platform/gpu/Context.h"
#include "platform/gpu/Memory.h"
#include "reconstruction/local/gpurechit/KernelManagerVexelRecHit.h"
#include "reconstruction/local/gpurechit/VexRecHitConstantData.h"
#include "reconstruction/local/gpurechit/VexRecHitProducts.h"

namespace vexelgpu {

  // Logs the wrong size under "WrongSize", then refuses the configuration with the same text.
  [[noreturn]] inline void refuseWrongSize(const std::string& text) {
    edm::LogError("WrongSize") << text;
    throw vyr::Exception("WrongSize") << text;
  }

  // The first vector whose size differs from its array is reported, and only that one.
  inline void checkSizes(const VexConstantVectorData& v, std::size_t perType, std::size_t weights) {
    const std::pair<const char*, const std::vector<double>*> lists[] = {
        {"fCPerMIP", &v.fCPerMIP_}, {"cce", &v.cce_}, {"noise_fC", &v.noise_fC_}, {"rcorr", &v.rcorr_}};
    for (const auto& [name, list] : lists)
      if (list->size() != perType)
        refuseWrongSize("The '" + std::string(name) + "' array must be of size " + std::to_string(perType) +
                        " to hold the configuration data, but is of size " + std::to_string(list->size()));
    if (v.weights_.size() != weights)
      refuseWrongSize("The 'weights' array must be of size " + std::to_string(weights) +
                      " to hold the configuration data, but is of size " + std::to_string(v.weights_.size()));
  }

  // The hits into the pinned uncalibrated block, in collection order; the aux word is not carried.
  inline void packUncalibrated(const VexUncalibratedRecHitCollection& hits, const VexUncalibRecHitSoA& v) {
    uint32_t i = 0;
    for (const VexUncalibratedRecHit& h : hits) {
      v.amplitude_[i] = h.amplitude();
      v.pedestal_[i] = h.pedestal();
      v.jitter_[i] = h.jitter();
      v.chi2_[i] = h.chi2();
      v.OOTamplitude_[i] = h.outOfTimeEnergy();
      v.OOTchi2_[i] = h.outOfTimeChi2();
      v.flags_[i] = h.flags();
      v.aux_[i] = 0;
      v.id_[i] = h.id().rawId();
      ++i;
    }
  }

  template <typename T>
  class VexelRecHitGPUBase : public edm::stream::EDProducer<> {
  public:
    using Product = vyr::cuda::Product<VexRecHitGPUProduct>;

  protected:
    VexelRecHitGPUBase(const edm::ParameterSet& ps, const char* inputName, const char* moduleName)
        : uncalibRecHitCPUToken_(consumes<VexUncalibratedRecHitCollection>(ps.getParameter<edm::InputTag>(inputName))),
          recHitGPUToken_(produces<Product>()),
          moduleName_(moduleName) {}

    void setConstants(const T& data, const VexConstantVectorData& vdata) {
      kcdata_ = std::make_unique<KernelConstantData<T>>(data, vdata);
    }
    KernelConstantData<T>& constants() { return *kcdata_; }

  public:
    void produce(edm::Event& event, const edm::EventSetup&) override {
      vyr::cuda::ScopedContextProduce ctx{event.streamID()};
      const auto& hits = event.get(uncalibRecHitCPUToken_);
      const uint32_t n = uint32_t(hits.size());
      if (n == 0) {
        edm::LogError(moduleName_) << "WARNING: no input hits!";
        ctx.emplace(event, recHitGPUToken_);
        return;
      }
      VexRecHitGPUProduct calib(n, ctx.stream());
      d_uncalib_ = VexUncalibRecHitDevice(n, ctx.stream());
      auto block = vyr::cuda::make_host_unique<std::byte[]>(std::size_t(kUncalibBytesPerHit) * paddedLength(n),
                                                            ctx.stream());
      const VexUncalibRecHitSoA h_view = uncalibView(block.get(), n, paddedLength(n));
      packUncalibrated(hits, h_view);
      h_uncalib_ = std::move(block);

      KernelManagerVexelRecHit km(h_view, d_uncalib_.view(), calib.view());
      km.run_kernels(kcdata_.get(), ctx.stream());
      ctx.emplace(event, recHitGPUToken_, std::move(calib));
    }

  private:
    edm::EDGetTokenT<VexUncalibratedRecHitCollection> uncalibRecHitCPUToken_;
    edm::EDPutTokenT<Product> recHitGPUToken_;
    const char* moduleName_;
    std::unique_ptr<KernelConstantData<T>> kcdata_;
    VexUncalibRecHitDevice d_uncalib_;
    vyr::cuda::host_unique_ptr<std::byte[]> h_uncalib_;
  };

  // The silicon sections' parameters into their record and vectors (names with the section's
  // prefix: "VexEE" or "VexHEF").
  template <typename T>
  void readSilicon(const edm::ParameterSet& ps, const std::string& prefix, T& data, VexConstantVectorData& v) {
    data.keV2DIGI_ = ps.getParameter<double>(prefix + "_keV2DIGI");
    data.xmin_ = float(ps.getParameter<double>("minValSiPar"));
    data.xmax_ = float(ps.getParameter<double>("maxValSiPar"));
    data.aterm_ = float(ps.getParameter<double>("noiseSiPar"));
    data.cterm_ = float(ps.getParameter<double>("constSiPar"));
    v.fCPerMIP_ = ps.getParameter<std::vector<double>>(prefix + "_fCPerMIP");
    v.cce_ = ps.getParameter<edm::ParameterSet>(prefix + "_cce").getParameter<std::vector<double>>("values");
    v.noise_fC_ = ps.getParameter<edm::ParameterSet>(prefix + "_noise_fC").getParameter<std::vector<double>>("values");
    v.rcorr_ = ps.getParameter<std::vector<double>>("rcorr");
    v.weights_ = ps.getParameter<std::vector<double>>("weights");
    data.uncalib2GeV_ = uncalib2GeV(data.keV2DIGI_);
  }

}  // namespace vexelgpu

#endif
