// Hit creator of the grid calorimeter: turns the grid's cell deposits into particle-flow hits.
//   { "name": "PFGridRecHitCreator", "src": "showers", "detectors": ["ECAL_BARREL", "ECAL_ENDCAP"],
//     "minEnergy": 0.0 }
// Cells of the listed layers with energy at or above "minEnergy" become hits; a deposit whose
// energy or time is not finite, or whose id is no cell of the grid, is set aside in the cleaned
// collection (the latter with layer NONE and no geometry).

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/framework/Records.h"
#include "platform/particleflow/PFGridCalorimeter.h"
#include "platform/particleflow/PFGridHit.h"
#include "platform/particleflow/PFRecHitCreatorBase.h"

class PFGridRecHitCreator : public PFRecHitCreatorBase {
public:
  PFGridRecHitCreator(const edm::ParameterSet& p, edm::ConsumesCollector& cc)
      : PFRecHitCreatorBase(p, cc),
        token_(cc.consumes<PFGridHitCollection>(p.getParameter<edm::InputTag>("src"))),
        gridToken_(cc.esConsumes<PFGridCalorimeter, CaloGeometryRecord>()),
        minEnergy_(p.getUntrackedParameter<double>("minEnergy", 0.)) {
    for (const auto& name : p.getParameter<std::vector<std::string>>("detectors")) {
      PFLayer::Layer l;
      if (!PFLayer::fromName(name.c_str(), l))
        throw vyr::Exception("InvalidDetectorLayer")
            << "PFGridRecHitCreator: \"detectors\" entry " << name << " is not a particle-flow layer name";
      layers_.push_back(l);
    }
  }

  void init(const edm::EventSetup& setup) override {
    grid_ = &setup.getData(gridToken_);
    keep_.assign(grid_->layers().size(), false);
    for (std::size_t i = 0; i < grid_->layers().size(); ++i)
      for (auto l : layers_)
        keep_[i] = keep_[i] || grid_->layers()[i].layer == l;
  }

  void appendHits(std::unique_ptr<reco::PFRecHitCollection>& hits, std::unique_ptr<reco::PFRecHitCollection>& cleaned,
                  const edm::Event& event, const edm::EventSetup& setup) override {
    if (!grid_)
      init(setup);
    for (const auto& d : event.get(token_)) {
      PFGridCalorimeter::Cell cell;
      if (!grid_->decode(d.id, cell)) {
        cleaned->emplace_back(d.id, PFLayer::NONE, d.energy, CaloCellGeometry(), 0, d.time);
        continue;
      }
      if (!keep_[cell.layer] || d.energy < minEnergy_)
        continue;
      const PFGridLayer& l = grid_->layers()[cell.layer];
      reco::PFRecHit hit(d.id, l.layer, d.energy, grid_->cellGeometry(cell), l.depth, d.time);
      hit.setFlags(d.flags);
      if (std::isfinite(d.energy) && std::isfinite(d.time))
        hits->push_back(hit);
      else
        cleaned->push_back(hit);
    }
  }

private:
  edm::EDGetTokenT<PFGridHitCollection> token_;
  edm::ESGetToken<PFGridCalorimeter, CaloGeometryRecord> gridToken_;
  double minEnergy_;
  std::vector<PFLayer::Layer> layers_;
  const PFGridCalorimeter* grid_ = nullptr;
  std::vector<bool> keep_;  // per grid layer
};

EDM_REGISTER_PLUGIN(PFRecHitFactory, PFGridRecHitCreator, "PFGridRecHitCreator");
