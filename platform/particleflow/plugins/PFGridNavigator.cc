// Navigator of the grid calorimeter: links each hit to the hits of its 4-neighbour cells (in
// the order η−, η+, φ−, φ+), then of its corner cells, within the hit's own layer.
//   { "name": "PFGridNavigator" }

#include <array>

#include "platform/framework/Records.h"
#include "platform/particleflow/HitIndexByDetId.h"
#include "platform/particleflow/PFGridCalorimeter.h"
#include "platform/particleflow/PFRecHitNavigatorBase.h"

class PFGridNavigator : public PFRecHitNavigatorBase {
public:
  PFGridNavigator(const edm::ParameterSet& p, edm::ConsumesCollector& cc)
      : PFRecHitNavigatorBase(p, cc), gridToken_(cc.esConsumes<PFGridCalorimeter, CaloGeometryRecord>()) {}

  void refreshSetup(const edm::EventSetup& setup) override { grid_ = &setup.getData(gridToken_); }

  void linkNeighbours(reco::PFRecHit& hit, std::unique_ptr<reco::PFRecHitCollection>& hits,
                      edm::RefProd<reco::PFRecHitCollection>&) override {
    if (!grid_)
      throw vyr::Exception("LogicError") << "PFGridNavigator: refreshSetup was not called";
    // The producer links the hits in collection order: the first one starts a new collection.
    if (&hit == &hits->front())
      index_.build(*hits);
    PFGridCalorimeter::Cell cell;
    if (!grid_->decode(hit.detId(), cell)) {
      hit.clearNeighbours();
      return;
    }
    std::array<PFGridCalorimeter::Cell, 8> cells;
    unsigned n4 = 0;
    const unsigned n = grid_->neighbours(cell, cells, n4);
    std::array<unsigned, 8> found;
    unsigned nFound = 0, found4 = 0;
    for (unsigned k = 0; k < n; ++k) {
      const unsigned i = index_.find(grid_->encode(cells[k]));
      if (i != HitIndexByDetId::kNone)
        found[nFound++] = i;
      if (k + 1 == n4)
        found4 = nFound;
    }
    if (n4 == 0)
      found4 = 0;
    hit.setNeighbours(std::span<const unsigned>(found.data(), nFound), found4, nFound);
  }

private:
  edm::ESGetToken<PFGridCalorimeter, CaloGeometryRecord> gridToken_;
  const PFGridCalorimeter* grid_ = nullptr;
  HitIndexByDetId index_;
};

EDM_REGISTER_PLUGIN(PFRecHitNavigationFactory, PFGridNavigator, "PFGridNavigator");
