// The digi writer: the crossing selection's checks and branch order, the per-crossing data and
// ADC-mode flags, silicon and scintillator rows, short frames, and the simulated energies.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dataformats/PCaloHit.h"
#include "platform/dataformats/VexFrameCollection.h"
#include "platform/dataformats/VexScintillatorDetId.h"
#include "platform/framework/MessageLogger.h"
#include "platform/testing/ExpectThrow.h"
#include "platform/testing/LogCapture.h"
#include "trigger/ntuples/writers/NtupleWriterTools.h"
#include "trigger/ntuples/writers/test/WriterTestSetup.h"

using namespace ntuple_test;

namespace {

  using Hits = std::vector<PCaloHit>;

  // The bx text is pasted unquoted into the JSON, so callers pass an array literal such as "[2,
  // 0]". The simulated-hit tags are written out even when simhits is false, which lets a test
  // check that the flag alone decides whether they are read.
  std::string conf(const std::string& bx, bool simhits) {
    return R"({ "NtupleName": "VexelTriggerNtupleVexDigis", "digiBXselect": )" + bx + R"(, "isSimhitComp": )" +
           (simhits ? "true" : "false") + R"(,
      "VexDigisEE": "digis:EE", "VexDigisFH": "digis:FH", "VexDigisBH": "digis:BH",
      "eeSimHits": "sim:EE", "fhSimHits": "sim:FH", "bhSimHits": "sim:BH" })";
  }

  // A bench with one digi writer on it. Construction does all the setup, so a bad configuration
  // throws out of the constructor and the checks below need neither an event nor a named object.
  struct DigiBench {
    explicit DigiBench(const std::string& text) {
      bench.declare<VexFrameCollection>("digis:EE").declare<VexFrameCollection>("digis:FH");
      bench.declare<VexFrameCollection>("digis:BH");
      bench.declare<Hits>("sim:EE").declare<Hits>("sim:FH").declare<Hits>("sim:BH");
      addGeometry(bench);
      // The writer is created last, once all six inputs and the geometry are on the bench.
      bench.create("VexelTriggerNtupleVexDigis", json(text));
    }
    template <typename T>
    const std::vector<T>& v(const std::string& name) const {
      return bench.branch<std::vector<T>>(name);
    }
    WriterBench bench;
  };

  // A frame of `samples` samples, sample k holding the word words[k] (0 beyond the list).
  VexDigiFrame frame(DetId id, int samples, const std::vector<std::uint32_t>& words) {
    VexDigiFrame f(id, samples);
    // Every sample is set explicitly. With 5 samples and words {0x0AB}, sample 0 holds 0xAB and
    // samples 1 to 4 hold 0.
    for (int k = 0; k < samples; ++k)
      f.setSample(k, VexSample(k < int(words.size()) ? words[k] : 0u));
    return f;
  }
  // The frames are taken by value so that they can be moved into the collection; a braced list at
  // the call still works.
  VexFrameCollection collection(std::vector<VexDigiFrame> frames) {
    VexFrameCollection c;
    for (auto& f : frames)
      c.push_back(std::move(f));
    return c;
  }

  // The first valid id of a section whose id has the given bit set (or any, for bit -1).
  DetId validId(const char* label, int bit = -1) {
    for (const DetId& id : section(label).getValidDetIds())
      if (bit < 0 || ((id.rawId() >> bit) & 1))
        return id;
    // Throwing stops the test at once instead of letting it go on with an id that lacks the
    // property it needs.
    throw std::runtime_error("no such id");
  }

}  // namespace

