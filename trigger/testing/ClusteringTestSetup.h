#ifndef TRIGGER_TESTING_CLUSTERINGTESTSETUP_H
#define TRIGGER_TESTING_CLUSTERINGTESTSETUP_H

// What the 2D-clustering tests share: the small built-in detector (for the layer counts of the
// trigger tools), a grid trigger geometry in an event setup, synthetic trigger-cell events and
// the clustering parameter set.

#include <algorithm>
#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "platform/dataformats/Ptr.h"
#include "platform/framework/EventSetup.h"
#include "platform/framework/ParameterSet.h"
#include "platform/framework/Records.h"
#include "platform/geometry/VexelDetectorGeometry.h"
#include "trigger/dataformats/BXVector.h"
#include "trigger/dataformats/VexelCluster.h"
#include "trigger/dataformats/VexelTriggerCell.h"
#include "trigger/testing/GridTriggerGeometry.h"

namespace cluster_test {

  // The small test detector: EE and HSi 4 layers each (8 layers with offset), tiles in 3-4.
  inline const VexelDetectorGeometry& testDetector() {
    static const auto detector = VexelDetectorGeometry::fromFile(std::string(VEXEL_SOURCE_DIR) + "/" +
                                                                 VexelDetectorGeometry::kTestDescription);
    return *detector;
  }

  // An event setup holding a grid trigger geometry over the test detector's sections.
  struct GridSetup {
    explicit GridSetup(bool withNeighbourMap = true)
        : geometry(std::make_shared<GridTriggerGeometry>(withNeighbourMap)) {
      const auto& d = testDetector();
      geometry->initialize(d.geometry(VexelDetectorGeometry::kEELabel).get(),
                           d.geometry(VexelDetectorGeometry::kHSiLabel).get(),
                           d.geometry(VexelDetectorGeometry::kHScLabel).get());
      impl.put<CaloGeometryRecord, VexelTriggerGeometryBase>(std::shared_ptr<const VexelTriggerGeometryBase>(geometry));
    }
    edm::EventSetup es() const { return impl.eventSetup(); }
    std::shared_ptr<GridTriggerGeometry> geometry;
    edm::EventSetupImpl impl;
  };

  // Synthetic trigger cells at their grid positions; pt = MIP transverse energy / 10.
  struct CellEvent {
    using Cells = BXVector<l1t::VexelTriggerCell>;
    Cells cells;

    void add(std::uint32_t id, double mip, int bx = 0) { add(id, mip, cellPosition(id), bx); }
    void add(std::uint32_t id, double mip, const GlobalPoint& pos, int bx = 0, double mass = 0.) {
      l1t::VexelTriggerCell tc(reco::Candidate::PolarLorentzVector(mip / 10., pos.eta(), pos.phi(), mass),
                               static_cast<int>(mip), 0, 0, 0, id);
      tc.setMipPt(mip);
      tc.setPosition(pos);
      cells.push_back(bx, tc);
    }
    edm::Handle<Cells> handle() const { return edm::Handle<Cells>(&cells, edm::ProductID(1)); }
    // References sorted by decreasing MIP transverse energy, as the layer-1 processor hands them.
    std::vector<edm::Ptr<l1t::VexelTriggerCell>> sorted() const {
      std::vector<edm::Ptr<l1t::VexelTriggerCell>> out;
      for (unsigned i = 0; i < cells.size(); ++i)
        out.emplace_back(handle(), i);
      std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a->mipPt() > b->mipPt(); });
      return out;
    }
    // The same event with every cell moved to the other endcap.
    CellEvent mirrored() const {
      CellEvent m;
      for (const auto& c : cells)
        m.add(cluster_test::mirrored(c.detId()), c.mipPt());
      return m;
    }
  };

  inline edm::ParameterSet c2dParameters(const std::string& type) {
    edm::ParameterSet p;
    p.addParameter<double>("seeding_threshold_silicon", 5.);
    p.addParameter<double>("clustering_threshold_silicon", 2.);
    p.addParameter<double>("seeding_threshold_scintillator", 8.);
    p.addParameter<double>("clustering_threshold_scintillator", 4.);
    p.addParameter<double>("dR_cluster", 3.);
    p.addParameter<std::string>("clusterType", type);
    p.addParameter<double>("calibSF_cluster", 2.);
    p.addParameter<std::vector<double>>("layerWeights", std::vector<double>(9, 0.5));
    p.addParameter<bool>("applyLayerCalibration", false);
    return p;
  }

  // The clusters of crossing 0 as (seed id -> sorted constituent ids), for order-free comparison.
  inline std::map<std::uint32_t, std::vector<std::uint32_t>> clusterMap(const BXVector<l1t::VexelCluster>& clusters) {
    std::map<std::uint32_t, std::vector<std::uint32_t>> out;
    for (auto it = clusters.begin(0); it != clusters.end(0); ++it) {
      auto& ids = out[it->seedDetId()];
      for (const auto& entry : it->constituents())
        ids.push_back(entry.first);
      std::sort(ids.begin(), ids.end());
    }
    return out;
  }

}  // namespace cluster_test

#endif
