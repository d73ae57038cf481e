// The calibration kernels on the host emulation, through the kernel manager: launch shape and
// the elements written, the signal-over-noise encoding, time errors, the hits the tables cannot
// serve, and the EE kernel against the CPU calibrated-hit worker.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <random>

#include "platform/dataformats/VexScintillatorDetId.h"
#include "platform/dataformats/VexSiliconDetId.h"
#include "reconstruction/local/gpurechit/VexelRecHitKernelImpl.h"
#include "reconstruction/local/gpurechit/test/GpuRecHitTestSupport.h"
#include "reconstruction/local/rechit/VexelRecHitWorkerSimple.h"
#include "reconstruction/local/test/TestSetup.h"

namespace {

  // Feeds uncalibrated hits with simple constants through runKernel and compares the calibrated
  // block with numbers worked out by hand; one test instead inspects the kernel manager's sizes
  // without launching anything. Constants start as a VexConstantVectorData, are packed into a
  // fixed-size struct and then wrapped in KernelConstantData. Signal over noise comes back as one
  // byte in steps of 1/8, so expected codes are eight times the ratio, cut at 255. The last test
  // takes its reference from the CPU worker, which holds only while both sides are given equal
  // constants.
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kAterm = 5.5f, kCterm = 0.02f, kXmin = 10.f, kXmax = 10000.f;

  // Sensor type 0 has noise equal to its MIP charge and no corrections, and every weight is 1:
  // the signal over noise of a hit is then its amplitude, exactly for powers of two.
  VexConstantVectorData siliconVectors() {
    // The index into the first four lists is the sensor type, so types 0 to 2 exist and type 3
    // runs off the end. The 51 weights make 50 the last valid layer index.
    return {{2.5, 2.5, 3.88}, {1.0, 0.9, 0.8}, {2.5, 2.5, 3.0}, {1.0, 0.9, 1.2}, std::vector<double>(51, 1.0)};
  }
  template <typename T>
  KernelConstantData<T> siliconConstants(VexConstantVectorData v = siliconVectors()) {
    T d{};
    d.xmin_ = kXmin;
    d.xmax_ = kXmax;
    d.aterm_ = kAterm;
    d.cterm_ = kCterm;
    vexelgpu::packSilicon(d, v);
    // The EE instantiation discards this assignment at compile time. With it, hadronic layer 1
    // reads weight 29.
    if constexpr (std::is_same_v<T, VexhefUncalibRecHitConstantData>)
      d.layerOffset_ = 28;
    return KernelConstantData<T>(d, v);
  }
  KernelConstantData<VexhebUncalibRecHitConstantData> hebConstants(std::vector<double> weights) {
    VexhebUncalibRecHitConstantData d{};
    d.noise_MIP_ = 0.25;
    d.layerOffset_ = 28;
    VexConstantVectorData v;
    v.weights_ = std::move(weights);
    // The fixed array is filled from v.weights_ after the move, because the parameter no longer
    // holds the values by then.
    vexelgpu::packInto(d.weights_, v.weights_);
    return KernelConstantData<VexhebUncalibRecHitConstantData>(d, v);
  }

  uint32_t eeId(int type, int layer) { return VexSiliconDetId(DetId::VexelEE, 1, type, layer, 2, 3, 4, 5).rawId(); }
  // Sets both bits of the two-bit type field, so the result has type 3 whatever type the id had
  // before.
  uint32_t withType3(uint32_t raw) { return raw | (3u << 26); }
  VexUncalibratedRecHit hit(uint32_t id, float amplitude, float jitter) {
    // The last two arguments are nonzero and differ from the flag bits the tests expect (1 or 0),
    // so a kernel that merely copied them through would be noticed.
    return VexUncalibratedRecHit(DetId(id), amplitude, 0.f, jitter, 0.f, 7u, 9u);
  }
  // Does no clamping itself: callers pass the ratio already limited to [kXmin, kXmax]. At 10 the
  // first term dominates, sqrt(0.55^2 + 0.02^2) = 0.5504; at 10000 the result is almost the
  // constant 0.02.
  float timeErrorAt(float x) { return std::sqrt((kAterm / x) * (kAterm / x) + kCterm * kCterm); }

  struct Case {
    // Becomes the suffix of the generated test name, so it must be unique among the cases and made
    // of letters, digits or underscores.
    const char* name;
    uint32_t id;
    float amplitude, jitter;
    float energy;
    int son;
    float timeError;
    uint32_t flagBits;
  };

  class EEKernel : public ::testing::TestWithParam<Case> {};

