// The mixing module with pile-up from an in-memory source: counts per crossing against their
// distribution, the same mixed events for any stream count, the crossing frames it fills, and the
// errors of a bad pile-up configuration.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "mixing/digiaccumulator/DigiAccumulatorMixModFactory.h"
#include "platform/dataformats/CrossingFrame.h"
#include "platform/dataformats/CrossingFramePlaybackInfoNew.h"
#include "platform/dataformats/MixCollection.h"
#include "platform/dataformats/PCaloHit.h"
#include "platform/dataformats/PileupSummaryInfo.h"
#include "platform/dataformats/SimTrack.h"
#include "platform/dataformats/SimVertex.h"
#include "platform/mixing/InMemoryVectorSource.h"
#include "platform/mixing/PileUpEventPrincipal.h"
#include "platform/testing/ExpectThrow.h"
#include "platform/testing/JobHarness.h"

namespace {

  // (signal event, crossing, pile-up event number, number within the crossing), in mixing order.
  using Mixed = std::tuple<unsigned long long, int, unsigned long long, unsigned>;
  std::mutex gMutex;
  std::map<unsigned long long, std::vector<Mixed>> gMixed;

  class PileUpRecorder : public DigiAccumulatorMixMod {
  public:
    PileUpRecorder(const edm::ParameterSet&, edm::ProducesCollector, edm::ConsumesCollector&) {}
    void initializeEvent(const edm::Event& e, const edm::EventSetup&) override {
      signal_ = e.id().event();
      std::lock_guard lock(gMutex);
      gMixed[signal_].clear();
    }
    void accumulate(const edm::Event&, const edm::EventSetup&) override {}
    void accumulate(const edm::PileUpEventPrincipal& p, const edm::EventSetup&, const edm::StreamID&) override {
      std::lock_guard lock(gMutex);
      gMixed[signal_].emplace_back(signal_, p.bunchCrossing(), p.id().event(), p.eventNumber());
    }
    void finalizeEvent(edm::Event&, const edm::EventSetup&) override {}

  private:
    unsigned long long signal_ = 0;
  };
  EDM_REGISTER_PLUGIN(DigiAccumulatorMixModPluginFactory, PileUpRecorder, "PileUpRecorder");

  // 40 minimum-bias events numbered 1..40: (n % 3) + 1 hits at 1 ns, one vertex at 0.5 ns, two tracks
  // (from vertex 0 and from none).
  void publishLibrary(std::size_t events = 40) {
    auto source = std::make_shared<edm::InMemoryVectorSource>();
    const unsigned hits = source->declare<std::vector<PCaloHit>>("g4SimHits", "VexelHitsEE");
    const unsigned vertices = source->declare<std::vector<SimVertex>>("g4SimHits");
    const unsigned tracks = source->declare<std::vector<SimTrack>>("g4SimHits");
    for (std::size_t n = 1; n <= events; ++n) {
      const std::size_t e = source->addEvent(edm::EventID(1, 1, n));
      source->put(e, hits, std::vector<PCaloHit>(n % 3 + 1, PCaloHit(unsigned(n), 0.01f, 1.f)));
      source->put(e, vertices, std::vector<SimVertex>{SimVertex(math::XYZVectorD(0, 0, 0), 0.5f)});
      source->put(e, tracks,
                  std::vector<SimTrack>{SimTrack(211, math::XYZTLorentzVectorD(1, 0, 0, 1), 0, -1),
                                        SimTrack(22, math::XYZTLorentzVectorD(0, 1, 0, 1), -1, -1)});
    }
    edm::InMemoryVectorSource::publish("minbias", std::move(source));
  }

  std::string job(int events, const std::string& input, const std::string& extra = "") {
    return R"({ "process": "MIX", "maxEvents": )" + std::to_string(events) + R"(,
      "services": { "RandomNumberGeneratorService": { "seed": 4242 } },
      "modules": { "mix": { "@type": "MixingModule", "minBunch": -1, "maxBunch": 1,
                            "digitizers": { "rec": { "accumulatorType": "PileUpRecorder" } },
                            "input": { "source": { "type": "InMemoryVectorSource", "name": "minbias" }, )" +
           input + R"( } )" + extra + R"( } },
      "path": [ "mix" ] })";
  }

