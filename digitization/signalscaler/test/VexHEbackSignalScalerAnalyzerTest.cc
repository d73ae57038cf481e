/*
 * Checks the analyzer at three levels. Tiles made by hand go straight into bookAndFill(), so that
 * axes and averages can be compared with exact numbers. Complete jobs then run from a
 * configuration text made by job(), and their output is checked through the file they write. The
 * last job has no geometry and is judged by its messages and by the absence of histograms.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "digitization/noisemaps/VexelSciNoiseMap.h"
#include "digitization/signalscaler/VexHEbackSignalScalerAnalyzer.h"
#include "platform/rootio/TFileService.h"
#include "platform/rootio/test/ReadBack.h"
#include "platform/testing/JobHarness.h"
#include "platform/testing/ServiceScope.h"

namespace {

  // Two events are requested so that the booking in the first one can be told apart from a booking
  // per event. With geometry false the event setup has no producer, and the module's geometry
  // handle is invalid.
  std::string job(const std::string& file, unsigned algo, bool geometry = true) {
    const std::string es = geometry ? R"("hsc": { "@type": "VexelGeometryESProducer",
        "name": "VexelHEScintillatorSensitive", "description": "platform/geometry/data/VexelGeometryTest.json" })"
                                    : "";
    return R"({ "process": "TEST", "maxEvents": 2,
      "services": { "TFileService": { "fileName": ")" +
           file + R"(" } },
      "eventSetup": { )" +
           es +
           R"( },
      "modules": { "scaler": { "@type": "VexHEbackSignalScalerAnalyzer",
        "doseMap": "digitization/noisemaps/data/VexelDoseMapTest.txt", "doseMapAlgo": )" +
           std::to_string(algo) + R"(,
        "sipmMap": "digitization/noisemaps/data/VexelSipmMapTest.txt", "referenceIdark": 0.5 } },
      "path": [ "scaler" ] })";
  }

  using Tile = VexHEbackSignalScalerAnalyzer::TileValues;

}  // namespace

// Axes and averages on tiles made by hand: layers 9 and 11 (10 has no tile), rings 1 to 40, two
// phi indices, each tile on both sides.
TEST(VexHEbackSignalScalerAnalyzer, AxesAveragesAndEmptyLayers) {
  // The scope and its file service have to be there before the module, whose constructor
  // dereferences the service.
  edm::test::ServiceScope scope;
  auto& fs = scope.add(
      std::make_shared<TFileService>(edm::ParameterSet::fromJsonText(R"({ "fileName": "signal-scaler-hand.root" })")));
  // The constructor merely stores these settings, and bookAndFill() does not read them.
  VexHEbackSignalScalerAnalyzer module(
      edm::ParameterSet::fromJsonText(R"({ "doseMap": "", "doseMapAlgo": 0, "sipmMap": "", "referenceIdark": 0.5 })"));
  std::vector<Tile> tiles;
  for (int layer : {9, 11})
    for (int ring = 1; ring <= 40; ++ring)
      for (int phi = 1; phi <= 2; ++phi)
        for (int side = 0; side < 2; ++side) {
          Tile t{layer, ring, phi, {}};
          // Radius is the ring, signal over noise is -1 and gain is the phi index, so the expected
          // averages follow from the bin alone.
          t.value = {1., double(ring), 0., 0., 0., 0., -1., 0., double(phi), 0.};
          tiles.push_back(t);
        }
  module.bookAndFill(fs, tiles);
  const TH2F* count = module.maps().at("count_ieta");
  EXPECT_EQ(count->GetXaxis()->GetNbins(), 3);
  EXPECT_EQ(count->GetXaxis()->GetXmin(), 9.);
  EXPECT_EQ(count->GetXaxis()->GetXmax(), 12.);
  EXPECT_EQ(count->GetYaxis()->GetNbins(), 40);
  EXPECT_EQ(count->GetYaxis()->GetXmin(), 1.);
  EXPECT_EQ(count->GetYaxis()->GetXmax(), 41.);
  EXPECT_EQ(count->GetBinContent(1, 40), 4.);  // ring 40 in the last bin: 2 phi x 2 sides
  // Layer 11 is the third bin from 9. Its four tiles of ring 40 sum to 160, and 160 / 4 = 40.
  EXPECT_EQ(module.maps().at("radius_ieta")->GetBinContent(3, 40), 40.);
  EXPECT_EQ(module.maps().at("sn_ieta")->GetBinContent(1, 7), -1.);
  // For phi index 2 there are 40 rings on 2 sides, 80 tiles of gain 2: 160 / 80 = 2.
  EXPECT_EQ(module.maps().at("gain_iphi")->GetBinContent(3, 2), 2.);
  EXPECT_EQ(module.maps().at("radius_ieta")->GetBinContent(2, 5), 0.);  // no tile: 0 after the average
  ASSERT_EQ(module.layerHistograms().size(), 3u);
  const auto& middle = module.layerHistograms().at(10);
  // Layer 10 has no tile but lies between 9 and 11, so its 20 profiles are booked and stay at 0.
  EXPECT_EQ(middle.size(), 2 * VexHEbackSignalScalerAnalyzer::kQuantities);
  for (const auto& [name, h] : middle)
    EXPECT_EQ(h->GetSumOfWeights(), 0.) << name;
  // The map key leaves out the layer, while the histogram's own name carries it, which keeps names
  // distinct within one directory.
  EXPECT_EQ(std::string(module.layerHistograms().at(11).at("radius_ieta")->GetName()), "radius_lay11_ieta");
  EXPECT_EQ(module.layerHistograms().at(11).at("radius_ieta")->GetBinContent(40), 40.);
}

// The whole module on the test detector, read back from the file: one set of histograms for a
// job of two events, both sides in the same bins, and -1 as signal over noise without noise.
TEST(VexHEbackSignalScalerAnalyzer, JobWritesOneSetReadBackByAnIndependentReader) {
  // The constant is a bit position, hence the shift. The second round switches the noise off and
  // so reaches the -1 branch.
  for (unsigned algo : {0u, 1u << VexelSciNoiseMap::kIgnoreNoise}) {
    const std::string file = "signal-scaler-" + std::to_string(algo) + ".root";
    const auto result = edm::test::JobHarness(job(file, algo)).run();
    EXPECT_TRUE(result.messages.empty());
    const auto got = rootio::test::readBack(file);
    const auto& keys = got["keys"];
    const auto& count = got["histograms"]["count_ieta;1"];
    ASSERT_FALSE(count.is_null());
    const int layers = count["x"]["nbins"];
    std::size_t histograms = 0;
    for (const auto& k : keys)
      if (k["className"] != "TList") {  // beside the streamer list, each histogram once
        ++histograms;
        // ROOT gives a further object of the same name a higher cycle, so a second set written for
        // the second event would show up here.
        EXPECT_EQ(k["cycle"], 1) << k["path"];
      }
    // Two maps per quantity plus two profiles per quantity and layer: with 3 layers this would be
    // 2 x 10 x 4 = 80.
    EXPECT_EQ(histograms, 2 * VexHEbackSignalScalerAnalyzer::kQuantities * std::size_t(layers + 1));
    EXPECT_EQ(count["x"]["title"], "Layer");
    EXPECT_EQ(count["y"]["title"], "i-#eta");
    // The lower edge of the layer axis is the smallest layer, which certainly has tiles and
    // profiles.
    const std::string dose = "dose_lay" + std::to_string(int(count["x"]["min"].get<double>())) + "_ieta;1";
    ASSERT_FALSE(got["histograms"][dose].is_null()) << dose;
    EXPECT_EQ(got["histograms"][dose]["x"]["title"], "i-#eta");
    EXPECT_EQ(got["histograms"][dose]["y"]["title"], "<Dose> [krad]");
    // Tiles counted in bins of positive rings (magnitudes of both sides).
    EXPECT_GE(count["y"]["min"].get<double>(), 1.);
    double tiles = 0;
    for (const auto& c : count["array"])
      tiles += c.get<double>();
    EXPECT_GT(tiles, 0);
    const auto& sn = got["histograms"]["sn_ieta;1"]["array"];
    const auto& n = got["histograms"]["n_ieta;1"]["array"];
    for (std::size_t i = 0; i < sn.size(); ++i) {
      // Bins without tiles hold 0 after the division and would fail both checks below. The arrays
      // share their axes, so index i is the same bin in all three.
      if (count["array"][i].get<double>() == 0)
        continue;
      if (algo)
        EXPECT_FLOAT_EQ(sn[i].get<float>(), -1.f) << i;
      else
        EXPECT_GT(n[i].get<double>(), 0) << i;
    }
  }
}

TEST(VexHEbackSignalScalerAnalyzer, MissingGeometryIsReportedAndNothingBooked) {
  const auto result = edm::test::JobHarness(job("signal-scaler-none.root", 0, false)).run();
  // Nothing is booked in the first event, so the second one looks for the geometry again and
  // reports it again.
  ASSERT_EQ(result.messages.size(), 2u);  // once per event
  EXPECT_EQ(result.messages[0].category, "VexHEbackSignalScalerAnalyzer");
  EXPECT_EQ(result.messages[0].text, "Cannot get valid VexelGeometry Object");
  EXPECT_TRUE(rootio::test::readBack("signal-scaler-none.root")["histograms"].empty());
}
