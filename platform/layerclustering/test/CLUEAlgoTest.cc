// The tile-based layer clustering on the small test detector: well-separated showers give one
// cluster each, lone noise hits are outliers, configuration lists are checked, bad layers refused.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/dataformats/VexSiliconDetId.h"
#include "platform/framework/EventSetup.h"
#include "platform/framework/Exception.h"
#include "platform/geometry/VexelDetectorGeometry.h"
#include "platform/layerclustering/VexelCLUEAlgo.h"

namespace {

  // Adds nothing to its base; it gives the tests a module whose consumesCollector() can be passed
  // to the algorithm's constructor.
  struct HostModule : edm::ModuleBase {};
  using CLUE = VexelCLUEAlgoT<VexelLayerTilesT<VexelTilesConstants>>;

  struct CLUEFixture : testing::Test {
    HostModule module;
    std::shared_ptr<const VexelDetectorGeometry> det = VexelDetectorGeometry::fromFile(
        std::string(VEXEL_SOURCE_DIR) + "/" + VexelDetectorGeometry::kTestDescription);
    edm::EventSetupImpl es;
    CLUEFixture() {
      // The aliasing shared_ptr points at the geometry inside det but shares ownership of det, so
      // the geometry is never deleted on its own.
      es.put<CaloGeometryRecord, CaloGeometry>(std::shared_ptr<const CaloGeometry>(det, &det->caloGeometry()));
    }
    static edm::ParameterSet config() {
      edm::ParameterSetDescription d;
      CLUE::fillPSetDescription(d);
      edm::ParameterSet ps = d.defaults();
      // Stays off here because the default noise lists are empty, and switching it on with empty
      // lists makes the constructor throw, as the second test checks.
      ps.addParameter<bool>("dependSensor", false);
      ps.addParameter<double>("ecut", 0.01);
      ps.addParameter<double>("kappa", 0.5);  // GeV without noise dependence
      return ps;
    }
    // Hits of one EE layer of the positive side: the ids of that layer sorted by distance to a point.
    std::vector<DetId> layerIds(int layer) const {
      // The filter keeps the order in which getValidDetIds() returns the ids, so front() and
      // back() follow that order.
      std::vector<DetId> out;
      for (const DetId& id : det->caloGeometry().getValidDetIds(DetId::VexelEE, 0)) {
        VexSiliconDetId si(id);
        if (si.layer() == layer && si.zside() > 0)
          out.push_back(id);
      }
      return out;
    }
  };

  TEST_F(CLUEFixture, SeparatedShowersGiveOneClusterEachAndLoneHitsAreOutliers) {
    CLUE algo(config(), module.consumesCollector());
    algo.getEventSetup(edm::EventSetup(&es));
    vexel::RecHitTools tools;
    tools.setGeometry(det->caloGeometry());
    const auto ids = layerIds(3);
    // Also guards the front() and back() calls below, which are undefined on an empty vector.
    ASSERT_GT(ids.size(), 50u);
    // Two showers around two cells far apart; energy falls with distance, nothing beyond 2.5 cm.
    const GlobalPoint c0 = tools.getPosition(ids.front()), c1 = tools.getPosition(ids.back());
    // With centres over 20 cm apart and showers cut at 2.5 cm, hits of different showers are more
    // than 15 cm apart, so no cell can belong to both.
    ASSERT_GT(std::hypot(c0.x() - c1.x(), c0.y() - c1.y()), 20.f);
    VexRecHitCollection hits;
    std::size_t inShowers = 0;
    for (const DetId& id : ids) {
      const GlobalPoint p = tools.getPosition(id);
      const double d0 = std::hypot(p.x() - c0.x(), p.y() - c0.y()), d1 = std::hypot(p.x() - c1.x(), p.y() - c1.y());
      const double d = std::min(d0, d1);
      if (d < 2.5) {
        // The energy is 3 at a centre and about 0.25 at the 2.5 cm edge, so even the weakest hit
        // lies well above the ecut of 0.01.
        hits.push_back(VexRecHit(id, float(3. * std::exp(-d)), 0.f));
        ++inShowers;
      }
    }
    hits.sort();
    algo.populate(hits);
    algo.makeClusters();
    const auto clusters = algo.getClusters(false);
    ASSERT_EQ(clusters.size(), 2u);
    std::size_t members = 0;
    double energy = 0;
    for (const auto& c : clusters) {
      members += c.size();
      energy += c.energy();
      EXPECT_TRUE(c.caloID().detector(reco::CaloID::DET_VEXEL_ENDCAP));
    }
    // A shower hit left out as an outlier would make this sum too small.
    EXPECT_EQ(members, inShowers);
    double sum = 0;
    for (const auto& h : hits)
      sum += h.energy();
    // The reference sums the stored float energies, not the formula, so the tolerance needs to
    // cover only summation rounding.
    EXPECT_NEAR(energy, sum, 1e-4);
    EXPECT_EQ(algo.getDensity().size(), inShowers);
    // Density and clusters must both be gone afterwards, since one algorithm object serves
    // successive events.
    algo.reset();
    EXPECT_TRUE(algo.getDensity().empty());
    EXPECT_TRUE(algo.getClusters(false).empty());
  }

  TEST_F(CLUEFixture, ShortListsAndBadLayersAreRefused) {
    edm::ParameterSet ps = config();
    ps.addParameter<std::vector<double>>("deltac", {1.});
    EXPECT_THROW(CLUE(ps, module.consumesCollector()), vyr::Exception);
    // Starts from a fresh config() so the short deltac list above cannot be what causes this
    // throw.
    edm::ParameterSet sensor = config();
    sensor.addParameter<bool>("dependSensor", true);  // empty noise lists
    EXPECT_THROW(CLUE(sensor, module.consumesCollector()), vyr::Exception);
    CLUE algo(config(), module.consumesCollector());
    algo.getEventSetup(edm::EventSetup(&es));
    VexSiliconDetId si(layerIds(1).front());
    VexRecHitCollection beyond;
    // Wafer and cell come from an existing layer 1 id, leaving the layer number, one past
    // maxlayer(), as the part populate() has to refuse.
    beyond.push_back(VexRecHit(VexSiliconDetId(DetId::VexelEE, 1, 0, int(algo.maxlayer()) + 1, si.waferU(), si.waferV(),
                                               si.cellU(), si.cellV()),
                               1.f, 0.f));
    EXPECT_THROW(algo.populate(beyond), vyr::Exception);
  }

}  // namespace
