// The GPU hit producers and the conversions in jobs on the host emulation: configuration
// checks, empty events, packing, the 1-hit host block, and the HEF chain against the CPU hits.

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dataformats/VexRecHitCollections.h"
#include "platform/dataformats/VexSiliconDetId.h"
#include "platform/framework/ModuleFactory.h"
#include "platform/testing/ExpectThrow.h"
#include "platform/testing/JobHarness.h"
#include "platform/testing/LogCapture.h"
#include "reconstruction/local/gpurechit/VexelRecHitFromSoA.h"
#include "reconstruction/local/gpurechit/VexelRecHitGPUBase.h"
#include "reconstruction/local/gpurechit/VexelRecHitKernelImpl.h"

namespace {

  // Serialises the event streams that read gHits. The tests assign gHits without taking it, so
  // they must do so before a job runs, never during one.
  std::mutex gLock;
  std::vector<VexUncalibratedRecHit> gHits;  // what "GpuTestHitSource" puts in every event

  class GpuTestHitSource : public edm::stream::EDProducer<> {
  public:
    explicit GpuTestHitSource(const edm::ParameterSet&) : token_(produces<VexUncalibratedRecHitCollection>()) {}
    void produce(edm::Event& e, const edm::EventSetup&) override {
      std::lock_guard<std::mutex> lock(gLock);
      // Each event gets its own copy, so gHits is unchanged for the next event.
      e.put(token_, std::make_unique<VexUncalibratedRecHitCollection>(gHits));
    }

  private:
    edm::EDPutTokenT<VexUncalibratedRecHitCollection> token_;
  };

  // A host calibrated block of one hit, as a module outside the system would make it.
  class GpuTestSoASource : public edm::stream::EDProducer<> {
  public:
    explicit GpuTestSoASource(const edm::ParameterSet&) : token_(produces<VexRecHitCPUProduct>()) {}
    void produce(edm::Event& e, const edm::EventSetup&) override {
      // One hit is padded to 32 elements, so the block is 21 * 32 = 672 bytes and its arrays start
      // at bytes 0, 128, 256, 384, 512 and 640.
      auto p = std::make_unique<VexRecHitCPUProduct>(1, vyr::cuda::getStreamCache().get().get());
      const VexRecHitSoA v = p->view();
      v.energy_[0] = 1.5f;
      v.time_[0] = 2.5f;
      v.timeError_[0] = 0.25f;
      // The top bit is set, so an id passed through a signed or narrower type would show up in the
      // comparison.
      v.id_[0] = 0x81234567u;
      v.flagBits_[0] = 3u;
      // The largest value of the byte; a signed reading would turn it into -1.
      v.son_[0] = 255;
      e.put(token_, std::move(p));
    }

  private:
    edm::EDPutTokenT<VexRecHitCPUProduct> token_;
  };

}  // namespace

// Registration makes the class names usable as "@type" in the job texts below.
EDM_REGISTER_MODULE(GpuTestHitSource);
EDM_REGISTER_MODULE(GpuTestSoASource);

namespace {

  // The build has to supply this path; the tests include the producers' own configuration files
  // from under it.
  const std::string kSource = VEXEL_SOURCE_DIR;

