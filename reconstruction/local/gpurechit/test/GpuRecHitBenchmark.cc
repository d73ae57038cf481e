// Calibrated hits per second of the host-emulated kernels (block copy, kernel and copy back, the
// way a GPU producer and the device-to-host module run them) beside the CPU worker on the same
// uncalibrated hits, for comparison with a later run on a device.

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <random>

#include "platform/dataformats/VexScintillatorDetId.h"
#include "platform/dataformats/VexSiliconDetId.h"
#include "reconstruction/local/gpurechit/test/GpuRecHitTestSupport.h"
#include "reconstruction/local/rechit/VexelRecHitWorkerSimple.h"
#include "reconstruction/local/test/TestSetup.h"

namespace {

  // Also the item count per iteration given to the library, so makeHits must return exactly this
  // many hits.
  constexpr int kHits = 50000;

  // Silicon hits of detector 8 (EE) or 9 (HEF) over three thicknesses and their layers, or tiles.
  std::vector<VexUncalibratedRecHit> makeHits(int det) {
    // Seeding with the detector number gives the kernel and the CPU worker of one section the same
    // hits on every run.
    std::mt19937 rng(det);
    // Rate 1/3, so the amplitudes average 3.
    std::exponential_distribution<float> mips(1.f / 3.f);
    std::uniform_int_distribution<int> cell(0, 7);
    std::vector<VexUncalibratedRecHit> hits;
    for (int i = 0; i < kHits; ++i) {
      // Layers cycle through 1-26 for EE and 1-20 otherwise; for EE, i = 25 gives layer 26 and i =
      // 26 starts again at 1.
      const int layer = 1 + i % (det == 8 ? 26 : 20);
      const uint32_t id = det == 10 ? VexScintillatorDetId(0, layer, 1 + i % 40, 1 + i % 288).rawId()
                                    : VexSiliconDetId(DetId::Detector(det), 1, i % 3, layer, 2, 3, cell(rng), cell(rng))
                                          .rawId();
      // One hit in three gets -1 and the others 1, so both signs occur. The same i % 3 picks the
      // silicon thickness, so -1 falls only on thickness index 0.
      hits.emplace_back(DetId(id), mips(rng), 0.f, i % 3 ? 1.f : -1.f, 0.f);
    }
    return hits;
  }

  // Builds the constant record in code instead of from a configuration, with values that match the
  // CPU worker's JSON below where both have them.
  template <typename T>
  KernelConstantData<T> constants() {
    // Value initialisation zeroes the fields that are not assigned below.
    T d{};
    // The lists follow the member order of VexConstantVectorData. The parentheses in the last one
    // matter: they give 51 entries of 42, where braces would give the two entries 51 and 42.
    VexConstantVectorData v{{1.25, 2.57, 3.88}, {1, 1, 1}, {0.32, 0.39, 0.44}, {1, 1, 1}, std::vector<double>(51, 42.)};
    // The branch must be resolved at compile time: the HEB record has no per-thickness arrays, so
    // packSilicon would not compile for it.
    if constexpr (std::is_same_v<T, VexhebUncalibRecHitConstantData>) {
      vexelgpu::packInto(d.weights_, v.weights_);
      d.noise_MIP_ = 0.2;
      // With hadronic layer L read at 28 + L, the highest generated layer, 20, uses entry 48 of
      // the 51 weights.
      d.layerOffset_ = 28;
    } else {
      vexelgpu::packSilicon(d, v);
      d.xmin_ = 10.f, d.xmax_ = 10000.f, d.aterm_ = 2.5f, d.cterm_ = 0.02f;
      if constexpr (std::is_same_v<T, VexhefUncalibRecHitConstantData>)
        d.layerOffset_ = 28;
    }
    return KernelConstantData<T>(d, v);
  }