  std::map<unsigned long long, std::vector<Mixed>> runMixing(const std::string& text, int streams) {
    gMixed.clear();
    edm::test::JobHarness(text).streams(streams).run();
    return gMixed;
  }

  // Pearson's chi-square of per-crossing counts against probabilities p[k] (the last bin takes the
  // tail), bins with fewer than 5 expected merged into their neighbour; true below the 99.9% quantile.
  bool followsDistribution(const std::vector<int>& counts, std::vector<double> p) {
    std::vector<double> observed(p.size(), 0);
    for (int c : counts)
      observed[std::min<std::size_t>(std::size_t(c), p.size() - 1)] += 1;
    double chi2 = 0, expectedAcc = 0, observedAcc = 0;
    int bins = 0;
    for (std::size_t k = 0; k < p.size(); ++k) {
      expectedAcc += p[k] * double(counts.size());
      observedAcc += observed[k];
      if (expectedAcc >= 5 || k + 1 == p.size()) {
        chi2 += (observedAcc - expectedAcc) * (observedAcc - expectedAcc) / expectedAcc;
        expectedAcc = observedAcc = 0;
        ++bins;
      }
    }
    static const double quantile999[] = {10.83, 13.82, 16.27, 18.47, 20.52, 22.46, 24.32, 26.12,
                                         27.88, 29.59, 31.26, 32.91, 34.53, 36.12, 37.70};
    EXPECT_GE(bins, 3);
    return chi2 < quantile999[std::min(bins - 2, 14)];
  }

  std::vector<double> poisson(double mean, int bins) {
    std::vector<double> p;
    double term = std::exp(-mean), sum = 0;
    for (int k = 0; k + 1 < bins; ++k) {
      p.push_back(term);
      sum += term;
      term *= mean / double(k + 1);
    }
    p.push_back(1 - sum);
    return p;
  }

  TEST(PileUpMixing, CountsPerCrossingFollowTheConfiguredDistribution) {
    publishLibrary();
    struct Case {
      std::string input;
      std::vector<double> p;
    };
    for (const Case& c : {Case{R"("type": "poisson", "averageNumber": 3)", poisson(3, 10)},
                          Case{R"("type": "histo", "histogram": [1, 2, 4, 3])", {0.1, 0.2, 0.4, 0.3}}}) {
      const auto mixed = runMixing(job(400, c.input), 4);
      std::vector<int> counts;
      for (const auto& [event, list] : mixed)
        for (int bx = -1; bx <= 1; ++bx)
          counts.push_back(
              int(std::count_if(list.begin(), list.end(), [&](const Mixed& m) { return std::get<1>(m) == bx; })));
      EXPECT_EQ(counts.size(), 1200u);
      EXPECT_TRUE(followsDistribution(counts, c.p)) << c.input;
    }
    // Fixed: always the number.
    for (const auto& [event, list] : runMixing(job(5, R"("type": "fixed", "averageNumber": 2)"), 2))
      EXPECT_EQ(list.size(), 6u);
  }

  TEST(PileUpMixing, SameSeedSameMixedEventsOnOneAndEightStreams) {
    publishLibrary();
    for (const char* input :
         {R"("type": "poisson", "averageNumber": 4)", R"("type": "poisson", "averageNumber": 4, "sequential": true)"}) {
      const auto one = runMixing(job(24, input), 1);
      const auto eight = runMixing(job(24, input), 8);
      EXPECT_EQ(one.size(), 24u);
      EXPECT_EQ(one, eight) << input;
    }
  }