  TEST_P(EEKernel, Table) {
    const Case& c = GetParam();
    const auto run = gpurechittest::runKernel(siliconConstants<VexeeUncalibRecHitConstantData>(),
                                              {hit(c.id, c.amplitude, c.jitter)});
    // The view holds plain pointers into the block owned by run, so run has to stay alive while v
    // is read.
    const VexRecHitSoA v = run.calibrated.view();
    EXPECT_EQ(v.id_[0], c.id);
    // NaN compares unequal to itself, so the float comparison would fail even on the right result.
    if (std::isnan(c.energy))
      EXPECT_TRUE(std::isnan(v.energy_[0]));
    else
      EXPECT_FLOAT_EQ(v.energy_[0], c.energy);
    EXPECT_EQ(v.time_[0], c.jitter);
    EXPECT_EQ(int(v.son_[0]), c.son);
    EXPECT_FLOAT_EQ(v.timeError_[0], c.timeError);
    EXPECT_EQ(v.flagBits_[0], c.flagBits);
  }

  // Energy is amplitude x 0.001 for type 0, since its weight and corrections are 1. Ratio 16 gives
  // code 128 and ratio 40 would give 320, hence 255. For thickness 1 the ratio is 8 / 0.9 = 8.89,
  // and 8 x 8.89 = 71.1 is cut to 71. Time errors use the clamped ratio, so 4, -1 and NaN share
  // the value at kXmin, while a negative time gives -1 whatever the ratio.
  INSTANTIATE_TEST_SUITE_P(
      Cases, EEKernel,
      ::testing::Values(Case{"son40", eeId(0, 3), 40.f, 2.f, 0.04f, 255, timeErrorAt(40.f), 1},
                        Case{"son16", eeId(0, 3), 16.f, 2.f, 0.016f, 128, timeErrorAt(16.f), 1},
                        Case{"sonNaN", eeId(0, 3), kNaN, 2.f, kNaN, 0, timeErrorAt(kXmin), 1},
                        // A negative signal over noise is clamped at 0 (its low byte would read as a large one).
                        Case{"sonNegative", eeId(0, 3), -1.f, 2.f, -0.001f, 0, timeErrorAt(kXmin), 1},
                        Case{"belowXmin", eeId(0, 3), 4.f, 2.f, 0.004f, 32, timeErrorAt(kXmin), 1},
                        Case{"aboveXmax", eeId(0, 3), 32768.f, 2.f, 32.768f, 255, timeErrorAt(kXmax), 1},
                        Case{"negativeTime", eeId(0, 3), 64.f, -1.f, 0.064f, 255, -1.f, 1},
                        // Thickness 1: energy x (1 / 0.9) / 0.9, noise x (1 / 0.9).
                        Case{"thickness1", eeId(1, 3), 8.f, 2.f, 0.008f * ((1.f / 0.9f) / 0.9f), 71, timeErrorAt(kXmin),
                             1},
                        // Sensor type 3 has no table entry: an empty hit without flags.
                        Case{"type3", withType3(eeId(0, 3)), 64.f, 2.f, 0.f, 0, -1.f, 0}),
      [](const auto& info) { return std::string(info.param.name); });

  // A block has 1024 threads but there is a single hit, so the other threads must return without
  // writing. The fill byte left in elements 1 to 31 of the padded arrays proves it.
  TEST(RecHitKernels, OneHitWritesOnlyElementZeroInOneBlock) {
    const auto run = gpurechittest::runKernel(siliconConstants<VexeeUncalibRecHitConstantData>(),
                                              {hit(eeId(0, 1), 8.f, 1.f)});
    EXPECT_EQ(run.blocks.x, 1u);
    EXPECT_EQ(run.calibrated.pad(), 32u);
    EXPECT_FALSE(gpurechittest::untouched(run.calibrated, 0));
    for (uint32_t i = 1; i < 32; ++i)
      EXPECT_TRUE(gpurechittest::untouched(run.calibrated, i)) << i;
  }