TEST(VexelTriggerNtupleVexDigis, CrossingSelectionChecks) {
  EXPECT_THROW_CATEGORY(DigiBench(conf("[]", false)), "BadInitialization", "digiBXselect vector is empty");
  // Crossings index samples from 0, so with a maximum of 5 samples the value 5 is the first one
  // refused and 4, tried below, is the last one accepted.
  EXPECT_THROW_CATEGORY(DigiBench(conf("[5]", false)), "BadInitialization",
                        "digiBXselect vector requests a BX outside of maximum size of digis (5 BX)");
  EXPECT_THROW_CATEGORY(DigiBench(conf("[2, 2]", false)), "BadInitialization",
                        "digiBXselect vector contains duplicate BX values");
  EXPECT_NO_THROW(DigiBench(conf("[4]", false)));

  // The selection is given in descending order on purpose: the branch list below has BX0 before
  // BX2, so the writer must order the crossings itself.
  DigiBench sorted(conf("[2, 0]", false));
  // The comparison covers order as well as names, so adding, removing or moving a branch means
  // editing this list. No simenergy branch appears because the simulated-hit comparison is off.
  EXPECT_EQ(sorted.bench.branchNames(),
            (std::vector<std::string>{"vexdigi_n",         "vexdigi_id",        "vexdigi_subdet",    "vexdigi_zside",
                                      "vexdigi_layer",     "vexdigi_wafertype", "vexdigi_eta",       "vexdigi_phi",
                                      "vexdigi_z",         "vexdigi_data_BX0",  "vexdigi_isadc_BX0", "vexdigi_data_BX2",
                                      "vexdigi_isadc_BX2", "vexdigi_waferu",    "vexdigi_waferv",    "vexdigi_cellu",
                                      "vexdigi_cellv",     "bhdigi_n",          "bhdigi_id",         "bhdigi_subdet",
                                      "bhdigi_zside",      "bhdigi_layer",      "bhdigi_ieta",       "bhdigi_iphi",
                                      "bhdigi_eta",        "bhdigi_phi",        "bhdigi_z",          "bhdigi_data_BX0",
                                      "bhdigi_isadc_BX0",  "bhdigi_data_BX2",   "bhdigi_isadc_BX2"}));
  // The bench declares the three simulated-hit products too, yet they must not be consumed when
  // the comparison is off.
  EXPECT_EQ(sorted.bench.consumed(), (std::vector<std::string>{"digis:EE", "digis:FH", "digis:BH"}));
}

TEST(VexelTriggerNtupleVexDigis, RowsPerSectionWithPerCrossingSamples) {
  DigiBench b(conf("[0, 2]", true));
  // Bit 14 is the sign of wafer u and bits 10 to 13 are its magnitude; asking for the bit makes
  // the test cover the negative branch of the decoding.
  const DetId ee = validId(VexelDetectorGeometry::kEELabel, 14);  // negative wafer u
  const DetId fh = validId(VexelDetectorGeometry::kHSiLabel);
  const DetId bh = validId(VexelDetectorGeometry::kHScLabel);
  // Bit 30 selects the mode and must not leak into the data: this word has to come out as data
  // 0x123 with isadc 0.
  const std::uint32_t tot = (1u << 30) | 0x123;  // time-over-threshold sample
  b.bench.newEvent();
  // The two silicon frames carry the time-over-threshold word at opposite crossings, EE at 0 and
  // front hadronic at 2, so swapped rows or swapped crossings would both show. Sample 1 is not
  // selected.
  b.bench.put("digis:EE", collection({frame(ee, 5, {tot, 0, 0x456})}));
  b.bench.put("digis:FH", collection({frame(fh, 5, {0x789, 0, tot})}));
  b.bench.put("digis:BH", collection({frame(bh, 5, {0x0AB})}));
  // Two hits on one cell must be summed, 0.5 + 0.25 = 0.75. These values are exact in binary,
  // which is why the energies can be compared with EXPECT_EQ.
  b.bench.put("sim:EE", Hits{PCaloHit(ee.rawId(), 0.5f, 0.f), PCaloHit(ee.rawId(), 0.25f, 0.f)});
  b.bench.put("sim:FH", Hits{});
  b.bench.put("sim:BH", Hits{PCaloHit(bh.rawId(), 2.f, 0.f)});
  b.bench.fill();

  EXPECT_EQ(b.bench.branch<int>("vexdigi_n"), 2);  // EE and front hadronic together, EE first
  EXPECT_EQ(b.v<int>("vexdigi_id"), (std::vector<int>{int(ee.rawId()), int(fh.rawId())}));
  EXPECT_EQ(b.v<int>("vexdigi_subdet"), (std::vector<int>{8, 9}));
  EXPECT_EQ(b.v<unsigned>("vexdigi_data_BX0"), (std::vector<unsigned>{0x123, 0x789}));
  EXPECT_EQ(b.v<int>("vexdigi_isadc_BX0"), (std::vector<int>{0, 1}));
  EXPECT_EQ(b.v<unsigned>("vexdigi_data_BX2"), (std::vector<unsigned>{0x456, 0x123}));
  EXPECT_EQ(b.v<int>("vexdigi_isadc_BX2"), (std::vector<int>{1, 0}));
  // The expected wafer u is decoded here by hand from the raw id, independently of the id class. A
  // magnitude of 3 with bit 14 set, for example, must be written as -3.
  const int magnitude = int((ee.rawId() >> 10) & 0xF);
  EXPECT_EQ(b.v<int>("vexdigi_waferu")[0], -magnitude);
  EXPECT_EQ(b.v<int>("vexdigi_cellu")[0], int(ee.rawId() & 0x1F));
  EXPECT_EQ(b.v<float>("vexdigi_simenergy"), (std::vector<float>{0.75f, 0.f}));  // no hit: 0
  // The reference position comes from the geometry section itself, so this checks that the writer
  // asks the right section for the right cell.
  const GlobalPoint p = section(VexelDetectorGeometry::kEELabel).getPosition(ee);
  EXPECT_FLOAT_EQ(b.v<float>("vexdigi_z")[0], p.z());
  EXPECT_FLOAT_EQ(b.v<float>("vexdigi_eta")[0], p.eta());

  EXPECT_EQ(b.bench.branch<int>("bhdigi_n"), 1);
  EXPECT_EQ(b.v<int>("bhdigi_subdet"), (std::vector<int>{10}));
  EXPECT_EQ(b.v<int>("bhdigi_ieta"), (std::vector<int>{VexScintillatorDetId(bh).ring()}));
  EXPECT_EQ(b.v<int>("bhdigi_iphi"), (std::vector<int>{VexScintillatorDetId(bh).iphi()}));
  // The layer written is the id's own layer plus 4, so a scintillator id of layer 1 appears as
  // layer 5.
  EXPECT_EQ(b.v<int>("bhdigi_layer"), (std::vector<int>{VexScintillatorDetId(bh).layer() + 4}));
  EXPECT_EQ(b.v<unsigned>("bhdigi_data_BX0"), (std::vector<unsigned>{0xAB}));
  EXPECT_EQ(b.v<float>("bhdigi_simenergy"), (std::vector<float>{2.f}));
}