  // The text in extra follows the last key, so it must start with a comma. A key given there is
  // meant to replace the one from the included file, as the size tests do with "weights".
  std::string eeModule(const std::string& extra = "") {
    return R"({ "@include": ")" + kSource + R"(/reconstruction/local/data/EERecHitGPU.json",
                "VexEEUncalibRecHitsTok": "hits")" +
           extra + " }";
  }
  // Runs the hit source and then the module under test for two events, which is why the tests
  // below expect counts of 2. The type argument is only the module's label, so the HEB
  // configuration can also run under "ee".
  std::string job(const std::string& module, const std::string& type = "ee") {
    return R"({ "process": "TEST", "maxEvents": 2, "modules": { "hits": { "@type": "GpuTestHitSource" }, ")" + type +
           R"(": )" + module + R"( }, "path": [ "hits", ")" + type + R"(" ] })";
  }
  // Makes a JSON array of n ones: list(3) gives [1.0, 1.0, 1.0] and list(0) gives [].
  std::string list(std::size_t n) {
    std::string s = "[";
    for (std::size_t i = 0; i < n; ++i)
      s += (i ? ", 1.0" : "1.0");
    return s + "]";
  }

  // One bad configuration: the name labels test failures, and the text must appear in both the
  // exception and the logged error.
  struct SizeCase {
    const char* name;
    std::string module;
    std::string text;
  };

  TEST(GpuRecHitProducers, WrongSizeIsReportedAndRefused) {
    const std::string heb =
        R"({ "@include": ")" + kSource +
        R"(/reconstruction/local/data/HEBRecHitGPU.json", "VexHEBUncalibRecHitsTok": "hits", "weights": )";
    // Lists of 50 and 52 weights bracket the accepted 51. In "firstOnly" two vectors are wrong,
    // but checkSizes looks at the per-thickness vectors before the weights, so only fCPerMIP is
    // named. The HEB text stops after "configuration data" and gives no actual size.
    const SizeCase cases[] = {
        {"weights52", eeModule(R"(, "weights": )" + list(52)),
         "The 'weights' array must be of size 51 to hold the configuration data, but is of size 52"},
        {"weights50", eeModule(R"(, "weights": )" + list(50)),
         "The 'weights' array must be of size 51 to hold the configuration data, but is of size 50"},
        {"firstOnly", eeModule(R"(, "weights": )" + list(52) + R"(, "VexEE_fCPerMIP": [1.0, 2.0])"),
         "The 'fCPerMIP' array must be of size 3 to hold the configuration data, but is of size 2"},
        {"rcorr", eeModule(R"(, "rcorr": [1.0, 1.0, 1.0, 1.0])"),
         "The 'rcorr' array must be of size 3 to hold the configuration data, but is of size 4"},
        {"heb", heb + list(50) + " }", "The 'weights' array must be of size 51 to hold the configuration data."},
    };
    for (const SizeCase& c : cases) {
      // A fresh capture for each case keeps the count below from including errors of earlier
      // cases. It must exist before the build, because the error is logged while the module is
      // constructed.
      edm::test::LogCapture capture;
      // The job is only built, not run, so the refusal has to come before the first event.
      EXPECT_THROW_CATEGORY(edm::test::JobHarness(job(c.module)).build(), "WrongSize", c.text) << c.name;
      const auto messages = capture.messages();
      // Exactly one error shows that checking stops at the first bad vector, even when a second
      // one is wrong.
      ASSERT_EQ(capture.count(edm::Severity::Error, "WrongSize"), 1u) << c.name;
      for (const auto& m : messages) {
        if (m.category == "WrongSize") {
          EXPECT_NE(m.text.find(c.text), std::string::npos) << c.name << ": " << m.text;
        }
      }
    }
  }

  // With no hits the producer logs, puts a default-constructed product and returns before
  // allocating or launching anything. The event still holds a product, so modules downstream find
  // their input.
  TEST(GpuRecHitProducers, NoInputHitsGiveAnEmptyProduct) {
    // gHits is shared by the tests in this program, so hits left by an earlier test must be
    // removed.
    gHits.clear();
    std::size_t products = 0;
    const auto result = edm::test::JobHarness(job(eeModule()))
                            .observe([&](const edm::test::EventView& e) {
                              const auto& p = e.get<vyr::cuda::Product<VexRecHitGPUProduct>>("ee");
                              // The product is wrapped for its stream, so the device block is
                              // reached through an acquire context and not directly.
                              vyr::cuda::ScopedContextAcquire ctx(edm::StreamID(0), {});
                              EXPECT_EQ(ctx.get(p).nHits(), 0u);
                              EXPECT_EQ(ctx.get(p).get(), nullptr);
                              // The count proves that the observer ran; otherwise the expectations
                              // inside it could pass by never being evaluated.
                              ++products;
                            })
                            .run();
    EXPECT_EQ(products, 2u);
    // The message is logged once per event under the producer's module name, so two events must
    // give two.
    std::size_t warnings = 0;
    for (const auto& m : result.messages)
      if (m.category == "EERecHitGPU" && m.text.find("WARNING: no input hits!") != std::string::npos)
        ++warnings;
    EXPECT_EQ(warnings, 2u);
  }

  // 33 hits is the smallest count that needs a second group of 32: (32 / 32 + 1) * 32 = 64
  // elements, and 64 * 36 = 2304 bytes.
  TEST(GpuRecHitProducers, PackingCarriesNoAuxWord) {
    VexUncalibratedRecHitCollection hits;
    // Each aux word is non-zero (0xFF + i), so the zeros expected below can only come from the
    // packing. Amplitudes and ids differ per hit, which exposes a wrong order.
    for (uint32_t i = 0; i < 33; ++i)
      hits.push_back(VexUncalibratedRecHit(DetId(0x80000000u + i), float(i), 1.f, 2.f, 3.f, 4u, 0xFFu + i));
    // Declared before the block, so it is destroyed after it and the stream is still held when the
    // block is handed back.
    auto stream = vyr::cuda::getStreamCache().get();
    const uint32_t pad = vexelgpu::paddedLength(33);
    auto block = vexelgpu::hostBlock(33, vexelgpu::kUncalibBytesPerHit, stream.get());
    EXPECT_EQ(pad, 64u);
    EXPECT_EQ(vexelgpu::kUncalibBytesPerHit * pad, 2304u);
    const VexUncalibRecHitSoA v = vexelgpu::uncalibView(block.get(), 33, pad);
    vexelgpu::packUncalibrated(hits, v);
    for (uint32_t i = 0; i < 33; ++i) {
      EXPECT_EQ(v.aux_[i], 0u);
      EXPECT_EQ(v.amplitude_[i], float(i));
      EXPECT_EQ(v.flags_[i], 4u);
      EXPECT_EQ(v.id_[i], 0x80000000u + i);
    }
  }

  // The smallest non-empty event: (0 / 32 + 1) * 32 gives a pad of 32, while nHits must stay 1,
  // since the conversion uses that count to stop before the padding.
  TEST(GpuRecHitProducers, OneHitProductHasPad32) {
    gHits = {VexUncalibratedRecHit(DetId(VexSiliconDetId(DetId::VexelEE, 1, 0, 3, 2, 3, 4, 5)), 20.f, 0.f, 1.f, 0.f)};
    std::size_t seen = 0;
    edm::test::JobHarness(job(eeModule()))
        .observe([&](const edm::test::EventView& e) {
          vyr::cuda::ScopedContextAcquire ctx(edm::StreamID(0), {});
          const VexRecHitGPUProduct& p = ctx.get(e.get<vyr::cuda::Product<VexRecHitGPUProduct>>("ee"));
          EXPECT_EQ(p.nHits(), 1u);
          EXPECT_EQ(p.pad(), 32u);
          ++seen;
        })
        .run();
    EXPECT_EQ(seen, 2u);
  }

  // A 1-hit host block: the time error comes from byte 256, the signal over noise from byte 640.
  TEST(GpuRecHitConversions, EEFromSoAReadsTheHostBlock) {
    // The converter reads a block made by the test source, so its unpacking is checked without a
    // producer or kernel in the path.
    const std::string text = R"({ "process": "TEST", "maxEvents": 1, "modules": {
      "soa": { "@type": "GpuTestSoASource" }, "ee": { "@type": "EERecHitFromSoA", "EERecHitSoATok": "soa" } },
      "path": [ "soa", "ee" ] })";
    auto harness = edm::test::JobHarness(text);
    // The collection must be selected before the run to be readable from the result afterwards.
    harness.record<VexRecHitCollection>("ee");
    const auto result = harness.run();
    const auto& hits = result.products.get<VexRecHitCollection>(1, "ee");
    ASSERT_EQ(hits.size(), 1u);
    // The fourth argument is the flags word, which the block does not carry and the converter sets
    // to 0; the fifth is flagBits, 3 in the source. The byte 255 comes back as the number 255, not
    // decoded.
    EXPECT_EQ(hits[0], VexRecHit(DetId(0x81234567u), 1.5f, 2.5f, 0u, 3u, 255.f, 0.25f));
  }

  // Synthetic digis of the small test detector through the uncalibrated hits, then the CPU
  // calibrated hits beside the host-emulated GPU chain (producer, device-to-host, conversion).
  TEST(GpuRecHitChain, HEFEqualsTheCpuHitsHitForHit) {
    // The CPU hadronic layers follow the 4 EE layers of the test detector; the kernels read
    // hadronic layer L at 28 + L.
    std::string cpuWeights = "[0.0", gpuWeights = "[0.0";
    // Entry 0 is already in the strings, so this adds entries 1-50 for the required 51. Hadronic
    // layer 1 is entry 5 on the CPU, 10 + 5 = 15, and entry 29 on the GPU, 10 + (29 - 24) = 15.
    // GPU entries up to 28 are 0, so a missing layer offset would give zero weights.
    for (int i = 1; i < 51; ++i) {
      cpuWeights += ", " + std::to_string(10.0 + i);
      gpuWeights += ", " + std::to_string(i > 28 ? 10.0 + (i - 24) : 0.0);
    }
    cpuWeights += "]";
    gpuWeights += "]";
    const std::string test = R"(, "description": "VexelGeometryTest.json" })";
    // Both calibrations read the same uncalibrated hits in one job, so differences come from the
    // calibration and not from the input. The seed is fixed, and the two showers have opposite
    // signs of eta so that both sides of the detector are used.
    const std::string text = R"({ "process": "TEST", "maxEvents": 4,
      "services": { "RandomNumberGeneratorService": { "seed": 3 } },
      "eventSetup": { "@include": ")" +
                             kSource + R"(/platform/geometry/data/GeometryESProducersTest.json" },
      "modules": {
        "digis": { "@type": "SyntheticDigiProducer",
                   "showers": [ { "eta": 2.75, "phi": 0.5, "energy": 100 }, { "eta": -2.7, "phi": 2.0, "energy": 300 } ] },
        "VexelUncalibRecHit": { "@include": ")" +
                             kSource + R"(/reconstruction/local/data/VexelUncalibRecHitProducer.json" },
        "VexelRecHit": { "@include": ")" +
                             kSource + R"(/reconstruction/local/data/VexelRecHitProducer.json",
                         "layerWeights": )" +
                             cpuWeights + R"( },
        "hefGPU": { "@include": ")" +
                             kSource + R"(/reconstruction/local/data/HEFRecHitGPU.json",
                    "weights": )" +
                             gpuWeights + R"( },
        "hefToSoA": { "@type": "HEFRecHitGPUtoSoA", "HEFRecHitGPUTok": "hefGPU" },
        "hefFromSoA": { "@type": "HEFRecHitFromSoA", "HEFRecHitSoATok": "hefToSoA" } },
      "path": [ "digis", "VexelUncalibRecHit", "VexelRecHit", "hefGPU", "hefToSoA", "hefFromSoA" ] })";
    // Two event streams let the producers and their buffers work on different events at once; the
    // results are then looked up by event number.
    auto harness = edm::test::JobHarness(text).streams(2);
    // The CPU producer's output is selected by label and instance name, the converter's by its
    // label alone.
    harness.record<VexRecHitCollection>("VexelRecHit:VexHEFRecHits").record<VexRecHitCollection>("hefFromSoA");
    const auto result = harness.run();
    ASSERT_EQ(result.products.size(), 4u);
    std::size_t compared = 0;
    for (auto event : result.products.events()) {
      const auto& cpu = result.products.get<VexRecHitCollection>(event, "VexelRecHit:VexHEFRecHits");
      const auto& gpu = result.products.get<VexRecHitCollection>(event, "hefFromSoA");
      // Fatal on a mismatch, because the loop below indexes both collections up to the CPU size.
      ASSERT_EQ(gpu.size(), cpu.size()) << "event " << event;
      for (std::size_t i = 0; i < cpu.size(); ++i) {
        const VexRecHit &c = cpu[i], &g = gpu[i];
        // Also fatal: the hits are paired by position, so once the ids differ the remaining
        // comparisons would be between different cells.
        ASSERT_EQ(g.id(), c.id());
        // Allows 4 units in the last place for rounding differences, while the time and the flag
        // bits must match exactly.
        EXPECT_FLOAT_EQ(g.energy(), c.energy());
        EXPECT_EQ(g.time(), c.time());
        EXPECT_EQ(g.flagBits(), c.flagBits());
        EXPECT_EQ(g.flags(), 0u);
        // The GPU hit holds the one-byte code as a float, so the CPU ratio is encoded the same way
        // first. One step of tolerance covers a ratio that rounds to the neighbouring code.
        EXPECT_NEAR(g.signalOverSigmaNoise(), vexelgpu::encodeSignalOverNoise(c.signalOverSigmaNoise()), 1.0);
        // Above S/N 10000 the kernel keeps the noise term at its cap; the CPU worker drops it.
        const float cap = std::sqrt((2.5f / 10000.f) * (2.5f / 10000.f) + 0.02f * 0.02f);
        // The cap is sqrt(0.00025^2 + 0.02^2), about 0.0200016, against 0.02 without the noise
        // term. That gap of 1.6e-6 exceeds the tolerance of 2e-7, so the case must be told apart.
        // A negative time error is kept as it is, which is why the tolerance takes the absolute
        // value.
        const float expected = c.timeError() >= 0 && c.signalOverSigmaNoise() > 10000.f ? cap : c.timeError();
        EXPECT_NEAR(g.timeError(), expected, 1e-5 * std::fabs(expected));
        ++compared;
      }
    }
    // Guards against a run with few or no hits, where the loop would pass without testing much.
    EXPECT_GT(compared, 100u);
  }

}  // namespace