  TEST(PileUpMixing, FillsCrossingFramesSummariesAndPlayback) {
    publishLibrary();
    const std::string objects = R"(, "mixObjects": {
        "mixCH": { "type": "PCaloHit", "input": ["g4SimHits:VexelHitsEE"], "subdets": ["VexelHitsEE"] },
        "mixVertices": { "type": "SimVertex", "input": ["g4SimHits"] },
        "mixTracks": { "type": "SimTrack", "input": ["g4SimHits"] } })";
    auto harness = edm::test::JobHarness(job(3, R"("type": "fixed", "averageNumber": 2, "sequential": true)", objects));
    std::vector<std::string> failures;
    harness.observe([&](const edm::test::EventView& e) {
      const auto& hits = e.get<CrossingFrame<PCaloHit>>("mix:g4SimHitsVexelHitsEE");
      const auto& tracks = e.get<CrossingFrame<SimTrack>>("mix:g4SimHits");
      const auto& summaries = e.get<std::vector<PileupSummaryInfo>>("mix");
      EXPECT_EQ(e.get<int>("mix:bunchSpacing"), 25);
      ASSERT_EQ(summaries.size(), 3u);
      EXPECT_EQ(summaries[0].getBunchCrossing(), -1);
      EXPECT_EQ(summaries[2].getPU_NumInteractions(), 2);
      EXPECT_EQ(summaries[2].getTrueNumInteractions(), 2.f);
      // Sequential: event n starts at library entry (n - 1) x 6.
      const unsigned long long first = (e.event() - 1) * 6 + 1;
      EXPECT_EQ(summaries[0].getPU_EventID().at(0).event(), first);
      const auto& playback = e.get<CrossingFramePlaybackInfoNew>("mix");
      EXPECT_EQ(playback.getEvents(1, 0).at(1).eventID().event(), first + 5);
      const MixCollection<PCaloHit> col(&hits);
      unsigned expectedPileups = 0;
      for (unsigned n = 0; n < 6; ++n)
        expectedPileups += unsigned((first + n) % 3 + 1);
      EXPECT_EQ(unsigned(col.sizePileup()), expectedPileups);
      for (auto it = col.begin(); it != col.end(); it.next()) {
        EXPECT_EQ(it->eventId().bunchCrossing(), it.bunchCrossing());
        EXPECT_FLOAT_EQ(float(it->time()), 1.f + 25.f * float(it.bunchCrossing()));
      }
      // Tracks from vertex 0 of pile-up event j point at vertex j (after no signal vertex).
      ASSERT_EQ(tracks.getNrPileups(), 12u);
      for (unsigned j = 0; j < 6; ++j) {
        EXPECT_EQ(tracks.getPileups()[2 * j]->vertIndex(), int(j));
        EXPECT_EQ(tracks.getPileups()[2 * j + 1]->vertIndex(), -1);
        EXPECT_EQ(tracks.getPileups()[2 * j]->eventId().event(), int(j % 2));
      }
    });
    harness.run();
  }

  TEST(PileUpMixing, ShortReadsWarnAndBadConfigurationsFail) {
    edm::InMemoryVectorSource::publish("minbias", std::make_shared<edm::InMemoryVectorSource>());
    const auto result = edm::test::JobHarness(job(1, R"("type": "fixed", "averageNumber": 1)")).run();
    ASSERT_FALSE(result.messages.empty());
    EXPECT_EQ(result.messages[0].category, "PileUp");
    EXPECT_EQ(result.messages[0].text, "Could not read enough pileup events: only 0 out of 1 requested.");
    publishLibrary();
    struct Case {
      const char* input;
      const char* text;
    };
    for (const Case& c : {Case{R"("type": "gauss", "averageNumber": 1)", "is none of"},
                          Case{R"("type": "fixed", "averageNumber": 1.5)", "a whole one for \"fixed\""},
                          Case{R"("type": "poisson", "averageNumber": -1)", "from 0 to 10000"},
                          Case{R"("type": "poisson", "averageNumber": 1e9)", "from 0 to 10000"},
                          Case{R"("type": "histo", "histogram": [1, -1])", "weight 1 is -1"},
                          Case{R"("type": "histo", "histogram": [])", "needs a positive weight"}})
      EXPECT_THROW_CATEGORY(edm::test::JobHarness(job(1, c.input)).build(), "Configuration", c.text) << c.input;
  }

}  // namespace
