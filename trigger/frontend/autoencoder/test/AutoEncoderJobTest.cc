// The "autoEncoder" method in a whole job: synthetic digis through the front end to the
// concentrator producer, on the built-in detector and its trigger geometry, with the
// convolutional graph pair.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/dataformats/DetId.h"
#include "platform/testing/JobHarness.h"
#include "trigger/dataformats/BXVector.h"
#include "trigger/dataformats/VexelConcentratorData.h"
#include "trigger/dataformats/VexelTriggerCell.h"
#include "trigger/dataformats/VexelTriggerSums.h"
#include "trigger/testing/ChainJobs.h"

namespace {

  using Cells = BXVector<l1t::VexelTriggerCell>;
  using Sums = BXVector<l1t::VexelTriggerSums>;
  using Words = BXVector<l1t::VexelConcentratorData>;
  using trigger_test::kConcentratorTag;
  using trigger_test::kFrontEndTag;

  struct Seen {
    std::vector<l1t::VexelTriggerCell> input, cells;
    std::vector<l1t::VexelConcentratorData> words;
    std::size_t sums = 0;
  };

  // The autoencoder's parameters: the convolutional pair, one input per cell index.
  std::string autoEncoderParameters() {
    std::string remap;
    for (int i = 0; i < 48; ++i) {
      if (i > 0)
        remap += ',';
      remap += std::to_string(i);
    }
    return R"(, "Method": ["autoEncoder", "autoEncoder", "thresholdSelect"],
      "cellRemap": [)" +
           remap + R"(], "cellRemapNoDuplicates": [)" + remap + R"(],
      "encoderShape": [1, 4, 4, 3], "decoderShape": [1, 16],
      "nBitsPerInput": 8, "maxBitsPerOutput": 9,
      "bitsPerLink": [0, 1, 3, 5, 7, 8, 9, 9, 9, 9, 9, 9, 9, 9],
      "modelFiles": [ { "encoderModelFile": "platform/nn/data/conv_encoder.pb",
                        "decoderModelFile": "platform/nn/data/conv_decoder.pb" } ],
      "linkToGraphMap": [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0],
      "zeroSuppresionThreshold": 0.0, "bitShiftNormalization": true,
      "saveEncodedValues": true, "preserveModuleSum": true)";
  }

  std::map<unsigned long long, Seen> runJob(int streams, int events) {
    trigger_test::ChainJob j;
    j.events = events;
    j.seed = 5;
    j.concentratorParameters = autoEncoderParameters();
    edm::test::JobHarness job(trigger_test::chainJobText(j));
    job.streams(streams).record<Cells>(kFrontEndTag).record<Cells>(kConcentratorTag);
    job.record<Sums>(kConcentratorTag).record<Words>(kConcentratorTag);
    const auto result = job.run();
    for (const auto& m : result.messages)
      ADD_FAILURE() << "unexpected message " << m.category << ": " << m.text;
    std::map<unsigned long long, Seen> seen;
    for (auto event : result.products.events()) {
      Seen& s = seen[event];
      if (const auto* in = result.products.find<Cells>(event, kFrontEndTag))
        s.input.assign(in->begin(), in->end());
      if (const auto* cells = result.products.find<Cells>(event, kConcentratorTag))
        s.cells.assign(cells->begin(), cells->end());
      if (const auto* sums = result.products.find<Sums>(event, kConcentratorTag))
        s.sums = sums->size();
      if (const auto* words = result.products.find<Words>(event, kConcentratorTag))
        s.words.assign(words->begin(), words->end());
    }
    return seen;
  }

  bool silicon(uint32_t id) { return DetId(id).det() == DetId::VexelTrigger; }

  TEST(AutoEncoderJob, SiliconModulesEncodedScintillatorThresholded) {
    const auto seen = runJob(2, 3);
    ASSERT_EQ(seen.size(), 3u);
    for (const auto& [event, s] : seen) {
      SCOPED_TRACE(event);
      std::set<uint32_t> wafers;  // silicon modules of the input, as the id of their cell (0, 0)
      double siliconIn = 0, siliconOut = 0;
      for (const auto& tc : s.input)
        if (silicon(tc.detId())) {
          wafers.insert(tc.detId() & ~0xFFu);
          siliconIn += tc.mipPt();
        }
      ASSERT_FALSE(wafers.empty());
      for (const auto& tc : s.cells)
        if (silicon(tc.detId())) {
          siliconOut += tc.mipPt();
          EXPECT_TRUE(wafers.count(tc.detId() & ~0xFFu)) << tc.detId();
          EXPECT_GT(tc.mipPt(), 0.);
        } else {
          EXPECT_GE(tc.mipPt(), 2.);  // the scintillator section's threshold selection
        }
      // Sixteen words per silicon module with energy, each on its module's cell (0, 0).
      EXPECT_EQ(s.words.size() % 16, 0u);
      EXPECT_GT(s.words.size(), 0u);
      EXPECT_LE(s.words.size(), 16 * wafers.size());
      for (std::size_t w = 0; w < s.words.size(); ++w) {
        EXPECT_EQ(s.words[w].index(), w % 16);
        EXPECT_TRUE(wafers.count(s.words[w].detId())) << s.words[w].detId();
      }
      EXPECT_GT(s.sums, 0u);  // from the rejected scintillator cells
      // Module sums are kept by the rescaling; only rebuilt cells that are not trigger cells of
      // a partial wafer can lose energy.
      EXPECT_LE(siliconOut, siliconIn * (1 + 1e-9));
      EXPECT_GT(siliconOut, 0.5 * siliconIn);
    }
  }

}  // namespace
