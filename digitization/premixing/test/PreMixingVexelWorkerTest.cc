// Pre-mixing of the Vexel sections on the small test detector: stage 1 (pile-up alone stored as
// accumulated charges) and stage 2 (signal accumulation + stored pile-up, digitized by the
// pre-mixing module's Vexel workers) against mixing the same pile-up events in one step.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <tuple>

#include "platform/dataformats/PCaloHit.h"
#include "platform/dataformats/PVexSimAccumulator.h"
#include "platform/dataformats/PileupSummaryInfo.h"
#include "platform/dataformats/VexFrameCollection.h"
#include "platform/framework/ModuleFactory.h"
#include "platform/mixing/InMemoryVectorSource.h"
#include "platform/testing/JobHarness.h"

namespace {

  const std::string kSrc = VEXEL_SOURCE_DIR;
  // This list and the next are parallel: index i names the same section in both, first as product
  // instance and then as configuration file.
  const char* kSections[] = {"EE", "HEfront", "HEback", "Prow"};
  const char* kDigitizers[] = {"VexEE", "VexHEF", "VexHEB", "VexProw"};

  // A signal event without particles: empty hit collections of the four sections.
  class EmptyHits : public edm::global::EDProducer<> {
  public:
    // The instance names are those of the simulated hits. Placed under the label g4SimHits, this
    // module gives the mixing module a signal it can read but that adds no charge.
    explicit EmptyHits(const edm::ParameterSet&) {
      for (const char* s : kSections)
        tokens_.push_back(produces<std::vector<PCaloHit>>(std::string("VexelHits") + s));
    }
    void produce(edm::StreamID, edm::Event& e, const edm::EventSetup&) const override {
      for (const auto& t : tokens_)
        e.emplace(t);
    }

  private:
    std::vector<edm::EDPutTokenT<std::vector<PCaloHit>>> tokens_;
  };
  EDM_REGISTER_MODULE(EmptyHits);

