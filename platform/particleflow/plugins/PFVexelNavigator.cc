// Navigator of the Vexel calorimeter: links each hit to the hits of the neighbouring cells of
// the built-in geometry, within the cell's layer. For silicon cells (hexagons) the six cells
// sharing a side count as 4-neighbours and as 8-neighbours alike; for scintillator tiles the
// four tiles sharing a side are the 4-neighbours and the four diagonal tiles follow.
//   { "name": "PFVexelNavigator" }

#include <array>

#include "platform/framework/Records.h"
#include "platform/geometry/CaloGeometry.h"
#include "platform/geometry/VexelGeometry.h"
#include "platform/particleflow/HitIndexByDetId.h"
#include "platform/particleflow/PFRecHitNavigatorBase.h"

class PFVexelNavigator : public PFRecHitNavigatorBase {
public:
  PFVexelNavigator(const edm::ParameterSet& p, edm::ConsumesCollector& cc)
      : PFRecHitNavigatorBase(p, cc), geometryToken_(cc.esConsumes<CaloGeometry, CaloGeometryRecord>()) {}

  void refreshSetup(const edm::EventSetup& setup) override { geometry_ = &setup.getData(geometryToken_); }

  void linkNeighbours(reco::PFRecHit& hit, std::unique_ptr<reco::PFRecHitCollection>& hits,
                      edm::RefProd<reco::PFRecHitCollection>&) override {
    if (!geometry_)
      throw vyr::Exception("LogicError") << "PFVexelNavigator: refreshSetup was not called";
    if (&hit == &hits->front())
      index_.build(*hits);
    hit.clearNeighbours();
    const auto* section = dynamic_cast<const VexelGeometry*>(geometry_->getSubdetectorGeometry(DetId(hit.detId())));
    if (!section)
      return;
    const bool tile = DetId(hit.detId()).det() == DetId::VexelHSc;
    std::array<unsigned, reco::PFRecHit::kMaxNeighbours> found;
    unsigned n = 0, n4 = 0;
    const auto sides = section->neighbours(DetId(hit.detId()), false);
    collect(sides, found, n);
    n4 = n;
    if (tile) {
      // The diagonal tiles: the corner list minus the side-sharing ones, in the geometry's order.
      const auto all = section->neighbours(DetId(hit.detId()), true);
      collect(std::span<const DetId>(all).subspan(sides.size()), found, n);
    }
    hit.setNeighbours(std::span<const unsigned>(found.data(), n), n4, n);
  }

private:
  void collect(std::span<const DetId> ids, std::array<unsigned, reco::PFRecHit::kMaxNeighbours>& found,
               unsigned& n) const {
    for (const DetId& id : ids) {
      const unsigned i = index_.find(id.rawId());
      if (i != HitIndexByDetId::kNone && n < found.size())
        found[n++] = i;
    }
  }

  edm::ESGetToken<CaloGeometry, CaloGeometryRecord> geometryToken_;
  const CaloGeometry* geometry_ = nullptr;
  HitIndexByDetId index_;
};

EDM_REGISTER_PLUGIN(PFRecHitNavigationFactory, PFVexelNavigator, "PFVexelNavigator");