TEST(VexelTriggerNtupleVexDigis, ShortFramesGiveZeroAndOneWarning) {
  // The capture is set up before the writer and outlives both events, so the count at the end
  // covers construction and filling together.
  edm::test::LogCapture log(edm::Severity::Warning);
  DigiBench b(conf("[0, 3]", false));
  const DetId ee = validId(VexelDetectorGeometry::kEELabel);
  // The second pass repeats the same event on the same writer. It shows that the vectors are
  // emptied between events, since each still has one entry, and that the warning is not repeated.
  for (int event = 0; event < 2; ++event) {
    b.bench.newEvent();
    // Two samples cover crossings 0 and 1 only. Crossing 0 is still read normally, while crossing
    // 3 gives data 0 and isadc 0; the row is kept so that the columns stay the same length.
    b.bench.put("digis:EE", collection({frame(ee, 2, {0x11, 0x22})}));
    b.bench.put("digis:FH", VexFrameCollection());
    b.bench.put("digis:BH", VexFrameCollection());
    b.bench.fill();
    EXPECT_EQ(b.v<unsigned>("vexdigi_data_BX0"), (std::vector<unsigned>{0x11}));
    EXPECT_EQ(b.v<unsigned>("vexdigi_data_BX3"), (std::vector<unsigned>{0}));
    EXPECT_EQ(b.v<int>("vexdigi_isadc_BX3"), (std::vector<int>{0}));
    EXPECT_EQ(b.bench.branch<int>("bhdigi_n"), 0);
  }
  // Each event has one frame too short for crossing 3, so there are two occurrences but only one
  // message.
  EXPECT_EQ(log.count(edm::Severity::Warning, "VexelTriggerNtupleVexDigis"), 1u);
}

// The per-cell energy table of the simulated hits: sums per id, forgets everything on clear and
// keeps what it holds when it grows.
TEST(CellEnergyMap, SumsClearsAndGrows) {
  vexel_ntuple::CellEnergyMap map;
  EXPECT_EQ(map.find(5), nullptr);
  // The keys are distinct multiples of 7919, the largest being 7919000, so they are spread out and
  // fit in 32 bits. A thousand of them make the table grow while it already holds sums.
  for (std::uint32_t id = 1; id <= 1000; ++id)
    map.add(id * 7919u, 0.5);
  // Adding to a known id changes its sum to 0.75 but not the number of entries, which stays 1000.
  map.add(7919u, 0.25);
  EXPECT_EQ(map.size(), 1000u);
  // This is an ASSERT because the next line dereferences the pointer.
  ASSERT_NE(map.find(7919u), nullptr);
  EXPECT_EQ(*map.find(7919u), 0.75);
  EXPECT_EQ(*map.find(1000u * 7919u), 0.5);
  EXPECT_EQ(map.find(3), nullptr);
  map.clear();
  EXPECT_EQ(map.size(), 0u);
  EXPECT_EQ(map.find(7919u), nullptr);
  // The id is used again after clear to show that the sum restarts: 2.0, not 2.75.
  map.add(7919u, 2.0);
  EXPECT_EQ(*map.find(7919u), 2.0);
}