  // The text ends in a comma so that another module can follow directly. A job that uses it alone
  // has to cut that comma off.
  const char* kGun = R"("generator": { "@type": "ParticleGunProducer", "energyRange": [20, 100], "etaRange": [2.7, 3.2],
                         "particles": [ { "pdgId": 22, "multiplicity": 2 }, { "pdgId": 211, "multiplicity": 1 } ] },
                        "g4SimHits": { "@type": "FastShowerSimProducer", "generator": "generator" },)";

  // Builds a three-event job. The seed is the link between jobs: with the same seed and module
  // labels the generator gives the same signal events, which the comparisons rely on.
  std::string job(int seed, const std::string& modules, const std::string& path) {
    return R"({ "process": "P", "maxEvents": 3,
      "services": { "RandomNumberGeneratorService": { "seed": )" +
           std::to_string(seed) + R"( } },
      "eventSetup": { "@include": "GeometryESProducersTest.json" },
      "modules": { )" +
           modules + R"( }, "path": [ )" + path + " ] }";
  }
  edm::test::JobHarness harness(const std::string& text) {
    return edm::test::JobHarness(text, kSrc + "/platform/geometry/data").streams(2);
  }

  // The digi producers of the four sections ("premixStage1" as given), or their stage-2 workers.
  std::string digitizers(bool stage1) {
    std::string out;
    // The comma goes between entries, as this list opens its own JSON object; the list of workers
    // below starts with one because it follows the "pileup" entry.
    for (int i = 0; i < 4; ++i)
      out += std::string(i ? ", " : "") + "\"v" + kSections[i] + R"(": { "@include": ")" + kSrc +
             "/digitization/digiproducer/data/" + kDigitizers[i] + R"(_digitizer.json", "premixStage1": )" +
             (stage1 ? "true" : "false") + " }";
    return out;
  }
  // The two tags separate the inputs: "mixSignal" is the signal accumulation made in the same job,
  // "mix" the label under which the first stage's products are stored in the library.
  std::string workers() {
    std::string out;
    for (int i = 0; i < 4; ++i)
      out += std::string(", \"v") + kSections[i] + R"(": { "@include": ")" + kSrc + "/digitization/digiproducer/data/" +
             kDigitizers[i] + R"(_digitizer.json", "workerType": "PreMixingVexelWorker", "digiTagSig": "mixSignal:)" +
             kSections[i] + R"(", "pileInputTag": "mix:)" + kSections[i] + "\" }";
    return out;
  }
  // Two events in each of the crossings -1, 0 and 1. A fixed number taken in sequence leaves
  // nothing to chance, so jobs reading this library mix the same events in the same order.
  const char* kPileupInput = R"("minBunch": -1, "maxBunch": 1,
      "input": { "type": "fixed", "averageNumber": 2, "sequential": true,
                 "source": { "type": "InMemoryVectorSource", "name": "vexPileupHits" } })";

  // 18 gun events (another seed) as the pile-up hits: each signal event takes 6, two per crossing.
  void publishPileupHits() {
    // The last character of the gun text is its trailing comma, dropped here because no module
    // follows. Seed 99 keeps the pile-up different from the signal events.
    auto h = harness(job(99, std::string(kGun).substr(0, std::strlen(kGun) - 1), R"("generator", "g4SimHits")"))
                 .maxEvents(18);
    for (const char* s : kSections)
      h.record<std::vector<PCaloHit>>(std::string("g4SimHits:VexelHits") + s);
    const auto result = h.run();
    auto library = std::make_shared<edm::InMemoryVectorSource>();
    std::vector<unsigned> products;
    // declare returns the index that put needs later, so products[i] has to follow the order of
    // the sections.
    for (const char* s : kSections)
      products.push_back(library->declare<std::vector<PCaloHit>>("g4SimHits", std::string("VexelHits") + s));
    for (auto event : result.products.events()) {
      const std::size_t e = library->addEvent(edm::EventID(1, 1, event));
      for (int i = 0; i < 4; ++i)
        library->put(
            e, products[i],
            result.products.get<std::vector<PCaloHit>>(event, std::string("g4SimHits:VexelHits") + kSections[i]));
    }
    // The jobs find the library by this name, which must match the one in their source
    // configuration. It has to be published before they run.
    edm::InMemoryVectorSource::publish("vexPileupHits", std::move(library));
  }

  // Charge per (event, section, cell, sample).
  using Charges = std::map<std::tuple<unsigned long long, std::string, std::uint32_t, int>, float>;
  // Entries are added and not assigned, so several entries for one cell and sample sum up and the
  // result can be compared between jobs.
  void addCharges(const edm::test::RecordedProducts& products, const std::string& label, Charges& out) {
    for (auto event : products.events())
      for (const char* s : kSections)
        for (const auto& x : products.get<PVexSimAccumulator>(event, label + ":" + s))
          out[{event, s, x.detId, x.sampleIndex}] += x.charge;
  }
  Charges gStageOne;

  // Stage 1: the pile-up alone (empty signal), kept as a pre-mixed library in memory.
  void runStageOne() {
    // Seed and pile-up input are those of the one-step job, so event n receives the same six
    // pile-up events there and here.
    auto h = harness(job(4242,
                         R"("g4SimHits": { "@type": "EmptyHits" }, "mix": { "@type": "MixingModule", )" +
                             std::string(kPileupInput) + R"(, "digitizers": { )" + digitizers(true) + " } }",
                         R"("g4SimHits", "mix")"));
    for (const char* s : kSections)
      h.record<PVexSimAccumulator>(std::string("mix:") + s);
    // The pile-up worker of the second stage asks for the summaries and the bunch spacing by tag,
    // so they are stored beside the charges.
    h.record<std::vector<PileupSummaryInfo>>("mix").record<int>("mix:bunchSpacing");
    const auto result = h.run();
    // The map is global and both tests run this stage. Without clearing, a second run would add
    // the same charges again.
    gStageOne.clear();
    addCharges(result.products, "mix", gStageOne);
    auto library = std::make_shared<edm::InMemoryVectorSource>("PREMIX1");
    std::vector<unsigned> products;
    for (const char* s : kSections)
      products.push_back(library->declare<PVexSimAccumulator>("mix", s));
    const unsigned summaries = library->declare<std::vector<PileupSummaryInfo>>("mix");
    const unsigned spacing = library->declare<int>("mix", "bunchSpacing");
    for (auto event : result.products.events()) {
      const std::size_t e = library->addEvent(edm::EventID(1, 1, event));
      for (int i = 0; i < 4; ++i)
        library->put(e, products[i],
                     result.products.get<PVexSimAccumulator>(event, std::string("mix:") + kSections[i]));
      // One summary for each of the three crossings.
      EXPECT_EQ(result.products.get<std::vector<PileupSummaryInfo>>(event, "mix").size(), 3u);
      library->put(e, summaries, result.products.get<std::vector<PileupSummaryInfo>>(event, "mix"));
      library->put(e, spacing, result.products.get<int>(event, "mix:bunchSpacing"));
    }
    edm::InMemoryVectorSource::publish("vexPremixed", std::move(library));
  }

  using Digis = std::map<std::pair<unsigned long long, std::string>, VexFrameCollection>;
  // The harness comes by value because the products to record are added to it. The digis are keyed
  // by event and section, so a missing collection shows up as a missing key.
  Digis digisOf(edm::test::JobHarness h) {
    for (const char* s : kSections)
      h.record<VexFrameCollection>(std::string("mix:") + s);
    const auto result = h.run();
    Digis out;
    for (auto event : result.products.events())
      for (const char* s : kSections)
        out[{event, s}] = result.products.get<VexFrameCollection>(event, std::string("mix:") + s);
    return out;
  }

  std::size_t differingFrames(const VexFrameCollection& a, const VexFrameCollection& b) {
    // Collections of different length are not matched cell by cell; the longer length is returned,
    // which is never 0 here.
    if (a.size() != b.size())
      return std::max(a.size(), b.size());
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
      // Frames are compared by position, so a different order counts as a difference. The lengths
      // are checked first, which keeps index k valid in both frames below.
      bool same = a[i].id() == b[i].id() && a[i].size() == b[i].size();
      for (int k = 0; same && k < a[i].size(); ++k)
        same = a[i][k].raw() == b[i][k].raw();
      n += !same;
    }
    return n;
  }

  TEST(PreMixingVexelWorker, TwoStagesGiveTheDigisOfMixingInOneStep) {
    publishPileupHits();
    // The reference: signal and pile-up hits accumulated together and digitized in the same
    // module. Noise is drawn during digitization, so the two-stage job must use the same seed to
    // give equal frames.
    const Digis oneStep = digisOf(harness(job(4242,
                                              std::string(kGun) + R"("mix": { "@type": "MixingModule", )" +
                                                  kPileupInput + R"(, "digitizers": { )" + digitizers(false) + " } }",
                                              R"("generator", "g4SimHits", "mix")")));
    runStageOne();
    // In this job "mixSignal" accumulates the signal without digitizing it. The pre-mixing module
    // then reads one stored event per signal event, in sequence, so event 2 meets the pile-up
    // mixed for event 2. Its name stays "mix", where the digis are looked up.
    const std::string stage2 = std::string(kGun) + R"("mixSignal": { "@type": "MixingModule", "digitizers": { )" +
                               digitizers(true) +
                               R"( } }, "mix": { "@type": "PreMixingModule", "adjustPileupDistribution": [],
            "input": { "type": "fixed", "averageNumber": 1, "sequential": true,
                       "source": { "type": "InMemoryVectorSource", "name": "vexPremixed" } },
            "workers": { "pileup": { "PileupInfoInputTag": "mix", "BunchSpacingInputTag": "mix:bunchSpacing",
                                     "CFPlaybackInputTag": "mix", "GenPUProtonsInputTags": [] } )" +
                               workers() + " } }";
    const Digis twoStage = digisOf(harness(job(4242, stage2, R"("generator", "g4SimHits", "mixSignal", "mix")")));
    // Three events times four sections.
    ASSERT_EQ(oneStep.size(), 12u);
    ASSERT_EQ(twoStage.size(), 12u);
    std::size_t frames = 0, differing = 0;
    for (const auto& [key, digis] : oneStep) {
      frames += digis.size();
      differing += differingFrames(digis, twoStage.at(key));
    }
    // Without this a comparison of empty collections would pass with no difference found.
    EXPECT_GT(frames, 0u);
    EXPECT_EQ(differing, 0u) << "of " << frames << " frames";

    // Without accepted pile-up the workers digitize the signal accumulation alone: the digis of the
    // signal without mixing, which the pile-up changes.
    std::string signalOnly = stage2;
    // The searched text is 15 characters long and occurs once, in the input of the pre-mixing
    // module. The gun text has "@type", which does not match.
    signalOnly.replace(signalOnly.find(R"("type": "fixed")"), 15, R"("type": "none")");
    const Digis alone = digisOf(harness(job(4242, signalOnly, R"("generator", "g4SimHits", "mixSignal", "mix")")));
    // Built without a source, so this mixing module digitizes the signal hits directly, with no
    // pre-mixing code involved.
    const Digis unmixed = digisOf(harness(job(
        4242, std::string(kGun) + R"("mix": { "@type": "MixingModule", "digitizers": { )" + digitizers(false) + " } }",
        R"("generator", "g4SimHits", "mix")")));
    std::size_t changedByPileup = 0;
    for (const auto& [key, digis] : unmixed) {
      EXPECT_EQ(differingFrames(digis, alone.at(key)), 0u) << key.first << " " << key.second;
      changedByPileup += differingFrames(digis, oneStep.at(key));
    }
    // Shows that the pile-up reaches the digis at all. If both ways ignored it, the equality
    // tested earlier would hold for nothing.
    EXPECT_GT(changedByPileup, 0u);
  }

  // The charges themselves: one step sums signal and pile-up hits in one running float sum per
  // cell and sample, two stages add the signal's sum to the pile-up's; rounding may differ by a
  // few units in the last place, which the digitization's steps do not resolve.
  TEST(PreMixingVexelWorker, TwoStagesSumTheSameChargesUpToRounding) {
    publishPileupHits();
    runStageOne();
    // Runs a job and returns its summed charges. The jobs given to it keep the accumulation
    // undigitized, since digis would hide differences smaller than an ADC step.
    auto accumulated = [](const std::string& modules, const std::string& path, const std::string& label) {
      auto h = harness(job(4242, modules, path));
      for (const char* s : kSections)
        h.record<PVexSimAccumulator>(label + ":" + s);
      Charges out;
      addCharges(h.run().products, label, out);
      return out;
    };
    const Charges oneStep = accumulated(std::string(kGun) + R"("mix": { "@type": "MixingModule", )" + kPileupInput +
                                            R"(, "digitizers": { )" + digitizers(true) + " } }",
                                        R"("generator", "g4SimHits", "mix")", "mix");
    Charges twoStage = accumulated(
        std::string(kGun) + R"("mixSignal": { "@type": "MixingModule", "digitizers": { )" + digitizers(true) + " } }",
        R"("generator", "g4SimHits", "mixSignal")", "mixSignal");
    // Performs by hand the sum the workers make in the second stage. Cells hit by pile-up alone
    // are created here with charge 0 first.
    for (const auto& [key, charge] : gStageOne)
      twoStage[key] += charge;
    // Equal sizes, together with the lookups by at() below, mean that both maps hold exactly the
    // same cells and samples.
    ASSERT_EQ(oneStep.size(), twoStage.size());
    std::size_t differing = 0;
    double worst = 0;
    for (const auto& [key, charge] : oneStep) {
      const float other = twoStage.at(key);
      differing += charge != other;
      // The difference is taken relative to the one-step charge; the floor of 1e-30 prevents a
      // division by zero for an empty sample.
      worst = std::max(worst, std::abs(double(charge) - other) / std::max(1e-30, std::abs(double(charge))));
    }
    std::cout << "cell samples: " << oneStep.size() << ", differing by rounding: " << differing
              << ", largest relative difference: " << worst << "\n";
    // Neighbouring floats differ by a relative 1.2e-7 at most, so this leaves room for some 80
    // such steps. A lost or doubled hit in a cell would usually be far larger.
    EXPECT_LT(worst, 1e-5);
  }

}  // namespace