  // Each manager sets every member: the direction it does not serve copies nothing.
  TEST(RecHitKernels, ManagersCopyOneWayEach) {
    // Sized for 33 hits padded to 64: 64 x 36 = 2304 and 64 x 21 = 1344 bytes. The contents stay
    // uninitialised, which is fine because no kernel or copy is started here.
    alignas(64) std::byte uncalib[2304], calib[1344];
    const VexUncalibRecHitSoA u = vexelgpu::uncalibView(uncalib, 33, 64);
    const VexRecHitSoA c = vexelgpu::calibView(calib, 33, 64);
    const KernelManagerVexelRecHit producer(u, u, c);
    EXPECT_EQ(producer.nbytes_device(), 2304u);
    EXPECT_EQ(producer.nbytes_host(), 0u);
    EXPECT_EQ(producer.blocks().x, 1u);
    const KernelManagerVexelRecHit toHost(c, vexelgpu::constCalibView(calib, 64));
    EXPECT_EQ(toHost.nbytes_host(), 1344u);
    EXPECT_EQ(toHost.nbytes_device(), 0u);
    EXPECT_EQ(toHost.threads().x, 1024u);
  }

  // 2000 is not a multiple of 32, which leaves 16 padding elements to check. Two blocks start 2048
  // threads, so threads 2000 to 2015 could write inside the arrays if the hit count did not stop
  // them.
  TEST(RecHitKernels, TwoThousandHitsPadTo2016InTwoBlocks) {
    std::vector<VexUncalibratedRecHit> hits;
    for (int i = 0; i < 2000; ++i)
      hits.push_back(hit(eeId(i % 3, 1 + i % 28), float(i), 1.f));
    const auto run = gpurechittest::runKernel(siliconConstants<VexeeUncalibRecHitConstantData>(), hits);
    EXPECT_EQ(run.calibrated.pad(), 2016u);
    EXPECT_EQ(run.blocks.x, 2u);
    for (uint32_t i = 0; i < 2000; ++i)
      ASSERT_EQ(run.calibrated.view().id_[i], hits[i].id().rawId()) << i;
    for (uint32_t i = 2000; i < 2016; ++i)
      EXPECT_TRUE(gpurechittest::untouched(run.calibrated, i)) << i;
  }

  TEST(RecHitKernels, HadronicSectionsReadTheirLayerWithOffset28) {
    auto v = siliconVectors();
    // Layer 1 plus offset 28 selects this entry, giving 8 x 2 x 0.001 = 0.016. Any other index
    // would read weight 1 and give 0.008.
    v.weights_[29] = 2.0;
    const uint32_t hef1 = VexSiliconDetId(DetId::VexelHSi, 1, 0, 1, 2, 3, 4, 5).rawId();
    const uint32_t hef23 = VexSiliconDetId(DetId::VexelHSi, 1, 0, 23, 2, 3, 4, 5).rawId();
    const auto hef = gpurechittest::runKernel(siliconConstants<VexhefUncalibRecHitConstantData>(v),
                                              {hit(hef1, 8.f, 1.f), hit(hef23, 8.f, 1.f)});
    EXPECT_FLOAT_EQ(hef.calibrated.view().energy_[0], 0.016f);
    EXPECT_EQ(hef.calibrated.view().flagBits_[0], 1u);
    // Layer index 51 is past the weights: an empty hit without flags.
    EXPECT_EQ(hef.calibrated.view().energy_[1], 0.f);
    EXPECT_EQ(hef.calibrated.view().son_[1], 0);
    EXPECT_EQ(hef.calibrated.view().timeError_[1], -1.f);
    EXPECT_EQ(hef.calibrated.view().flagBits_[1], 0u);

    std::vector<double> w(51, 1.0);
    w[29] = 4.0;
    const uint32_t heb1 = VexScintillatorDetId(0, 1, 5, 10).rawId();
    const uint32_t heb23 = VexScintillatorDetId(0, 23, 5, 10).rawId();
    const auto heb = gpurechittest::runKernel(hebConstants(w), {hit(heb1, 10.f, 3.f), hit(heb23, 10.f, 3.f)});
    const VexRecHitSoA b = heb.calibrated.view();
    EXPECT_FLOAT_EQ(b.energy_[0], 0.04f);
    EXPECT_EQ(b.timeError_[0], -1.f);  // whatever the time
    EXPECT_EQ(b.flagBits_[0], 1u);
    // The weight scales signal and noise alike: 0.04 / 0.001 = 40, the same ratio as 10 / 0.25
    // without it.
    EXPECT_EQ(int(b.son_[0]), int(vexelgpu::encodeSignalOverNoise(0.04f / float(0.25 * 0.001 * 4.0))));
    EXPECT_EQ(b.energy_[1], 0.f);
    EXPECT_EQ(b.flagBits_[1], 0u);
    EXPECT_EQ(b.timeError_[1], -1.f);
  }

