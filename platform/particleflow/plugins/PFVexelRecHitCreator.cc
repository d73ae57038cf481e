// Hit creator of the Vexel calorimeter: turns one calibrated-hit collection (VexRecHit) into
// particle-flow hits of layer VEXEL, with the cell geometry of the built-in detector (from
// CaloGeometry) and the cell's layer counted through the sections as its depth.
//   { "name": "PFVexelRecHitCreator", "src": "VexelRecHit:VexEERecHits", "minEnergy": 0.0 }
// Hits at or above "minEnergy" (GeV) become particle-flow hits; a hit whose energy or time is
// not finite, or whose cell the geometry does not hold, is set aside in the cleaned collection.

#include <cmath>
#include <memory>

#include "platform/dataformats/VexRecHitCollections.h"
#include "platform/framework/Records.h"
#include "platform/geometry/CaloGeometry.h"
#include "platform/geometry/RecHitTools.h"
#include "platform/particleflow/PFRecHitCreatorBase.h"

class PFVexelRecHitCreator : public PFRecHitCreatorBase {
public:
  PFVexelRecHitCreator(const edm::ParameterSet& p, edm::ConsumesCollector& cc)
      : PFRecHitCreatorBase(p, cc),
        token_(cc.consumes<VexRecHitCollection>(p.getParameter<edm::InputTag>("src"))),
        geometryToken_(cc.esConsumes<CaloGeometry, CaloGeometryRecord>()),
        minEnergy_(p.getUntrackedParameter<double>("minEnergy", 0.)) {}

  void init(const edm::EventSetup& setup) override {
    geometry_ = &setup.getData(geometryToken_);
    tools_.setGeometry(*geometry_);
  }

  void appendHits(std::unique_ptr<reco::PFRecHitCollection>& hits, std::unique_ptr<reco::PFRecHitCollection>& cleaned,
                  const edm::Event& event, const edm::EventSetup& setup) override {
    if (!geometry_)
      init(setup);
    for (const VexRecHit& h : event.get(token_)) {
      if (h.energy() < minEnergy_)
        continue;
      const CaloCellGeometry cell = geometry_->getGeometry(h.id());
      const bool usable = cell.valid() && std::isfinite(h.energy()) && std::isfinite(h.time());
      const int depth = cell.valid() ? int(tools_.getLayerWithOffset(h.id())) : 0;
      reco::PFRecHit hit(h.id().rawId(), PFLayer::VEXEL, h.energy(), cell, depth, h.time());
      hit.setFlags(h.flagBits());
      (usable ? hits : cleaned)->push_back(hit);
    }
  }

private:
  edm::EDGetTokenT<VexRecHitCollection> token_;
  edm::ESGetToken<CaloGeometry, CaloGeometryRecord> geometryToken_;
  double minEnergy_;
  const CaloGeometry* geometry_ = nullptr;
  vexel::RecHitTools tools_;
};

EDM_REGISTER_PLUGIN(PFRecHitFactory, PFVexelRecHitCreator, "PFVexelRecHitCreator");