  template <typename T>
  void BM_HostEmulatedKernel(benchmark::State& state, int det) {
    // Hits and constants are made before the loop, so only runKernel is timed.
    const auto hits = makeHits(det);
    const auto c = constants<T>();
    for (auto _ : state)
      benchmark::DoNotOptimize(gpurechittest::runKernel(c, hits));
    state.SetItemsProcessed(state.iterations() * kHits);
  }

  void BM_CpuWorker(benchmark::State& state, int det) {
    const auto hits = makeHits(det);
    auto config = nlohmann::json::parse(R"({
      "VexEE_keV2DIGI": 0.044259, "VexEE_fCPerMIP": [1.25, 2.57, 3.88], "VexEE_isSiFE": false,
      "VexHEF_keV2DIGI": 0.044259, "VexHEF_fCPerMIP": [1.25, 2.57, 3.88], "VexHEF_isSiFE": false,
      "VexHEB_keV2DIGI": 0.00166667, "VexHEB_isSiFE": false, "VexProw_keV2DIGI": 0.044259,
      "VexProw_fCPerMIP": [1.25, 2.57], "VexProw_isSiFE": false, "layerProwWeights": [1],
      "thicknessCorrection": [1, 1, 1], "sciThicknessCorrection": 1, "deltasi_index_regemfac": 0,
      "thicknessProwCorrection": [1, 1], "VexEE_noise_fC": { "values": [0.32, 0.39, 0.44] },
      "VexEE_cce": { "values": [1, 1, 1] }, "VexHEF_noise_fC": { "values": [0.32, 0.39, 0.44] },
      "VexHEF_cce": { "values": [1, 1, 1] }, "VexHEB_noise_MIP": { "noise_MIP": 0.2 },
      "VexProw_noise_fC": { "values": [1, 1] }, "VexProw_cce": { "values": [1, 1] },
      "rangeMatch": 1207959552, "rangeMask": 4261412864,
      "noiseSiPar": 2.5, "constSiPar": 0.02, "maxValSiPar": 10000.0, "minValSiPar": 10.0 })");
    // Every entry is 42, as in constants(), so the weight is the same whichever layer the worker
    // looks up.
    config["layerWeights"] = std::vector<double>(60, 42.);
    auto detector = localrecotest::testDetector();
    auto es = localrecotest::makeEventSetup(detector);
    localrecotest::HostModule host;
    VexelRecHitWorkerSimple worker(edm::ParameterSet::fromJsonText(config.dump()), host.consumesCollector());
    // Done once before the loop, so the geometry set-up stays out of the measured time.
    worker.set(es->eventSetup());
    localrecotest::EmptyEvent empty;
    VexRecHitCollection out;
    out.reserve(kHits);
    for (auto _ : state) {
      // Without this the output would grow by kHits on each iteration, past the reserved size.
      out.clear();
      for (const auto& h : hits)
        worker.run(empty.event, h, out);
      benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kHits);
  }

}  // namespace

namespace {
  // BENCHMARK registers a function that takes only the state, so these wrappers bind the record
  // type and the detector number. The two must agree: 8 with EE, 9 with HEF, 10 with HEB.
  void BM_HostEmulatedKernelEE(benchmark::State& s) { BM_HostEmulatedKernel<VexeeUncalibRecHitConstantData>(s, 8); }
  void BM_HostEmulatedKernelHEF(benchmark::State& s) { BM_HostEmulatedKernel<VexhefUncalibRecHitConstantData>(s, 9); }
  void BM_HostEmulatedKernelHEB(benchmark::State& s) { BM_HostEmulatedKernel<VexhebUncalibRecHitConstantData>(s, 10); }
}  // namespace

BENCHMARK(BM_HostEmulatedKernelEE)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostEmulatedKernelHEF)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostEmulatedKernelHEB)->Unit(benchmark::kMillisecond);
// The capture form passes the detector number as the extra argument and adds the section to the
// benchmark's name.
BENCHMARK_CAPTURE(BM_CpuWorker, EE, 8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CpuWorker, HEF, 9)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CpuWorker, HEB, 10)->Unit(benchmark::kMillisecond);