  // The same hits through the CPU worker (with the same constants) and the EE kernel.
  TEST(RecHitKernels, EEKernelEqualsTheCpuWorker) {
    const auto v = siliconVectors();
    std::vector<double> weights(51);
    // Every layer gets a different weight, so reading a neighbouring layer's entry changes the
    // energy far beyond the tolerance.
    for (int i = 0; i < 51; ++i)
      weights[i] = 5.0 + 0.75 * i;
    auto vw = v;
    vw.weights_ = weights;
    // The four SiPar values must repeat kAterm, kCterm, kXmax and kXmin, or the time errors drift
    // apart. Hits are all EE, so results for the other sections are not compared.
    nlohmann::json config = nlohmann::json::parse(R"({
      "VexEE_keV2DIGI": 0.044259, "VexEE_isSiFE": true, "VexHEF_keV2DIGI": 0.044259, "VexHEF_fCPerMIP": [1, 1, 1],
      "VexHEF_isSiFE": true, "VexHEB_keV2DIGI": 1.0, "VexHEB_isSiFE": false, "VexProw_keV2DIGI": 0.044259,
      "VexProw_fCPerMIP": [1, 1], "VexProw_isSiFE": false, "layerProwWeights": [1], "sciThicknessCorrection": 1,
      "deltasi_index_regemfac": 0, "thicknessProwCorrection": [1, 1],
      "VexHEF_noise_fC": { "values": [1, 1, 1] }, "VexHEF_cce": { "values": [1, 1, 1] },
      "VexHEB_noise_MIP": { "noise_MIP": 0.2 }, "VexProw_noise_fC": { "values": [1, 1] },
      "VexProw_cce": { "values": [1, 1] }, "rangeMatch": 1, "rangeMask": 4294967295,
      "noiseSiPar": 5.5, "constSiPar": 0.02, "maxValSiPar": 10000.0, "minValSiPar": 10.0 })");
    // These entries are overwritten from the same vectors the kernel gets, so the two sides cannot
    // differ in their inputs.
    config["VexEE_fCPerMIP"] = v.fCPerMIP_;
    config["VexEE_cce"] = {{"values", v.cce_}};
    config["VexEE_noise_fC"] = {{"values", v.noise_fC_}};
    config["thicknessCorrection"] = v.rcorr_;
    config["layerWeights"] = weights;
    auto detector = localrecotest::testDetector();
    auto es = localrecotest::makeEventSetup(detector);
    localrecotest::HostModule host;
    VexelRecHitWorkerSimple worker(edm::ParameterSet::fromJsonText(config.dump()), host.consumesCollector());
    worker.set(es->eventSetup());
    localrecotest::EmptyEvent empty;

    std::mt19937 rng(5);
    std::vector<VexUncalibratedRecHit> hits;
    VexRecHitCollection cpu;
    for (int i = 0; i < 500; ++i) {
      const float amplitude = std::uniform_real_distribution<float>(-2.f, 3000.f)(rng);
      // Every seventh hit has a negative time, to cover the branch without a time error. It also
      // skips a draw, so changing this condition shifts all later random values.
      const float jitter = i % 7 == 0 ? -1.f : std::uniform_real_distribution<float>(0.f, 25.f)(rng);
      hits.push_back(hit(eeId(i % 3, 1 + i % 28), amplitude, jitter));
      // The worker must add one hit per call, in order, because the loop below pairs cpu[i] with
      // element i.
      ASSERT_TRUE(worker.run(empty.event, hits.back(), cpu));
    }
    const auto run = gpurechittest::runKernel(siliconConstants<VexeeUncalibRecHitConstantData>(vw), hits);
    const VexRecHitSoA g = run.calibrated.view();
    for (uint32_t i = 0; i < hits.size(); ++i) {
      const VexRecHit& c = cpu[i];
      ASSERT_EQ(g.id_[i], c.id().rawId());
      // The relative part allows a few float rounding steps; the absolute part keeps the bound
      // usable for energies near zero.
      EXPECT_NEAR(g.energy_[i], c.energy(), 4e-7 * std::fabs(c.energy()) + 1e-12) << i;
      EXPECT_EQ(g.time_[i], c.time());
      EXPECT_EQ(g.flagBits_[i], c.flagBits());
      // A ratio near a step boundary can fall on either side after rounding, so neighbouring codes
      // are accepted.
      EXPECT_NEAR(int(g.son_[i]), int(vexelgpu::encodeSignalOverNoise(c.signalOverSigmaNoise())), 1) << i;
      EXPECT_NEAR(g.timeError_[i], c.timeError(), 1e-5 * std::fabs(c.timeError())) << i;
    }
  }

}  // namespace
