// The stand-in trackster pattern recognition on the default detector: layer clusters inside the
// cone of a seed linked layer to layer, gaps ending the chain, seeds in decreasing energy, sides
// kept apart, identification from the electromagnetic share, and parameter checks.

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "platform/dataformats/VexSiliconDetId.h"
#include "platform/framework/Exception.h"
#include "platform/geometry/VexelDetectorGeometry.h"
#include "platform/testing/ExpectThrow.h"
#include "platform/tracksters/VexelTracksterBuilder.h"

namespace {
  struct Fixture {
    std::shared_ptr<const VexelDetectorGeometry> det = VexelDetectorGeometry::fromFile(
        std::string(VEXEL_SOURCE_DIR) + "/" + VexelDetectorGeometry::kDefaultDescription);
    vexel::RecHitTools tools;
    std::map<std::pair<unsigned, int>, DetId> cellOfLayer;  // (layer with offset, side): a cell
    std::vector<reco::CaloCluster> clusters;

    Fixture() {
      tools.setGeometry(det->caloGeometry());
      for (auto d : {DetId::VexelEE, DetId::VexelHSi})
        for (const DetId& id : det->caloGeometry().getValidDetIds(d, 0))
          cellOfLayer.try_emplace({tools.getLayerWithOffset(id), tools.zside(id)}, id);
    }
    // A layer cluster of `energy` on `layer` (with offset) in the direction (eta, phi).
    unsigned add(unsigned layer, double eta, double phi, double energy) {
      const int side = eta > 0 ? 1 : -1;
      const DetId seed = cellOfLayer.at({layer, side});
      const double z = side * std::fabs(tools.getPosition(seed).z()), r = std::fabs(z) / std::sinh(std::fabs(eta));
      reco::CaloCluster c(energy, math::XYZPoint(r * std::cos(phi), r * std::sin(phi), z), reco::CaloID(),
                          {{seed, 1.f}}, reco::CaloCluster::undefined);
      c.setSeed(seed);
      clusters.push_back(c);
      return unsigned(clusters.size() - 1);
    }
  };

  std::vector<unsigned> sorted(std::vector<unsigned> v) {
    std::sort(v.begin(), v.end());
    return v;
  }
}  // namespace

TEST(VexelTracksterBuilder, LinksLayerClustersInsideTheConeLayerToLayer) {
  Fixture f;
  const unsigned ee = f.tools.lastLayerEE();
  ASSERT_GE(ee, 16u);
  ASSERT_TRUE(f.cellOfLayer.count({ee + 3, 1}));
  // Shower A: layers 1 to 8, seed at layer 4; a cluster 6 layers later is beyond the gap.
  std::vector<unsigned> a;
  for (unsigned l = 1; l <= 8; ++l)
    a.push_back(f.add(l, 2.0, 0.5 + 0.01 * l, l == 4 ? 5. : 0.8));
  const unsigned late = f.add(14, 2.0, 0.5, 1.5);
  const unsigned outside = f.add(3, 2.3, 0.5, 0.5);  // outside the cone, too faint to seed
  // Shower B on the other side in the mirrored direction.
  std::vector<unsigned> b;
  for (unsigned l = 2; l <= 5; ++l)
    b.push_back(f.add(l, -2.0, 0.5, 2.));
  // Shower C: two EE layers of 1 GeV, three hadronic layers of 3 GeV.
  std::vector<unsigned> c;
  for (unsigned l = ee - 1; l <= ee + 3; ++l)
    c.push_back(f.add(l, 1.9, 2.5, l <= ee ? 1. : 3.));

  VexelTracksterBuilder builder(edm::ParameterSet::fromJsonText("{}"));
  std::vector<sweep::Trackster> out;
  builder.build(f.clusters, f.tools, out);
  ASSERT_EQ(out.size(), 4u);  // seeds of 5, 3, 2 and 1.5 GeV
  EXPECT_EQ(sorted(out[0].layerClusters()), a);
  EXPECT_EQ(sorted(out[1].layerClusters()), c);
  EXPECT_EQ(sorted(out[2].layerClusters()), b);
  EXPECT_EQ(out[3].layerClusters(), std::vector<unsigned>{late});
  for (const auto& t : out) {
    EXPECT_EQ(t.multiplicities(), std::vector<float>(t.layerClusters().size(), 1.f));
    for (unsigned k : t.layerClusters())
      EXPECT_NE(k, outside);
  }
  EXPECT_FLOAT_EQ(out[0].rawEnergy(), 5.f + 7 * 0.8f);
  EXPECT_FLOAT_EQ(out[0].idProbabilities()[sweep::Trackster::photon], 1.f);
  EXPECT_FLOAT_EQ(out[1].idProbabilities()[sweep::Trackster::photon], 2.f / 11.f);
  EXPECT_FLOAT_EQ(out[1].idProbabilities()[sweep::Trackster::neutral_hadron], 9.f / 11.f);
  EXPECT_EQ(out[1].idProbabilities()[sweep::Trackster::charged_hadron], 0.f);

  // The buffers are reused: the same input gives the same tracksters.
  std::vector<sweep::Trackster> again;
  builder.build(f.clusters, f.tools, again);
  ASSERT_EQ(again.size(), 4u);
  EXPECT_EQ(again[1].layerClusters(), out[1].layerClusters());
}

TEST(VexelTracksterBuilder, BadParameters) {
  for (const char* json : {R"({"coneDeltaR": 0})", R"({"coneDeltaR": 2})", R"({"seedEnergy": -1})"})
    EXPECT_THROW_CATEGORY(VexelTracksterBuilder(edm::ParameterSet::fromJsonText(json)), "BadConfiguration");
}
