// Puts the grid calorimeter's electromagnetic sections into CaloGeometryRecord as a
// CaloGeometry, for the calculators that look cells up by section: barrel crystals (detector 3,
// sub-detector 1), endcap crystals (3, 2) and the two preshower planes (3, 3). Needs the grid
// itself in the same record:
//   "pfGrid": { "@type": "PFGridCalorimeterESProducer" },
//   "pfGridCaloGeometry": { "@type": "PFGridCaloGeometryESProducer" }

#include <algorithm>
#include <memory>

#include "platform/dataformats/EBDetId.h"
#include "platform/framework/ESProducer.h"
#include "platform/framework/Records.h"
#include "platform/geometry/CaloGeometry.h"
#include "platform/particleflow/PFGridSubdetectorGeometry.h"

class PFGridCaloGeometryESProducer : public edm::ESProducer {
public:
  explicit PFGridCaloGeometryESProducer(const edm::ParameterSet&) {
    setWhatProduced(this, &PFGridCaloGeometryESProducer::produce);
  }

  std::unique_ptr<CaloGeometry> produce(const CaloGeometryRecord& record) {
    edm::ESHandle<PFGridCalorimeter> grid;
    record.get(grid);
    auto geometry = std::make_unique<CaloGeometry>();
    auto section = [&](int subdet, std::vector<int> layers) {
      layers.erase(std::remove(layers.begin(), layers.end(), -1), layers.end());
      auto s = std::make_shared<PFGridSubdetectorGeometry>(*grid, std::move(layers));
      geometry->setSubdetGeometry(DetId::Ecal, subdet, s.get());
      geometry->keepAlive(s);
    };
    section(EcalBarrel, {grid->findLayer(PFLayer::ECAL_BARREL, 1)});
    section(EcalEndcap, {grid->findLayer(PFLayer::ECAL_ENDCAP, 1)});
    section(EcalPreshower, {grid->findLayer(PFLayer::PS1, 1), grid->findLayer(PFLayer::PS2, 1)});
    return geometry;
  }
};

EDM_REGISTER_ES_PRODUCER(PFGridCaloGeometryESProducer);
